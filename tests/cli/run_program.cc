/*
 * Runs a command-line program as a child process for tests and collects its exit status, standard
 * output and standard error. run_gravlin handles a whole run: it sets up files, pipes or a
 * terminal, forks, drains the output, then reaps the child and whatever process feeds it. LiveRun
 * starts the program and returns at once, so a test can read, signal and close while it runs. Both
 * turn wait statuses into plain numbers through the same helper, and both rely on closing unused
 * pipe ends, since an extra open copy would hide end of input or a vanished reader.
 */
#include "tests/cli/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// mkstemp replaces the X's in place and creates the file, so the returned name already exists and
// is empty. The caller has to unlink it. The children open such files without O_CREAT and depend
// on them being there.
std::string temp_path() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/gravlin-test-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

const char* gravlin_path() { return GRAVLIN_BINARY; }

const char* probe_path() { return GRAVLIN_PROBE_BINARY; }

const char* shimmed_gravlin_path() { return GRAVLIN_SHIMMED; }

const char* shimmed_probe_path() { return GRAVLIN_PROBE_SHIMMED; }

TempFile::TempFile(const std::string& bytes) : path_(temp_path()) { write_file(path_, bytes); }

TempFile::~TempFile() { ::unlink(path_.c_str()); }

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string distinct_bytes(std::size_t n, unsigned seed) {
  std::string text(n, '\0');
  // The i / 251 term breaks the 256-byte period that i * 131 alone would have. With seed 0, byte 0
  // is 0 but byte 256 is 33536 + 1, which truncates to 1, so a block that is moved or repeated
  // shows up in a comparison.
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(i * 131 + seed * 7 + i / 251);
  return text;
}

RunOptions plumbing_options(Plumbing plumbing) {
  RunOptions options;
  options.stdout_pipe = plumbing != Plumbing::Files;
  options.stdin_pipe = plumbing == Plumbing::Pipes;
  return options;
}

const char* plumbing_name(Plumbing plumbing) {
  switch (plumbing) {
    case Plumbing::Files:
      return "files";
    case Plumbing::OutputPipe:
      return "output into a pipe";
    case Plumbing::Pipes:
      return "input and output through pipes";
  }
  return "";
}

namespace {

// A process that writes `bytes` into a pipe (over and over when endless)
// and ends; returns the read end. It may die of SIGPIPE when the program
// stops reading early, which is fine.
int feed_through_pipe(const std::string& bytes, const RunOptions& options, pid_t& feeder) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  feeder = ::fork();
  if (feeder < 0) throw std::runtime_error("fork failed");
  if (feeder == 0) {
    ::close(fds[0]);
    // The delay runs in the feeder, so the caller goes on to start the program meanwhile.
    if (options.feed_delay_ms > 0) ::usleep(static_cast<useconds_t>(options.feed_delay_ms) * 1000);
    // An empty input ends after one pass even when endless, because there would be nothing to
    // write and the loop would spin.
    do {
      const char* data = bytes.data();
      std::size_t left = bytes.size();
      while (left > 0) {
        if (options.trickle) ::usleep(200);
        const ssize_t written = ::write(fds[1], data, options.trickle ? 1 : left);
        // _exit skips the atexit handlers and stdio buffers this fork copied from the test.
        if (written <= 0) ::_exit(0);
        data += written;
        left -= static_cast<std::size_t>(written);
      }
    } while (options.endless && !bytes.empty());
    ::_exit(0);
  }
  ::close(fds[1]);
  return fds[0];
}

