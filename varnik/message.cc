#include "varnik/message.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace varnik {
namespace {

std::string progname = "gravlin";
bool quiet = false;
ExitHook exit_hook = nullptr;
FailureHook failure_hook;

std::string vstrprintf(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// Whether a failed write to standard error only has to be made again: a
// signal interrupted it, or the descriptor is non-blocking and full, in which
// case this waits until there is room.
bool retry_write(int error) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd room{STDERR_FILENO, POLLOUT, 0};
  while (::poll(&room, 1, -1) < 0 && errno == EINTR) {
  }
  return true;
}

void write_all_to_stderr(const char* data, std::size_t left) {
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0 && retry_write(errno)) continue;
    if (written <= 0) return;  // nowhere left to report to
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void write_out_of_memory() {
  char line[256];
  const int length = std::snprintf(line, sizeof line, "%.200s: out of memory\n", progname.c_str());
  if (length > 0) write_all_to_stderr(line, static_cast<std::size_t>(length));
}

// One write for the whole line, so lines from concurrent runs sharing a
// terminal or log file do not interleave. With no memory left to make the
// line, it still says why the run ends.
void write_line(const std::string& message) {
  try {
    const std::string line = progname + ": " + pm_one_line(message) + "\n";
    write_all_to_stderr(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    write_out_of_memory();
  }
}

// The image rows already handed over go out before the message, so that a
// failure in row r leaves exactly the header and rows 0 to r-1. The hook is
// taken first: a failure inside it must not run it again.
void run_failure_hook() {
  const FailureHook hook = pm_set_failure_hook({});
  if (hook.run != nullptr) hook.run(hook.context);
}

[[noreturn]] void fail(const std::string& message, bool point_at_help) {
  run_failure_hook();
  write_line(message);
  if (point_at_help) write_line("Try '" + progname + " -help' for the options and their forms.");
  pm_exit(1);
}

}  // namespace

std::string pm_one_line(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    } else {
      line += c;
    }
  }
  return line;
}

FailureHook pm_set_failure_hook(FailureHook hook) {
  const FailureHook previous = failure_hook;
  failure_hook = hook;
  return previous;
}

void pm_set_progname(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return;
  const char* slash = std::strrchr(argv0, '/');
  const char* base = slash != nullptr ? slash + 1 : argv0;
  if (*base != '\0') progname = base;
}

void pm_set_quiet(bool on) { quiet = on; }

void pm_set_exit_hook(ExitHook hook) { exit_hook = hook; }

void pm_exit(int status) {
  if (exit_hook != nullptr) exit_hook(status);
  std::exit(status);
}

void pm_out_of_memory() {
  // Allocations made on the way out now throw instead of coming back here.
  std::set_new_handler(nullptr);
  run_failure_hook();
  write_out_of_memory();
  pm_exit(1);
}

void pm_message(const char* format, ...) {
  if (quiet) return;
  va_list args;
  va_start(args, format);
  const std::string message = vstrprintf(format, args);
  va_end(args);
  write_line(message);
}

void pm_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = vstrprintf(format, args);
  va_end(args);
  fail(message, false);
}

void pm_usage_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = vstrprintf(format, args);
  va_end(args);
  fail(message, true);
}

std::string strprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vstrprintf(format, args);
  va_end(args);
  return text;
}

}  // namespace varnik
