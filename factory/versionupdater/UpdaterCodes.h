#pragma once
// Failure codes of the version updater's OnUpdateFail, with what its file text
// holds. Codes the update component knows (diagnosis, tips, repair) are used
// where they mean the same; the last block is the updater's own.
#include <windows.h>

namespace BrisaFactory {

enum : DWORD {
  // A file of the version keeps failing to download (connection, time limit,
  // server error) after every retry, or the server refuses it (404, 403).
  // File text: the file's address; GetFailureDetail tells where and why.
  kUpdaterFileDownloadFailed = 263,
  // The manifest cannot be downloaded. File text: its address; detail as 263.
  kUpdaterManifestDownloadFailed = 264,
  // A staged file cannot be written (staging folder). File text: its path.
  kUpdaterStagingWriteFailed = 262,
  // An installed file cannot be replaced. File text "<path>E:<system error>"
  // (1392 and 5 select their own tips); everything the install had replaced
  // is back in place.
  kUpdaterReplaceFailed = 280,
  // The installed version file cannot be read, or names a version the
  // manifest does not list. File text: the file's path.
  kUpdaterInstalledVersionUnknown = 738197867,  // 0x2C00016B
  // The installed version file cannot be written; the version's files were
  // put back. File text: the file's path.
  kUpdaterVersionFileWriteFailed = 738197994,   // 0x2C0001EA
  // The manifest is malformed or refused; GetFailureText says why.
  kUpdaterManifestInvalid = 738197926,          // 0x2C0001A6
  // A downloaded file does not match its size or MD5, on every retry.
  // File text: the file's path in the game; detail as 263.
  kUpdaterVerifyFailed = 738198003,             // 0x2C0001F3
  // The game's volume has less free space than the run needs. File text: the
  // game folder; GetFailureText gives both figures.
  kUpdaterDiskFull = 738198007,                 // 0x2C0001F7

  // The updater's own.
  kUpdaterStopped = 0x2C000401,       // Command23 ended the run
  kUpdaterNoServer = 0x2C000402,      // no usable connection settings entry was given
  kUpdaterNoGameFolder = 0x2C000403,  // Initialize gave no game folder
  // Trusted keys are configured and the version list is not signed by one of
  // them (no signature, another key, changed after signing, no file hashes),
  // or the keys file cannot be used. File text: the list's address.
  kUpdaterNotSigned = 0x2C000404,
  // A validly signed version list older than one accepted before, or past its
  // expiry (an old list replayed). File text: the list's address.
  kUpdaterStaleManifest = 0x2C000405,
};

}  // namespace BrisaFactory
