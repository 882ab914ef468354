// The portable part of child processes: the output a child has written so far, waits with
// time-outs, and the texts of errors. The operating system's part is native::*.
#include "platform/process.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/text.hpp"
#include "platform/native/process.hpp"

namespace quelbo::process {

struct Child::State {
  std::string name;  // the program, quoted, for error texts
  native::ProcessPtr process;

  mutable std::mutex mutex;
  std::condition_variable changed;
  Output output;
  bool outputEnded = false;
  std::optional<native::Exit> exit;

  std::jthread pump;  // reads the outputs; stopped (Interrupt) and joined before `process` goes

  State(std::string programName, native::ProcessPtr started)
      : name(std::move(programName)), process(std::move(started)) {
    pump = std::jthread([this] { native::Pump(*process, events()); });
  }

  ~State() {
    // A child that has not finished is ended with the processes it started; a finished
    // one may have left processes of its own on purpose (a server it launched).
    if (!finished()) native::Kill(*process);
    native::Interrupt(*process);
    pump.join();
  }

  native::PumpEvents events() {
    return {
        .read =
            [this](native::Stream stream, std::string_view bytes) {
              update([&] {
                (stream == native::Stream::output ? output.standardOutput : output.standardError).append(bytes);
              });
            },
        .outputEnded = [this] { update([&] { outputEnded = true; }); },
        .exited = [this](native::Exit how) { update([&] { exit = how; }); },
    };
  }

  template <class F>
  void update(F change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }

  bool finished() const {
    std::lock_guard lock(mutex);
    return outputEnded && exit.has_value();
  }

  // Waits until `done` holds (checked with the mutex held) or the time runs out.
  template <class Done>
  bool waitUntil(Done done, std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex);
    if (!timeout) {
      changed.wait(lock, done);
      return true;
    }
    return changed.wait_for(lock, *timeout, done);
  }

  Completed completed() const {
    std::lock_guard lock(mutex);
    return Completed{output.standardOutput, output.standardError, exit->exitCode, exit->signal};
  }

  std::unexpected<Error> timedOut(std::string_view what, std::chrono::milliseconds limit) const {
    return FailWrap(name, Error(fmt::format("{} within {} ms", what, limit.count()), ErrorKind::timeout),
                    ErrorKind::timeout);
  }
};

void hideWindow(Command& command) { command.windowHidden = true; }

Status Completed::success() const {
  if (signal != 0) return Fail(fmt::format("killed by signal {} ({})", signal, native::SignalDescription(signal)));
  if (exitCode != 0) return Fail(fmt::format("exit status {}", exitCode));
  return {};
}

Result<Completed> Run(const Command& command) {
  TRY_ASSIGN(Child child, Child::Start(command));
  return child.Wait(command.timeout);
}

Result<Child> Child::Start(const Command& command) {
  std::string name = text::Quote(command.program.string());
  auto process = native::Spawn(command);
  if (!process) return FailWrap("cannot start " + name, process.error());
  return Child(std::make_unique<State>(std::move(name), std::move(*process)));
}

Child::Child(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;
Child::~Child() = default;

std::int64_t Child::Id() const { return native::Id(*m_state->process); }

Output Child::OutputSoFar() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->output;
}

bool Child::WaitForOutput(const std::function<bool(const Output&)>& ready, std::chrono::milliseconds timeout) {
  State& state = *m_state;
  bool met = false;
  state.waitUntil([&] { return (met = ready(state.output)) || state.outputEnded; }, timeout);
  return met;
}

Result<Completed> Child::Wait(std::optional<std::chrono::milliseconds> timeout) {
  State& state = *m_state;
  if (!state.waitUntil([&] { return state.outputEnded && state.exit; }, timeout)) {
    return state.timedOut("did not finish", *timeout);
  }
  return state.completed();
}

Result<Completed> Child::Stop(std::chrono::milliseconds grace) {
  State& state = *m_state;
  native::Terminate(*state.process);
  if (state.waitUntil([&] { return state.outputEnded && state.exit; }, grace)) return state.completed();
  native::Kill(*state.process);
  state.waitUntil([&] { return state.exit.has_value(); }, std::nullopt);
  return state.timedOut("did not stop", grace);
}

}  // namespace quelbo::process
