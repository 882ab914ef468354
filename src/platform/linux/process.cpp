// Child processes on Linux: posix_spawn into a process group of its own, pipes for the
// outputs, a pidfd that becomes readable when the child exits and an eventfd that wakes
// the pump. The child is reaped only by its owner (waitid with WNOWAIT until then), so its
// process id and group stay reserved for the signals the owner may still send.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native/process.hpp"

namespace quelbo::process {
namespace native {
namespace {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.m_fd, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd = -1;
};

std::unexpected<Error> failWithErrno(int code) { return Fail(std::strerror(code)); }

}  // namespace

struct Process {
  pid_t pid = -1;
  UniqueFd output, error;  // the parent's read ends; closed at their end
  UniqueFd exitWatch;      // pidfd: readable once the child has exited
  UniqueFd wake;           // eventfd: written by Interrupt
};

namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> makePipe() {
  int fds[2];
  // Close-on-exec, so children started by other threads at the same time never inherit
  // this pipe (they would hold it open and delay the end of our read).
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(fmt::format("cannot create a pipe: {}", std::strerror(errno)));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &m_actions; }

 private:
  posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&m_attributes);
    // Its own process group, so a time-out can end the child together with its children.
    posix_spawnattr_setpgroup(&m_attributes, 0);
    // Start from a clean signal state whatever this thread blocked or this process ignores.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&m_attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&m_attributes, &defaults);
    posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &m_attributes; }

 private:
  posix_spawnattr_t m_attributes;
};

// NUL-terminated strings and the pointer array that exec wants, kept alive together.
class StringArray {
 public:
  void add(std::string value) { m_strings.push_back(std::move(value)); }
  char* const* get() {
    m_pointers.clear();
    for (auto& value : m_strings) m_pointers.push_back(value.data());
    m_pointers.push_back(nullptr);
    return m_pointers.data();
  }

 private:
  std::vector<std::string> m_strings;
  std::vector<char*> m_pointers;
};

StringArray childEnvironment(const Command& command) {
  StringArray environment;
  auto overridden = [&](std::string_view entry) {
    for (const auto& [name, value] : command.environment) {
      if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') return true;
    }
    return false;
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!overridden(*entry)) environment.add(*entry);
  }
  for (const auto& [name, value] : command.environment) environment.add(name + "=" + value);
  return environment;
}

bool isBareName(const std::filesystem::path& program) { return program.native().find('/') == std::string::npos; }

// Starts the command's program with standard output on `out` and standard error on `err`
// (or /dev/null when `err` is not open). Returns the child's pid, or the reason of the
// failed start (glibc reports a failed exec here too).
Result<pid_t> spawnChild(const Command& command, const Pipe& out, const Pipe& err) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
  if (err.write) {
    posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!command.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), command.workingDirectory.c_str());
  }
  // The child changes directory before it starts the program, so a relative path is made
  // absolute here, against our own directory.
  bool bare = isBareName(command.program);
  std::error_code pathError;
  std::filesystem::path program = bare ? command.program : std::filesystem::absolute(command.program, pathError);
  if (pathError) return failWithErrno(pathError.value());
  StringArray arguments;
  arguments.add(command.program.native());
  for (const auto& argument : command.arguments) arguments.add(argument);
  StringArray environment = childEnvironment(command);

  pid_t pid = 0;
  SpawnAttributes attributes;
  auto spawn = bare ? posix_spawnp : posix_spawn;
  int code = spawn(&pid, program.c_str(), actions.get(), attributes.get(), arguments.get(), environment.get());
  if (code != 0) return failWithErrno(code);
  return pid;
}

Exit exitOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {.exitCode = info.si_status, .signal = 0};
  return {.exitCode = -1, .signal = info.si_status};
}

// Reads what is waiting on `fd`; at its end, or when it broke, closes it.
void readSome(UniqueFd& fd, Stream stream, const PumpEvents& events) {
  char buffer[65536];
  ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
  if (count > 0) {
    events.read(stream, std::string_view(buffer, static_cast<size_t>(count)));
  } else if (count == 0 || errno != EINTR) {
    fd.reset();
  }
}

}  // namespace

void ProcessDeleter::operator()(Process* process) const {
  if (process->pid > 0) {
    while (::waitpid(process->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  delete process;
}

Result<ProcessPtr> Spawn(const Command& command) {
  TRY_ASSIGN(Pipe out, makePipe());
  Pipe err;
  if (command.standardError == StandardError::collect) {
    TRY_ASSIGN(err, makePipe());
  }
  ProcessPtr process(new Process);
  process->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!process->wake) return failWithErrno(errno);
  TRY_ASSIGN(process->pid, spawnChild(command, out, err));
  // By number: glibc 2.36's <sys/pidfd.h> cannot be included from C++ (no extern "C").
  process->exitWatch = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, process->pid, 0)));
  if (!process->exitWatch) {
    int code = errno;
    ::kill(-process->pid, SIGKILL);  // reaped by the deleter
    return failWithErrno(code);
  }
  process->output = std::move(out.read);
  process->error = std::move(err.read);
  return process;  // the write ends close here: the child holds its own copies
}

void Pump(Process& process, const PumpEvents& events) {
  bool exited = false;
  while (process.output || process.error || !exited) {
    pollfd fds[] = {
        {process.output.get(), POLLIN, 0},  // a closed stream (-1) is skipped
        {process.error.get(), POLLIN, 0},
        {exited ? -1 : process.exitWatch.get(), POLLIN, 0},
        {process.wake.get(), POLLIN, 0},
    };
    if (::poll(fds, std::size(fds), -1) < 0) {
      if (errno == EINTR) continue;
      return;  // cannot happen with valid descriptors; the owner ends the child
    }
    if (fds[3].revents != 0) return;
    bool wasOpen = process.output || process.error;
    if (fds[0].revents != 0) readSome(process.output, Stream::output, events);
    if (fds[1].revents != 0) readSome(process.error, Stream::error, events);
    if (wasOpen && !process.output && !process.error) events.outputEnded();
    if (fds[2].revents != 0) {
      siginfo_t info{};
      // WNOWAIT: the child stays unreaped until its owner deletes the Process. It fails
      // only when something else reaped the child (SIGCHLD ignored): its status is lost.
      bool known = ::waitid(P_PIDFD, static_cast<id_t>(process.exitWatch.get()), &info, WEXITED | WNOWAIT) == 0;
      exited = true;
      events.exited(known ? exitOf(info) : Exit{.exitCode = -1});
    }
  }
}

void Interrupt(Process& process) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(process.wake.get(), &one, sizeof one);
}

void Terminate(Process& process) { ::kill(-process.pid, SIGTERM); }
void Kill(Process& process) { ::kill(-process.pid, SIGKILL); }

std::int64_t Id(const Process& process) { return process.pid; }

std::string SignalDescription(int signal) { return sigdescr_np(signal); }

}  // namespace native

Status StartDetached(const std::filesystem::path& program) {
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t child = 0;
  // posix_spawn reports an exec failure of the child (missing file, no permission) here.
  if (int error = posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ); error != 0) {
    return native::failWithErrno(error);
  }
  return {};
}

}  // namespace quelbo::process
