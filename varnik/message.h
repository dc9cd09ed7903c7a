// Messages on standard error and the one place where the process ends.
// Every message is one line, prefixed with the program's name; pm_error ends
// the run with status 1 after handing on whatever output was already written.
#pragma once

#include <string>

namespace varnik {

// Called with the exit status where the process would end; a test harness may
// install one that throws instead. It must not return.
using ExitHook = void (*)(int status);

// What a failed run does before its message, such as handing on the output
// written so far: `run(context)`, when run is set.
struct FailureHook {
  void (*run)(void* context) = nullptr;
  void* context = nullptr;
};

// Installs the failure hook and returns the one it replaces.
FailureHook pm_set_failure_hook(FailureHook hook);

// Records the program's name for message prefixes: the last part of argv0.
void pm_set_progname(const char* argv0);

// Turns informational messages (pm_message) off or on; errors are never quiet.
void pm_set_quiet(bool quiet);

// Replaces what happens when the process ends; nullptr restores std::exit.
void pm_set_exit_hook(ExitHook hook);

// Ends the process with `status`: the one place where the run ends. Failures
// arrive here through pm_error, which has run the failure hook already;
// success only after pm_close has checked that every byte was written.
[[noreturn]] void pm_exit(int status);

// Writes "prog: message" as one line on standard error and returns.
void pm_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the failure hook (which hands on the output written so far), writes
// "prog: message" as one line on standard error and ends the process with
// status 1.
[[noreturn]] void pm_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// pm_error("out of memory") that needs no memory itself, for a failed
// allocation with nothing more to say (a new handler, for one).
[[noreturn]] void pm_out_of_memory();

// pm_error for a command line that is not understood: the message, then a
// line pointing at -help.
[[noreturn]] void pm_usage_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text made safe for one line of a message: control characters, which
// could end the line or drive a terminal, are written as \xHH.
std::string pm_one_line(const std::string& text);

// Formats like printf into a string.
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace varnik
