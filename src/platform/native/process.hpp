// What each operating system implements for platform/process.hpp: starting a child with
// pipes on its outputs, reading them, noticing its end, ending it and reaping it. The
// portable part (the output buffers, waits and time-outs, the error texts) is in
// platform/process.cpp. Not for callers outside the process facility.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "platform/process.hpp"

namespace quelbo::process::native {

// A started child: its process, the parent's ends of its output pipes and whatever the
// system needs to watch it. Defined by each operating system.
struct Process;

// Reaps the child (waiting for its end, so end it first) and closes what the parent holds.
struct ProcessDeleter {
  void operator()(Process* process) const;
};
using ProcessPtr = std::unique_ptr<Process, ProcessDeleter>;

// How a child ended.
struct Exit {
  int exitCode = 0;  // -1 when a signal ended it
  int signal = 0;
};

enum class Stream { output, error };

// What Pump reports, each call on the pumping thread.
struct PumpEvents {
  std::function<void(Stream stream, std::string_view bytes)> read;
  std::function<void()> outputEnded;  // every collected stream reached its end
  std::function<void(Exit exit)> exited;
};

// Starts the command in a process group of its own with standard input empty, standard
// output on a pipe and standard error on a pipe or discarded. The error is the system's
// reason alone ("No such file or directory"); the caller names the program.
Result<ProcessPtr> Spawn(const Command& command);

// Reads the child's outputs and watches for its end, reporting each step, until both the
// output has ended and the child has exited, or until Interrupt. Runs on one thread.
void Pump(Process& process, const PumpEvents& events);

// Makes a running Pump return soon. Any thread.
void Interrupt(Process& process);

// Asks the child and the processes it started to end, or ends them at once (on Linux:
// SIGTERM or SIGKILL to its process group). Any thread, until the Process is deleted.
void Terminate(Process& process);
void Kill(Process& process);

std::int64_t Id(const Process& process);

// The system's short description of a signal ("Killed" for 9).
std::string SignalDescription(int signal);

}  // namespace quelbo::process::native
