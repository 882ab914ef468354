/*
 * Launches the service executable as a child bound to port 0 on loopback, learns the real port
 * from the child's standard error, and wraps the child so it is stopped once, by Stop or else by
 * the destructor. Kill sends SIGKILL straight to the child's process id, with no orderly stop.
 */
#include "service/service_process.hpp"

#include <signal.h>

#include <regex>

namespace quelbo::testing {

std::string ServiceProcess::ExecutablePath() { return QUELBO_BINARY_DIR "/service/quelbo-service"; }

Result<std::unique_ptr<ServiceProcess>> ServiceProcess::Start(std::vector<std::string> serveArguments,
                                                              std::chrono::seconds ready) {
  process::Command command{.program = ExecutablePath(), .arguments = {"serve", "--listen", "127.0.0.1:0"}};
  command.arguments.insert(command.arguments.end(), serveArguments.begin(), serveArguments.end());
  TRY_ASSIGN(process::Child child, process::Child::Start(command));

  static const std::regex kListening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  int port = 0;
  auto listening = [&](const process::Output& output) {
    std::smatch match;
    if (!std::regex_search(output.standardError, match, kListening)) return false;
    port = std::stoi(match[1].str());
    return true;
  };
  if (!child.WaitForOutput(listening, ready)) {
    return Fail("quelbo-service did not start:\n" + child.OutputSoFar().standardError);
  }
  return std::unique_ptr<ServiceProcess>(new ServiceProcess(std::move(child), port));
}

std::string ServiceProcess::Log() const { return m_child.OutputSoFar().standardError; }

Result<int> ServiceProcess::Stop(std::chrono::seconds grace) {
  // The flag is set before stopping, so the destructor does not try again even when this stop
  // fails.
  if (m_stopped) return Fail("already stopped");
  m_stopped = true;
  auto done = m_child.Stop(grace);
  if (!done) return Fail("quelbo-service did not stop within the grace time");
  // Gives a shell-style status: a child ended by signal number 15 reports 143; otherwise the
  // child's own exit code is returned.
  return done->signal != 0 ? 128 + done->signal : done->exitCode;
}

void ServiceProcess::Kill() { ::kill(static_cast<pid_t>(m_child.Id()), SIGKILL); }

ServiceProcess::~ServiceProcess() {
  if (!m_stopped) (void)Stop();
}

}  // namespace quelbo::testing
