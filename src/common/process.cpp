#include "common/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <fmt/format.h>
#include <string_view>

#include "common/text.hpp"

namespace quelbo::process {
namespace {

using Clock = std::chrono::steady_clock;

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

// A started child; an owner that did not see its end kills its process group and reaps it.
class Child {
 public:
  explicit Child(pid_t pid) : m_pid(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (m_pid <= 0) return;
    ::kill(-m_pid, SIGKILL);
    wait();
  }

  // Waits for the end of the child and returns its waitpid status.
  int wait() {
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
  }

 private:
  pid_t m_pid;
};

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
// (or /dev/null when `err` is not open). Returns the child's pid, or the errno of the failed
// start (glibc reports a failed exec here too).
std::expected<pid_t, int> spawnChild(const Command& command, const Pipe& out, const Pipe& err) {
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
  if (pathError) return std::unexpected(pathError.value());
  StringArray arguments;
  arguments.add(command.program.native());
  for (const auto& argument : command.arguments) arguments.add(argument);
  StringArray environment = childEnvironment(command);

  pid_t pid = 0;
  SpawnAttributes attributes;
  auto spawn = bare ? posix_spawnp : posix_spawn;
  int code = spawn(&pid, program.c_str(), actions.get(), attributes.get(), arguments.get(), environment.get());
  if (code != 0) return std::unexpected(code);
  return pid;
}

// The parent's ends of the child's output pipes and what came through them so far.
struct Streams {
  UniqueFd out, err;
  std::string outText, errText;
};

// Reads both streams until each reaches its end. Fails when the time-out passes first.
Status readUntilEnd(Streams& streams, Clock::time_point startedAt, std::optional<std::chrono::milliseconds> timeout) {
  char buffer[65536];
  std::pair<UniqueFd*, std::string*> sources[2] = {{&streams.out, &streams.outText}, {&streams.err, &streams.errText}};
  while (streams.out || streams.err) {
    pollfd fds[2] = {{streams.out.get(), POLLIN, 0}, {streams.err.get(), POLLIN, 0}};  // -1 is skipped
    int waitMs = -1;
    if (timeout) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(startedAt + *timeout - Clock::now());
      if (left.count() <= 0) {
        return Fail(fmt::format("did not finish within {} ms", timeout->count()), ErrorKind::timeout);
      }
      waitMs = static_cast<int>(left.count());
    }
    if (::poll(fds, 2, waitMs) < 0) {
      if (errno == EINTR) continue;
      return Fail(fmt::format("cannot wait for its output: {}", std::strerror(errno)));
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      auto [fd, text] = sources[i];
      ssize_t count = ::read(fd->get(), buffer, sizeof buffer);
      if (count > 0) {
        text->append(buffer, static_cast<size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        fd->reset();  // the end of the stream, or a broken one that gives nothing more
      }
    }
  }
  return {};
}

Completed completedFrom(int status, std::string out, std::string err) {
  Completed done{std::move(out), std::move(err)};
  if (WIFEXITED(status)) {
    done.exitCode = WEXITSTATUS(status);
  } else {
    done.exitCode = -1;
    done.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return done;
}

}  // namespace

void hideWindow(Command& command) { command.windowHidden = true; }

Status Completed::success() const {
  if (signal != 0) return Fail(fmt::format("killed by signal {} ({})", signal, sigdescr_np(signal)));
  if (exitCode != 0) return Fail(fmt::format("exit status {}", exitCode));
  return {};
}

Result<Completed> Run(const Command& command) {
  std::string name = text::Quote(command.program.native());
  TRY_ASSIGN(Pipe out, makePipe());
  Pipe err;
  if (command.standardError == StandardError::collect) {
    TRY_ASSIGN(err, makePipe());
  }
  auto startedAt = Clock::now();
  auto pid = spawnChild(command, out, err);
  if (!pid) return Fail(fmt::format("cannot start {}: {}", name, std::strerror(pid.error())));
  Child child(*pid);
  Streams streams;
  streams.out = std::move(out.read);
  streams.err = std::move(err.read);
  out.write.reset();  // the child holds its own copies; ours would keep the streams open
  err.write.reset();

  // On failure the child's owner kills its process group and reaps it.
  if (auto read = readUntilEnd(streams, startedAt, command.timeout); !read) {
    return FailWrap(name, read.error(), read.error().kind());
  }
  return completedFrom(child.wait(), std::move(streams.outText), std::move(streams.errText));
}

}  // namespace quelbo::process
