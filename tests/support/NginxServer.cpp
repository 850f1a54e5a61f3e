/*
 * Runs one nginx process tree per object, from a configuration generated into m_home. Start picks
 * a port and lets StartOn write the files, launch nginx and wait for both its pid file and an
 * accepted connection. Stop sends the stop signal through a second nginx call with the same paths
 * and waits for the opposite of both conditions. m_running links the two: Stop does nothing unless
 * it is set.
 */
#include "NginxServer.h"

#include <winsock2.h>

#include "UnixLink.h"

namespace {

constexpr wchar_t kNginx[] = L"Z:\\usr\\sbin\\nginx";
constexpr DWORD kStartWaitMs = 10000;
constexpr int kPortTries = 5;

// A port nobody listens on now: the system's pick for a socket bound to 0.
USHORT FreeLoopbackPort() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  // Stays 0 when any socket call fails, which StartOn reports as having no port.
  USHORT port = 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  // bind with port 0 makes the system choose, and getsockname then reads the choice back. The
  // socket is closed before returning, since nginx must bind the same port itself.
  if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  return port;
}

// Copies char by char without decoding, which is exact for ASCII paths.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

NginxServer::NginxServer(std::wstring rootFolder, std::string serverLines)
    : m_root(std::move(rootFolder)), m_serverLines(std::move(serverLines)) {}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Installed() { return GetFileAttributesW(kNginx) != INVALID_FILE_ATTRIBUTES; }

// Tells only whether something accepts a TCP connection on m_port; no request is sent. That is why
// StartOn and Stop look at the pid file as well.
bool NginxServer::Answers() const {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_port);
  const bool connected =
      s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  return connected;
}

// Each attempt takes a newly picked port, and m_error keeps the reason of the last one that
// failed. On a server that already runs the loop is skipped and the answer is true.
bool NginxServer::Start() {
  if (!Installed()) {
    m_error = "nginx is not installed (scripts/setup.sh installs it)";
    return false;
  }
  // Another program may take the port between the pick and nginx's bind.
  for (int attempt = 0; attempt < kPortTries && !m_running; ++attempt) m_running = StartOn(FreeLoopbackPort());
  return m_running;
}

// nginx started by root runs its workers as an unprivileged user, which
// cannot read a test's folders below a private one (a clone in a mktemp
// folder is 0700): started by root, its workers run as root too, like the
// tests. Started by anyone else, nginx keeps that user and needs no line.
static std::string WorkerUserLine() {
  const std::string status = ReadFileBytes(L"Z:\\proc\\self\\status");
  const size_t uid = status.find("\nUid:");
  if (uid == std::string::npos) return std::string();
  // The first number after "Uid:" is the real user id. In "Uid:\t0\t0" the two characters "0\t"
  // match; in "Uid:\t1000\t" they are "10" and do not. Comparing the tab too makes sure that the
  // whole number is 0.
  const size_t value = status.find_first_not_of(" \t", uid + 5);
  return value != std::string::npos && status.compare(value, 2, "0\t") == 0 ? "user root;\n" : std::string();
}

bool NginxServer::StartOn(USHORT port) {
  m_port = port;
  const std::string home = UnixPathOf(m_home.path());
  const std::string root = UnixPathOf(m_root);
  if (port == 0 || home.empty() || root.empty()) {
    m_error = "no port or no Unix path for the folders";
    return false;
  }
  const std::string config =
      WorkerUserLine() + "daemon on;\nworker_processes 1;\npid \"" + home + "/nginx.pid\";\nerror_log \"" + home +
      "/error.log\" info;\nevents { worker_connections 64; }\nhttp {\n  access_log \"" + home +
      "/access.log\";\n  default_type application/octet-stream;\n  client_body_temp_path \"" + home +
      "/tmp/body\";\n  proxy_temp_path \"" + home + "/tmp/proxy\";\n  fastcgi_temp_path \"" + home +
      "/tmp/fastcgi\";\n  uwsgi_temp_path \"" + home + "/tmp/uwsgi\";\n  scgi_temp_path \"" + home +
      "/tmp/scgi\";\n  server {\n    listen 127.0.0.1:" + std::to_string(port) + ";\n    root \"" + root +
      "\";\n    " + m_serverLines + "\n  }\n}\n";
  m_home.Write(L"nginx.conf", config);
  // Written for its side effect: it creates the tmp folder that the temporary paths in the
  // configuration lie in.
  m_home.Write(L"tmp\\body\\.keep", "");
  // Removes the lines of an earlier attempt, so that the error text below shows only why this one
  // failed.
  DeleteFileW(m_home.Child(L"error.log").c_str());
  const std::wstring line = L"nginx -p \"" + Widen(home) + L"\" -c \"" + Widen(home) + L"/nginx.conf\" -e \"" +
                            Widen(home) + L"/error.log\"";
  const std::wstring pidFile = m_home.Child(L"nginx.pid");
  const bool started =
      RunUnixProgram(kNginx, line, [&] { return FileExistsAt(pidFile) && Answers(); }, kStartWaitMs);
  if (!started) m_error = "nginx did not come up on port " + std::to_string(port) + ": " +
                          ReadFileBytes(m_home.Child(L"error.log"));
  // nginx may have written its pid file and still have missed the wait. Stop returns at once
  // unless m_running is set, so it is set here just to let Stop end that instance. The error log
  // has already been read into m_error by then.
  if (!started && FileExistsAt(pidFile)) {
    m_running = true;
    Stop();
  }
  return started;
}

void NginxServer::Stop() {
  if (!m_running) return;
  // Cleared first, so that a second call, such as the destructor's after an explicit Stop, does
  // nothing.
  m_running = false;
  const std::string home = UnixPathOf(m_home.path());
  const std::wstring pidFile = m_home.Child(L"nginx.pid");
  RunUnixProgram(kNginx,
                 L"nginx -p \"" + Widen(home) + L"\" -c \"" + Widen(home) + L"/nginx.conf\" -e \"" + Widen(home) +
                     L"/error.log\" -s stop",
                 [&] { return !FileExistsAt(pidFile) && !Answers(); }, kStartWaitMs);
}

std::string NginxServer::AccessLog() const { return ReadFileBytes(m_home.Child(L"access.log")); }
