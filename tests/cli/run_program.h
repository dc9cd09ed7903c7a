// Runs the built gravlin with given arguments and standard-input bytes, its
// streams held in files so that large outputs cannot deadlock.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + N for a death by signal N
};

struct RunOptions {
  std::string stdin_path;    // when set, standard input is this file instead of the bytes
  std::string stdout_path;   // when set, standard output goes here (e.g. /dev/full)
  bool close_stdout = false;  // start the program with standard output closed
};

// The path of the built program.
const char* gravlin_path();

RunResult run_gravlin(const std::vector<std::string>& args, const std::string& input,
                      const RunOptions& options = {});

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
