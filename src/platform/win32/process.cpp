// Child processes on Windows: CreateProcessW into a job object of its own (so a time-out
// ends the child together with the processes it started), its outputs on named pipes read
// with overlapped I/O, so that one thread waits on both pipes, the child's end and a wake
// event at once (anonymous pipes cannot be waited on).
#include <windows.h>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/native/process.hpp"
#include "platform/win32/wide.hpp"

namespace quelbo::process {
namespace native {
namespace {

using platform::win32::LastErrorText;
using platform::win32::Widen;

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(std::exchange(other.m_handle, nullptr));
    return *this;
  }
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  void reset(HANDLE handle = nullptr) {
    if (m_handle) CloseHandle(m_handle);
    m_handle = handle;
  }

 private:
  HANDLE m_handle = nullptr;
};

std::unexpected<Error> failWithLastError() { return Fail(LastErrorText()); }

// The parent's end of one output pipe, read a piece at a time with overlapped I/O.
struct PipeReader {
  UniqueHandle pipe;
  UniqueHandle event;  // signalled when the pending read completes
  OVERLAPPED overlapped{};
  char buffer[65536];
  bool pending = false;

  bool open() const { return static_cast<bool>(pipe); }
  void close() {
    if (pending) {
      CancelIoEx(pipe.get(), &overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(pipe.get(), &overlapped, &ignored, TRUE);
      pending = false;
    }
    pipe.reset();
  }
};

}  // namespace

struct Process {
  UniqueHandle process;
  UniqueHandle job;   // holds the child and everything it starts
  UniqueHandle wake;  // set by Interrupt
  DWORD id = 0;
  PipeReader output, error;
};

namespace {

// Pipe names are unique within this process by a counter, across processes by our id.
std::atomic<unsigned> g_pipeCounter{0};

// A pipe whose read end (overlapped, ours) goes into `reader` and whose write end (for
// the child, inheritable) is returned.
Result<UniqueHandle> makeOutputPipe(PipeReader& reader) {
  std::wstring name = Widen(fmt::format(R"(\\.\pipe\quelbo-{}-{})", GetCurrentProcessId(), g_pipeCounter++));
  reader.pipe = UniqueHandle(
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr));
  if (!reader.pipe) return failWithLastError();
  reader.event = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!reader.event) return failWithLastError();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle write(
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!write) return failWithLastError();
  return write;
}

Result<UniqueHandle> openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle device(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!device) return failWithLastError();
  return device;
}

// One argument as the C runtime's parser (CommandLineToArgvW) reads it back: quoted when
// it has blanks or quotes or is empty, backslashes doubled only before a quote.
void appendArgument(std::wstring& line, std::wstring_view argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    line += c;
    backslashes = 0;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::wstring commandLine(const Command& command) {
  std::wstring line;
  appendArgument(line, command.program.native());
  for (const auto& argument : command.arguments) appendArgument(line, Widen(argument));
  return line;
}

// This process's environment with the command's variables set on top (names compared
// without regard to letter case, as Windows does), as a block for CreateProcessW.
std::wstring environmentBlock(const Command& command) {
  std::vector<std::pair<std::wstring, std::wstring>> overrides;
  for (const auto& [name, value] : command.environment) overrides.emplace_back(Widen(name), Widen(value));
  auto overridden = [&](std::wstring_view entry) {
    for (const auto& [name, value] : overrides) {
      if (entry.size() > name.size() && entry[name.size()] == L'=' &&
          CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()),
                               TRUE) == CSTR_EQUAL)
        return true;
    }
    return false;
  };
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (!overridden(entry)) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : overrides) block.append(name).append(L"=").append(value).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// Children inherit every inheritable handle that exists while CreateProcessW runs, so
// starts are one at a time: no child holds on to another child's pipe end.
std::mutex g_spawnMutex;

Status createProcess(const Command& command, STARTUPINFOW& startup, Process& process) {
  // A bare name is looked up on the search path by CreateProcessW; any other relative
  // path resolves against our own directory, not the child's.
  bool bare = !command.program.has_parent_path();
  std::error_code pathError;
  std::filesystem::path program = bare ? command.program : std::filesystem::absolute(command.program, pathError);
  if (pathError) return Fail(pathError.message());
  std::wstring line = commandLine(command);
  std::wstring environment = environmentBlock(command);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | (command.windowHidden ? CREATE_NO_WINDOW : 0);
  const wchar_t* directory = command.workingDirectory.empty() ? nullptr : command.workingDirectory.c_str();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(bare ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                      directory, &startup, &info))
    return failWithLastError();
  process.process = UniqueHandle(info.hProcess);
  process.id = info.dwProcessId;
  UniqueHandle thread(info.hThread);
  // In the job before it runs, so even its first child is in there too.
  if (!AssignProcessToJobObject(process.job.get(), info.hProcess)) {
    auto failure = failWithLastError();
    TerminateProcess(info.hProcess, 1);
    return failure;
  }
  ResumeThread(thread.get());
  return {};
}

