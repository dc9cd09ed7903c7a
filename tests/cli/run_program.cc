#include "tests/cli/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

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

TempFile::TempFile(const std::string& bytes) : path_(temp_path()) { write_file(path_, bytes); }

TempFile::~TempFile() { ::unlink(path_.c_str()); }

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

RunResult run_gravlin(const std::vector<std::string>& args, const std::string& input,
                      const RunOptions& options) {
  const TempFile in(input);
  const TempFile out("");
  const TempFile err("");
  const std::string& in_path = options.stdin_path.empty() ? in.path() : options.stdin_path;
  const std::string& out_path = options.stdout_path.empty() ? out.path() : options.stdout_path;

  std::vector<char*> argv;
  std::string name = "gravlin";
  argv.push_back(name.data());
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in_fd = ::open(in_path.c_str(), O_RDONLY);
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int err_fd = ::open(err.path().c_str(), O_WRONLY | O_TRUNC);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(in_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    ::close(in_fd);
    ::close(out_fd);
    ::close(err_fd);
    if (options.close_stdout) ::close(STDOUT_FILENO);
    ::execv(gravlin_path(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = options.stdout_path.empty() ? read_file(out.path()) : "";
  result.err = read_file(err.path());
  return result;
}
