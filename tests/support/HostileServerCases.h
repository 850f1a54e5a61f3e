#pragma once
// The hostile answers every downloading engine is tested against, one row
// each: what the local test server does at a path, and the failure code the
// engine must end the task with (the engines share their numbering). The
// time limits of the engine under test must be about a second.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "HttpServer.h"

namespace HostileServer {

struct Case {
  const char* name;
  void (*arrange)(VexoHttp::HttpServer& server, const std::string& path);
  DWORD code;
};

inline void SetFault(VexoHttp::HttpServer& server, const std::string& path, void (*change)(VexoHttp::Fault&)) {
  VexoHttp::Fault fault;
  change(fault);
  server.SetFault(path, fault);
}

using Chunked = VexoHttp::Fault::Chunked;

// Codes: 1003 redirect, 1004 incomplete, 1007 no answer in time, 1011 malformed answer, 1012 too slow.
const Case kCases[] = {
    {"NeverAnswers", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.neverAnswer = true; }); }, 1007},
    {"HeadOneByteAtATime", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.headByteDelayMs = 50; }); }, 1007},
    {"TrickledBody", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.chunkSize = 1; f.chunkDelayMs = 20; }); }, 1012},
    {"ChunkedCutBeforeLastChunk", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.chunked = Chunked::kCutBeforeLastChunk; }); }, 1004},
    {"ChunkLongerThanAnnounced", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.chunked = Chunked::kChunkLongerThanSaid; }); }, 1011},
    {"ChunkedCutMidChunk", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.chunked = Chunked::kCutMidChunk; }); }, 1004},
    {"LengthTwoToThe63", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.framingHeaders = "Content-Length: 9223372036854775808\r\n"; }); },
     1011},
    {"LengthText", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.framingHeaders = "Content-Length: many\r\n"; }); }, 1011},
    {"LengthEmpty", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.framingHeaders = "Content-Length:\r\n"; }); }, 1011},
    {"TwoLengths", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.framingHeaders = "Content-Length: 5\r\nContent-Length: 6\r\n"; }); },
     1011},
    {"NotFound", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.status = 404; }); }, 404},
    {"ServerError", [](VexoHttp::HttpServer& s, const std::string& p) {
       SetFault(s, p, [](VexoHttp::Fault& f) { f.status = 500; }); }, 500},
    {"RedirectLoop", [](VexoHttp::HttpServer& s, const std::string& p) {
       s.AddRedirect(p, p + ".next");
       s.AddRedirect(p + ".next", p); }, 1003},
    {"RedirectToAnotherScheme", [](VexoHttp::HttpServer& s, const std::string& p) {
       s.AddRedirect(p, "ftp://127.0.0.1" + p); }, 1003},
};

inline std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

}  // namespace HostileServer
