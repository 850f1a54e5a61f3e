#pragma once
// A real web server for end-to-end cases: the distribution's nginx serving
// one folder as it stands on a free 127.0.0.1 port, with its own
// configuration, pid file, logs and temporary folders in a folder of its own
// (no system service, no root-only path). Start() waits until it answers;
// the destructor stops it (nginx -s stop) and waits until it is gone.
#include <windows.h>

#include <string>

#include "TestFiles.h"

class NginxServer {
 public:
  // serverLines: more directives for its server block ("limit_rate 4m;").
  explicit NginxServer(std::wstring rootFolder, std::string serverLines = std::string());
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // True when nginx is installed (scripts/setup.sh installs it).
  static bool Installed();

  // False, with the reason in error(), when it did not come up.
  bool Start();
  void Stop();

  USHORT Port() const { return m_port; }
  std::wstring BaseUrl() const { return L"http://127.0.0.1:" + std::to_wstring(m_port); }
  const std::string& error() const { return m_error; }
  // Lines of its access log: "<status> <bytes sent> <request line>".
  std::string AccessLog() const;

 private:
  bool StartOn(USHORT port);
  bool Answers() const;

  std::wstring m_root;
  std::string m_serverLines;
  TempDirectory m_home;  // nginx.conf, nginx.pid, logs, temporary folders
  USHORT m_port = 0;
  bool m_running = false;
  std::string m_error;
};
