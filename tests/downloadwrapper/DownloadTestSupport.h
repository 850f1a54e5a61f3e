#pragma once
// Shared by the download wrapper's tests: the recording factory library and
// an expected configuration record built from raw offsets (independent of
// the record's declaration).
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "CallJournal.h"
#include "CoreModule.h"
#include "TestText.h"

// dlfake\BrisaFact.dll beside the test: loaded first, so the module finds it
// both through SetFactoryHandle and as the loaded "BrisaFact.dll".
class FakeDownloadFactory : public RecordingLibrary {
 public:
  FakeDownloadFactory() : RecordingLibrary(HostDirectory() + L"dlfake\\BrisaFact.dll") {}

  // The calls recorded since the last Take, one per line.
  std::wstring Take() const { return TakeJournal("FakeDownloadJournal"); }
  std::wstring Log() const {
    auto log = Function<DWORD (*)(wchar_t*, DWORD)>("FakeDownloadLog");
    std::wstring text(log(nullptr, 0) + 1, L'\0');
    log(&text[0], static_cast<DWORD>(text.size()));
    text.resize(wcslen(text.c_str()));
    return text;
  }
  // The bytes of the last record the module gave to LoadConfigRecord.
  bool LastRecord(std::vector<BYTE>* out) const {
    out->assign(23308, 0xEE);
    return Function<BOOL (*)(BYTE*, DWORD)>("FakeDownloadLastRecord")(out->data(), 23308) != FALSE;
  }
  void SetValue(const std::wstring& file, const std::wstring& path, const std::wstring& value) const {
    Function<void (*)(const wchar_t*, const wchar_t*, const wchar_t*)>("FakeDownloadSetValue")(
        file.c_str(), path.c_str(), value.c_str());
  }
  void Setup(int createTaskAnswer, bool serveEngine = true, bool serveConfig = true) const {
    Function<void (*)(int, BOOL, BOOL)>("FakeDownloadSetup")(createTaskAnswer, serveEngine, serveConfig);
  }
};

// The record a download should produce, written field by field at the
// offsets of the layout; every other byte stays zero.
class ExpectedRecord {
 public:
  static constexpr size_t kSize = 23308;
  ExpectedRecord() : m_bytes(kSize, 0) {}

  ExpectedRecord& Text(size_t offset, const std::wstring& text) {
    memcpy(&m_bytes[offset], text.c_str(), text.size() * sizeof(wchar_t));
    return *this;
  }
  ExpectedRecord& U16(size_t offset, WORD value) {
    memcpy(&m_bytes[offset], &value, sizeof(value));
    return *this;
  }
  ExpectedRecord& U32(size_t offset, DWORD value) {
    memcpy(&m_bytes[offset], &value, sizeof(value));
    return *this;
  }

  // The fixed part of every record: numbers and the default servers' ports
  // (their host names come from the deployment's configuration).
  ExpectedRecord& Fixed() {
    U32(9232, 0).U32(9240, 5000).U16(9248, 1);
    U32(17960, 0);
    U16(17964 + 64, 443).U16(18030 + 64, 8000).U16(18096 + 64, 8000);
    U16(18162 + 512, 8000).U16(18676 + 512, 80).U16(19190 + 512, 8000).U16(19190 + 514, 443);
    U16(19706 + 512, 443).U16(20220 + 512, 443).U16(20734 + 512, 443);
    return U32(21248, 1).U32(21252, 0);
  }
  // The address's part: host, IPv4 and port of the first address server,
  // the server path, the text twice and the scheme.
  ExpectedRecord& Address(const std::wstring& host, DWORD ipv4, WORD port, const std::wstring& path,
                          const std::wstring& text, DWORD scheme) {
    Text(9252, host).U32(9252 + 128, ipv4).U16(9252 + 132, port);
    Text(0, path).Text(8192, text).Text(8712, text);
    return U32(23304, scheme);
  }

  const std::vector<BYTE>& bytes() const { return m_bytes; }

 private:
  std::vector<BYTE> m_bytes;
};

// The first offset at which two records differ, or -1.
inline long FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(a.size() < b.size() ? a.size() : b.size());
}
