#include "service/service_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <regex>

extern char** environ;

namespace quelbo::testing {
namespace {

std::mutex g_readyMutex;
std::condition_variable g_readyChanged;

}  // namespace

std::string ServiceProcess::ExecutablePath() { return QUELBO_BINARY_DIR "/service/quelbo-service"; }

ServiceProcess::ServiceProcess(pid_t pid, int errorPipe) : m_pid(pid) {
  m_reader = std::jthread([this, errorPipe] { drain(errorPipe); });
}

void ServiceProcess::drain(int errorPipe) {
  char buffer[4096];
  for (;;) {
    ssize_t count = read(errorPipe, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    {
      // Holding the waiters' mutex too, so that Start never misses the change.
      std::lock_guard ready(g_readyMutex);
      std::lock_guard lock(m_mutex);
      if (count > 0) m_log.append(buffer, static_cast<size_t>(count));
      if (count <= 0) m_closed = true;
    }
    g_readyChanged.notify_all();
    if (count <= 0) break;
  }
  close(errorPipe);
}

std::string ServiceProcess::Log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

Result<std::unique_ptr<ServiceProcess>> ServiceProcess::Start(std::vector<std::string> serveArguments,
                                                              std::chrono::seconds ready) {
  std::vector<std::string> arguments = {ExecutablePath(), "serve", "--listen", "127.0.0.1:0"};
  arguments.insert(arguments.end(), serveArguments.begin(), serveArguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return Fail(std::string("cannot start quelbo-service: ") + std::strerror(spawned));
  }
  std::unique_ptr<ServiceProcess> service(new ServiceProcess(pid, pipeEnds[0]));

  static const std::regex kListening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  std::smatch match;
  std::unique_lock lock(g_readyMutex);
  bool found = g_readyChanged.wait_for(lock, ready, [&] {
    std::string log = service->Log();
    if (std::regex_search(log, match, kListening)) {
      service->m_port = std::stoi(match[1].str());
      return true;
    }
    std::lock_guard logLock(service->m_mutex);
    return service->m_closed;  // ended before listening
  });
  if (!found || service->m_port == 0) return Fail("quelbo-service did not start:\n" + service->Log());
  return service;
}

Result<int> ServiceProcess::Stop(std::chrono::seconds grace) {
  if (m_pid <= 0) return Fail("already stopped");
  kill(m_pid, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + grace;
  pid_t done = 0;
  while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
  }
  m_pid = 0;
  if (done == 0) return Fail("quelbo-service did not stop within the grace time");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ServiceProcess::~ServiceProcess() {
  if (m_pid > 0) (void)Stop();
}

}  // namespace quelbo::testing
