// Runs the built gravlin with given arguments and standard-input bytes, its
// streams held in files so that large outputs cannot deadlock.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;         // the exit status, or 128 + N for a death by signal N
  bool timed_out = false;  // killed at the end of RunOptions::timeout_ms
};

struct RunOptions {
  const char* program = nullptr;  // when set, run this program instead of gravlin
  std::string stdin_path;         // when set, standard input is this file instead of the bytes
  std::string stdout_path;        // when set, standard output goes here (e.g. /dev/full)
  bool close_stdout = false;      // start the program with standard output closed
  bool stdin_pipe = false;        // the bytes arrive through a pipe instead of a file
  bool trickle = false;           // with stdin_pipe: one byte per write, with pauses
  bool endless = false;           // with stdin_pipe: the bytes again and again, never an end
  int feed_delay_ms = 0;          // with stdin_pipe: a pause before the first byte
  bool stdout_pipe = false;       // standard output is a pipe, read by the test
  int read_delay_ms = 0;          // with stdout_pipe: a pause before the test starts reading
  bool nonblocking = false;       // the pipes' ends the program holds are O_NONBLOCK
  int stderr_full_ms = 0;         // when set, standard error is a pipe left full this long
  bool stdin_terminal = false;    // standard input is a terminal that nobody types into
  int timeout_ms = 0;             // when set, the program is killed (SIGKILL) after this long
  std::vector<std::string> env;   // NAME=value entries added to the program's environment
  bool stdin_write_only = false;  // standard input is open for writing only: reads fail
  bool as_nobody = false;         // when run as root, run the program as user nobody
  unsigned long long address_space = 0;  // when set, the program's address-space limit
};

// The ways the end-to-end cases are run: input and output as files, output
// into a pipe, and both through pipes. Between them they take every path
// from input to output (a file read in place or streamed, a pipe read).
enum class Plumbing { Files, OutputPipe, Pipes };
RunOptions plumbing_options(Plumbing plumbing);
const char* plumbing_name(Plumbing plumbing);

// The paths of the built programs.
const char* gravlin_path();
const char* probe_path();

RunResult run_gravlin(const std::vector<std::string>& args, const std::string& input,
                      const RunOptions& options = {});

// A run whose standard output is a pipe that the test reads at its own pace;
// standard error goes to a file.
class LiveRun {
 public:
  LiveRun(const std::vector<std::string>& args, const std::string& stdin_path);
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;
  // Up to n bytes of output: at least one, unless the output has ended.
  std::string read_some(std::size_t n);
  std::string read_rest();
  // The reader goes away.
  void close_output();
  // Sends the program a signal.
  void signal(int number);
  // The exit status, or 128 + N for a death by signal N.
  int wait();
  std::string err() const;

 private:
  int pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string err_path_;
};

// A file holding `bytes` in the test's temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

// n input bytes that differ from their neighbours, so misplaced bytes show;
// another seed gives other bytes.
std::string distinct_bytes(std::size_t n, unsigned seed = 1);

// The programs built with tests/shim/syscall_shim.cc, whose failures
// GRAVLIN_SHIM (in RunOptions::env) chooses.
const char* shimmed_gravlin_path();
const char* shimmed_probe_path();
