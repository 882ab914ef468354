// A real quelbo-service child process for tests and benchmarks: started with the given
// arguments plus "--listen 127.0.0.1:0", ready once it logs the port it listens on,
// stopped with SIGTERM (and killed if it does not end in time).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"

namespace quelbo::testing {

class ServiceProcess {
 public:
  // The built executable, from the build folder the test was compiled for.
  static std::string ExecutablePath();

  // Starts `quelbo-service serve ARGS --listen 127.0.0.1:0` and waits up to `ready` for
  // its "listening on" line. Fails with the child's log when it exits or stays silent.
  static Result<std::unique_ptr<ServiceProcess>> Start(std::vector<std::string> serveArguments,
                                                       std::chrono::seconds ready = std::chrono::seconds(20));
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return m_port; }
  pid_t pid() const { return m_pid; }
  // Everything the service wrote to standard error so far.
  std::string Log() const;
  // Sends SIGTERM and waits up to `grace` for the exit code; kills it after that.
  Result<int> Stop(std::chrono::seconds grace = std::chrono::seconds(15));

 private:
  ServiceProcess(pid_t pid, int errorPipe);
  void drain(int errorPipe);

  pid_t m_pid;
  int m_port = 0;
  mutable std::mutex m_mutex;
  std::string m_log;
  bool m_closed = false;  // the child closed its standard error: it is ending
  std::jthread m_reader;
};

}  // namespace quelbo::testing