// A normal exit keeps its code; death by signal becomes 128 plus the signal number, so SIGKILL (9)
// gives 137.
int exit_status(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return exit_status(status);
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 0; -1 (no limit) without one.
int left_ms(const Clock::time_point* deadline) {
  if (deadline == nullptr) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

// The exit status of `pid`, which is killed if it is still running at the
// deadline.
int wait_until(pid_t pid, const Clock::time_point* deadline, bool& timed_out) {
  if (deadline == nullptr) return wait_status(pid);
  for (;;) {
    int status = 0;
    // The child is checked before the clock, so one that has already ended is not reported as
    // timed out.
    if (::waitpid(pid, &status, WNOHANG) == pid) return exit_status(status);
    if (left_ms(deadline) == 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      // Even a killed child must be reaped, or it would stay behind as a zombie.
      return wait_status(pid);
    }
    ::usleep(2000);
  }
}

// A pipe whose buffer is already full; returns how many bytes fill it.
std::size_t full_pipe(int fds[2]) {
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const int flags = ::fcntl(fds[1], F_GETFL);
  ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  const std::string block(4096, '.');
  // The write end is non-blocking here so that the write failing on a full buffer ends the loop
  // instead of hanging it. A 65536-byte buffer takes 16 blocks. The old flags are put back
  // afterwards because the program inherits this same description.
  for (ssize_t put; (put = ::write(fds[1], block.data(), block.size())) > 0;) {
    filled += static_cast<std::size_t>(put);
  }
  ::fcntl(fds[1], F_SETFL, flags);
  return filled;
}

std::string read_all(int fd) {
  std::string all;
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    all.append(block, static_cast<std::size_t>(got));
  }
  return all;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

RunResult run_gravlin(const std::vector<std::string>& args, const std::string& input,
                      const RunOptions& options) {
  const TempFile in(options.stdin_pipe ? "" : input);
  const TempFile out("");
  const TempFile err("");
  const std::string& in_path = options.stdin_path.empty() ? in.path() : options.stdin_path;
  const std::string& out_path = options.stdout_path.empty() ? out.path() : options.stdout_path;

  std::vector<char*> argv;
  // argv[0] is a bare name chosen from the path: any program path containing "gravlin-probe" gets
  // that name, and the rest run as "gravlin".
  std::string name = options.program != nullptr &&
                             std::string(options.program).find("gravlin-probe") != std::string::npos
                         ? "gravlin-probe"
                         : "gravlin";
  argv.push_back(name.data());
  // execv wants mutable pointers, so they point into these copies, which must not be resized after
  // this.
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t feeder = -1;
  // The feeder is forked before the output and error pipes exist, so it holds no copy of their
  // write ends that could delay end of file.
  int in_pipe = options.stdin_pipe ? feed_through_pipe(input, options, feeder) : -1;
  if (options.stdin_terminal) {
    in_pipe = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (in_pipe < 0 || ::grantpt(in_pipe) != 0 || ::unlockpt(in_pipe) != 0) {
      throw std::runtime_error("no terminal to be had");
    }
  }
  int out_pipe[2] = {-1, -1};
  if (options.stdout_pipe && ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  int err_pipe[2] = {-1, -1};
  const std::size_t err_filler = options.stderr_full_ms > 0 ? full_pipe(err_pipe) : 0;
  // The descriptions the program gets: the test's own ends stay blocking.
  if (options.nonblocking && in_pipe >= 0) set_nonblocking(in_pipe);
  if (options.nonblocking && out_pipe[1] >= 0) set_nonblocking(out_pipe[1]);
  if (options.nonblocking && err_pipe[1] >= 0) set_nonblocking(err_pipe[1]);
  // The clock starts before the fork, so the read and stderr delays below count against the
  // timeout.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  const Clock::time_point* until = options.timeout_ms > 0 ? &deadline : nullptr;

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in_fd = options.stdin_terminal ? ::open(::ptsname(in_pipe), O_RDONLY | O_NOCTTY)
                      : in_pipe >= 0
                          ? in_pipe
                          : ::open(in_path.c_str(), options.stdin_write_only ? O_WRONLY : O_RDONLY);
    const int out_fd =
        out_pipe[1] >= 0 ? out_pipe[1] : ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int err_fd =
        err_pipe[1] >= 0 ? err_pipe[1] : ::open(err.path().c_str(), O_WRONLY | O_TRUNC);
    // Setup failures in the child surface as exit codes: 126 when a stream cannot be opened, 125
    // when privileges cannot be dropped, 127 when execv fails.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(in_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // With a terminal, in_pipe is the master side and in_fd the slave, so both need closing; with
    // a pipe they are the same descriptor, closed just below.
    if (in_pipe >= 0 && in_pipe != in_fd) ::close(in_pipe);
    ::close(in_fd);
    ::close(out_fd);
    ::close(err_fd);
    for (const std::string& entry : options.env) ::putenv(const_cast<char*>(entry.c_str()));
    // If the program kept a read end of its own pipe, it would never notice that the test had
    // stopped reading.
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    if (err_pipe[0] >= 0) ::close(err_pipe[0]);
    if (options.close_stdout) ::close(STDOUT_FILENO);
    if (options.address_space > 0) {
      const rlimit limit{options.address_space, options.address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // The group goes first, since after setuid the process may no longer change it. When not run
    // as root, the step is skipped and the user stays as it is.
    if (options.as_nobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(125);
    }
    ::execv(options.program != nullptr ? options.program : gravlin_path(), argv.data());
    ::_exit(127);
  }
  RunResult result;
  if (err_pipe[0] >= 0) {
    ::close(err_pipe[1]);
    ::usleep(static_cast<useconds_t>(options.stderr_full_ms) * 1000);
    // read_all returns once the write ends are closed; the filler came first in the pipe, so
    // cutting err_filler bytes leaves just what the program wrote.
    result.err = read_all(err_pipe[0]).substr(err_filler);
    ::close(err_pipe[0]);
  }
  if (out_pipe[0] >= 0) {
    ::close(out_pipe[1]);
    if (options.read_delay_ms > 0) ::usleep(static_cast<useconds_t>(options.read_delay_ms) * 1000);
    char block[65536];
    pollfd output{out_pipe[0], POLLIN, 0};
    // poll returns 0 once the deadline passes with nothing to read. When the program closes its
    // output, poll wakes up and read returns 0.
    while (::poll(&output, 1, left_ms(until)) != 0) {
      const ssize_t got = ::read(out_pipe[0], block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      result.out.append(block, static_cast<std::size_t>(got));
    }
    ::close(out_pipe[0]);
  }
  // Waiting comes after draining, because a program blocked on a full output pipe would not exit.
  result.status = wait_until(pid, until, result.timed_out);
  // The terminal is held until the program has ended, so that it never
  // reads an end of input that nobody typed.
  if (in_pipe >= 0) ::close(in_pipe);
  // in_pipe had to be closed first: with no reader left, even an endless feeder fails its next
  // write and ends.
  if (feeder > 0) wait_status(feeder);
  // When the caller named its own stdout file, result.out stays empty and the caller reads that
  // file.
  if (out_pipe[0] < 0 && options.stdout_path.empty()) result.out = read_file(out.path());
  if (err_pipe[0] < 0) result.err = read_file(err.path());
  return result;
}

LiveRun::LiveRun(const std::vector<std::string>& args, const std::string& stdin_path)
    : err_path_(temp_path()) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> copies(args);
  copies.insert(copies.begin(), "gravlin");
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in_fd = ::open(stdin_path.c_str(), O_RDONLY);
    const int err_fd = ::open(err_path_.c_str(), O_WRONLY | O_TRUNC);
    if (in_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(in_fd, STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::close(fds[0]);
    ::execv(gravlin_path(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  out_ = fds[0];
}

// The output is closed before waiting, so a program stuck writing to a full pipe gets a failed
// write instead of blocking this destructor.
LiveRun::~LiveRun() {
  close_output();
  wait();
  ::unlink(err_path_.c_str());
}

// Does a single successful read, so fewer than n bytes may come back. An empty string means end of
// output, a read error or an output already closed.
std::string LiveRun::read_some(std::size_t n) {
  std::string bytes(n, '\0');
  ssize_t got = -1;
  while (out_ >= 0 && (got = ::read(out_, bytes.data(), n)) < 0 && errno == EINTR) {
  }
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

std::string LiveRun::read_rest() {
  std::string all;
  for (std::string more; !(more = read_some(65536)).empty();) all += more;
  return all;
}

// Once the child is reaped its pid may belong to another process, so no signal is sent after
// wait() has stored a status.
void LiveRun::signal(int number) {
  if (pid_ > 0 && status_ < 0) ::kill(pid_, number);
}

// Setting out_ to -1 makes a second call harmless and turns later reads into empty results.
void LiveRun::close_output() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

// A child can be reaped only once, so the status is kept and later calls return it; a negative
// status_ marks a child not yet waited for.
int LiveRun::wait() {
  if (status_ < 0 && pid_ > 0) status_ = wait_status(pid_);
  return status_;
}

// Called before the program ends, this returns what it has written so far.
std::string LiveRun::err() const { return read_file(err_path_); }