// Starts a read of whatever comes next; false when the pipe has ended.
bool startRead(PipeReader& reader, Stream stream, const PumpEvents& events) {
  while (reader.open() && !reader.pending) {
    ResetEvent(reader.event.get());
    reader.overlapped = OVERLAPPED{};
    reader.overlapped.hEvent = reader.event.get();
    DWORD count = 0;
    if (ReadFile(reader.pipe.get(), reader.buffer, sizeof reader.buffer, &count, &reader.overlapped)) {
      if (count > 0) events.read(stream, std::string_view(reader.buffer, count));
    } else if (GetLastError() == ERROR_IO_PENDING) {
      reader.pending = true;
    } else {
      reader.close();  // the child closed its end (ERROR_BROKEN_PIPE) or the pipe broke
    }
  }
  return reader.open();
}

void finishRead(PipeReader& reader, Stream stream, const PumpEvents& events) {
  DWORD count = 0;
  reader.pending = false;
  if (GetOverlappedResult(reader.pipe.get(), &reader.overlapped, &count, FALSE)) {
    if (count > 0) events.read(stream, std::string_view(reader.buffer, count));
  } else {
    reader.close();
  }
}

}  // namespace

void ProcessDeleter::operator()(Process* process) const {
  if (process->process) WaitForSingleObject(process->process.get(), INFINITE);
  process->output.close();
  process->error.close();
  delete process;
}

Result<ProcessPtr> Spawn(const Command& command) {
  ProcessPtr process(new Process);
  process->wake = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  process->job = UniqueHandle(CreateJobObjectW(nullptr, nullptr));
  if (!process->wake || !process->job) return failWithLastError();

  std::lock_guard lock(g_spawnMutex);
  TRY_ASSIGN(UniqueHandle input, openNullDevice(GENERIC_READ));
  TRY_ASSIGN(UniqueHandle output, makeOutputPipe(process->output));
  UniqueHandle error;
  if (command.standardError == StandardError::collect) {
    TRY_ASSIGN(error, makeOutputPipe(process->error));
  } else {
    TRY_ASSIGN(error, openNullDevice(GENERIC_WRITE));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | (command.windowHidden ? STARTF_USESHOWWINDOW : 0);
  startup.wShowWindow = command.windowHidden ? SW_HIDE : SW_SHOWDEFAULT;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  TRY(createProcess(command, startup, *process));
  return process;  // our copies of the child's ends close here
}

void Pump(Process& process, const PumpEvents& events) {
  bool exited = false;
  bool outputOpen = true;
  for (;;) {
    bool wasOpen = outputOpen;
    outputOpen = startRead(process.output, Stream::output, events) | startRead(process.error, Stream::error, events);
    if (wasOpen && !outputOpen) events.outputEnded();
    if (!outputOpen && exited) return;

    std::vector<HANDLE> waits{process.wake.get()};
    if (!exited) waits.push_back(process.process.get());
    if (process.output.pending) waits.push_back(process.output.event.get());
    if (process.error.pending) waits.push_back(process.error.event.get());
    DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
    if (woke == WAIT_FAILED || woke >= WAIT_OBJECT_0 + waits.size()) return;  // the owner ends the child
    HANDLE signalled = waits[woke - WAIT_OBJECT_0];
    if (signalled == process.wake.get()) return;
    if (signalled == process.process.get()) {
      DWORD code = 0;
      GetExitCodeProcess(process.process.get(), &code);
      exited = true;
      events.exited(Exit{.exitCode = static_cast<int>(code), .signal = 0});
    } else if (signalled == process.output.event.get()) {
      finishRead(process.output, Stream::output, events);
    } else {
      finishRead(process.error, Stream::error, events);
    }
  }
}

void Interrupt(Process& process) { SetEvent(process.wake.get()); }

// Console programs have no request to end that they must answer (nothing like SIGTERM),
// so a stop ends the child and the processes it started at once.
void Terminate(Process& process) { Kill(process); }
void Kill(Process& process) { TerminateJobObject(process.job.get(), 1); }

std::int64_t Id(const Process& process) { return process.id; }

std::string SignalDescription(int signal) { return fmt::format("signal {}", signal); }

}  // namespace native

Status StartDetached(const std::filesystem::path& program) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring line;
  native::appendArgument(line, program.native());
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return Fail(platform::win32::LastErrorText());
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

}  // namespace quelbo::process
