// A real quelbo-service child process for tests and benchmarks: started with the given
// arguments plus "--listen 127.0.0.1:0", ready once it logs the port it listens on,
// stopped with a request to end (and ended forcibly if it does not end in time).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "platform/process.hpp"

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
  std::int64_t pid() const { return m_child.Id(); }
  // Everything the service wrote to standard error so far.
  std::string Log() const;
  // Asks the service to end and waits up to `grace` for its exit code (128 + the signal's
  // number when a signal ended it); ends it forcibly after that.
  Result<int> Stop(std::chrono::seconds grace = std::chrono::seconds(15));
  // Ends it at once, as a crash or a power cut would: no orderly stop.
  void Kill();

 private:
  ServiceProcess(process::Child child, int port) : m_child(std::move(child)), m_port(port) {}

  process::Child m_child;
  int m_port;
  bool m_stopped = false;
};

}  // namespace quelbo::testing
