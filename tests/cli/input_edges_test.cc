// End-to-end: inputs that lie about their size, shrink during the run, never
// end, fail to read or are shared with the next command, and what the output
// may and may not do after the run. Whatever the input, every mode gives what
// the same bytes give through a pipe, and a failure leaves whole rows only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/cli_case.h"
#include "tests/cli/run_program.h"

using namespace std::string_literals;

namespace {

// Files whose reported size is not what they hold: under /sys a size of 4096
// for a few bytes, under /proc a size of 0 for more.
std::vector<std::string> files_that_lie() {
  std::vector<std::string> found;
  for (const char* path :
       {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/mm/transparent_hugepage/defrag",
        "/sys/power/state", "/proc/version"}) {
    struct stat info {};
    const std::string bytes = read_file(path);
    if (::stat(path, &info) == 0 && !bytes.empty() &&
        static_cast<std::size_t>(info.st_size) != bytes.size()) {
      found.push_back(path);
    }
  }
  return found;
}

TEST(InputEdges, FileThatLiesAboutItsSizeConvertsAsThroughAPipe) {
  const std::vector<std::string> files = files_that_lie();
  if (files.empty()) GTEST_SKIP() << "no file here reports a size other than what it holds";
  RunOptions through_pipe;
  through_pipe.stdin_pipe = true;
  for (const std::string& path : files) {
    const std::string bytes = read_file(path);
    const std::size_t n = bytes.size();
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
    const std::string header = std::to_string(n - side * side);
    const std::string s = std::to_string(side);
    const std::vector<std::vector<std::string>> cases = {
        {"-quiet", "-headerskip", header},         // square, sized from the bytes there
        {"-quiet", "-bt", "-headerskip", header},  // the same, bottom row first
        {"-bt", "-headerskip", header, s, s},      // rows read from the end
        {"-bt", "1", std::to_string(n + 1)},       // one sample short
        {"1", std::to_string(n + 1)},
        {"-rowskip", "2", "1", std::to_string(n / 3 + 1)},  // the last padding is missing
    };
    for (const std::vector<std::string>& args : cases) {
      std::vector<std::string> named = args;
      named.push_back(path);
      const RunResult from_file = run_gravlin(named, "");
      const RunResult from_pipe = run_gravlin(args, bytes, through_pipe);
      SCOPED_TRACE(path + " " + args.back());
      EXPECT_EQ(from_file.out, from_pipe.out);
      EXPECT_EQ(from_file.err, from_pipe.err);
      EXPECT_EQ(from_file.status, from_pipe.status);
    }
    // And the bytes there are what the image holds.
    const RunResult square = run_gravlin({"-quiet", "-headerskip", header, path}, "");
    EXPECT_EQ(square.out, "P5\n" + s + " " + s + "\n255\n" + bytes.substr(n - side * side));
    EXPECT_EQ(square.status, 0);
    const RunResult padded =
        run_gravlin({"-rowskip", "2", "1", std::to_string(n / 3 + 1), path}, "");
    EXPECT_EQ(padded.status, 1) << path;
  }
}

// A file cut short while it is being converted, in every mode: the run is
// held up on a full output pipe while the file is cut to its first 512 rows,
// which are then written, and no part of a later row.
TEST(InputEdges, FileCutShortDuringTheRunLeavesWholeRows) {
  const std::size_t side = 2048;
  const std::string raw = distinct_bytes(side * side);
  const std::string header = "P5\n2048 2048\n255\n";
  std::string reversed;
  for (std::size_t row = side; row-- > 0;) reversed += raw.substr(row * side, side);
  struct Mode {
    std::vector<std::string> args;
    bool bottom_first;
    bool streamed;
  };
  const std::vector<Mode> modes = {
      {{"2048", "2048"}, false, true},
      {{"-bottomfirst", "2048", "2048"}, true, false},
      {{"-quiet"}, false, false},
      {{"-quiet", "-bt"}, true, false},
  };
  for (const Mode& mode : modes) {
    const TempFile file(raw);
    std::vector<std::string> args = mode.args;
    args.push_back(file.path());
    SCOPED_TRACE(args.front());
    LiveRun run(args, "/dev/null");
    std::string out = run.read_some(4096);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(::truncate(file.path().c_str(), 512 * side), 0);
    out += run.read_rest();
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(run.err(), mode.streamed ? "gravlin: EOF / read error at Row 512 Column 0\n"
                                       : "gravlin: '" + file.path() +
                                             "' became shorter while it was being read\n");
    EXPECT_EQ(out, header + (mode.bottom_first ? reversed : raw).substr(0, 512 * side));
  }
}

// A signal that the program did not cause is not taken for a short file.
TEST(InputEdges, BusErrorFromOutsideIsADeathBySignal) {
  if (std::getenv("GRAVLIN_SANITIZED") != nullptr) {
    GTEST_SKIP() << "the sanitizers handle SIGBUS themselves";
  }
  const TempFile file(distinct_bytes(2048 * 2048));
  LiveRun run({"-quiet", "-bottomfirst", file.path()}, "/dev/null");
  ASSERT_FALSE(run.read_some(4096).empty());
  run.signal(SIGBUS);
  run.read_rest();
  EXPECT_EQ(run.wait(), 128 + SIGBUS);
}

TEST(InputEdges, EndlessInputEndsOnceTheImageIsRead) {
  EXPECT_EQ(run_gravlin({"-bottomfirst", "2", "2", "/dev/zero"}, "").out,
            "P5\n2 2\n255\n" + std::string(4, '\0'));
  RunOptions endless;
  endless.stdin_path = "/dev/zero";
  const RunResult from_stdin = run_gravlin({"-bt", "-bpp", "2", "3", "1"}, "", endless);
  EXPECT_EQ(from_stdin.out, "P5\n3 1\n65535\n" + std::string(6, '\0'));
  EXPECT_EQ(from_stdin.status, 0);
}

// With the size deduced the whole input is needed: an endless one runs out
// of memory, which ends the run with a message.
TEST(InputEdges, EndlessInputWithoutDimensionsRunsOutOfMemoryCleanly) {
  if (std::getenv("GRAVLIN_SANITIZED") != nullptr) {
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
  }
  RunOptions endless;
  endless.stdin_path = "/dev/zero";
  endless.address_space = 1ULL << 30;
  const RunResult result = run_gravlin({}, "", endless);
  EXPECT_EQ(result.err.rfind("gravlin: out of memory reading standard input (", 0), 0U)
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

// Consecutive runs split one stream in every mode, from a file (a shared
// offset) and from a pipe: with dimensions given a run takes its image and no
// more; with the size deduced it takes the rest.
TEST(InputEdges, EveryModeLeavesASharedInputAfterItsImage) {
  struct Split {
    std::string first;
    std::string second;
    std::string a;
    std::string b;
    std::string b_err;
  };
  const std::string g = "'"s + gravlin_path() + "'";
  const std::vector<Split> splits = {
      {"-bottomfirst 4 4", "2 2", "P5\n4 4\n255\nMNOPIJKLEFGHABCD", "P5\n2 2\n255\nwxyz", ""},
      {"-bt -headerskip 2 2 2", "-quiet -bt -headerskip 8", "P5\n2 2\n255\nEFCD",
       "P5\n3 3\n255\nabcxyzOPw", ""},
      // The square of two-byte samples takes the odd byte after it too.
      {"-quiet -bpp 2 -headerskip 4", "1 1", "P5\n3 3\n65535\nEFGHIJKLMNOPwxyzab", "P5\n1 1\n255\n",
       "gravlin: EOF / read error at Row 0 Column 0\n"},
  };
  const TempFile input(
      "ABCDEFGHIJKLMNOPwxyz"
      "abc");
  const TempFile a("");
  const TempFile b("");
  const TempFile err("");
  for (const Split& split : splits) {
    const std::string runs = "{ " + g + " " + split.first + " > " + a.path() + "; " + g + " " +
                             split.second + " > " + b.path() + " 2> " + err.path() + "; }";
    for (const std::string& command :
         {runs + " < " + input.path(), "cat " + input.path() + " | " + runs}) {
      SCOPED_TRACE(command);
      std::system(command.c_str());
      EXPECT_EQ(read_file(a.path()), split.a);
      EXPECT_EQ(read_file(b.path()), split.b);
      EXPECT_EQ(read_file(err.path()), split.b_err);
    }
  }
}

// A descriptor that earlier commands left at the end of a huge sparse file
// holds no bytes for the run: the short-input message, not a failed
// allocation of the file's size.
TEST(InputEdges, SharedFileAlreadyAtItsEndHoldsNothing) {
  const TempFile sparse("");
  ASSERT_EQ(::truncate(sparse.path().c_str(), 64LL << 30), 0);
  const TempFile out("");
  const TempFile err("");
  const std::string g = "'"s + gravlin_path() + "'";
  const auto after_seek_to_end = [&](const std::string& args) {
    const std::string command = "{ perl -e 'sysseek(STDIN, 0, 2) or exit 1' && " + g + " " + args +
                                " > " + out.path() + " 2> " + err.path() + "; } < " + sparse.path();
    return WEXITSTATUS(std::system(command.c_str()));
  };
  EXPECT_EQ(after_seek_to_end("-bt 2 2"), 1);
  EXPECT_EQ(read_file(err.path()), "gravlin: EOF / read error at Row 0 Column 0\n");
  EXPECT_EQ(read_file(out.path()), "");
  EXPECT_EQ(after_seek_to_end(""), 0);
  EXPECT_EQ(read_file(err.path()), "gravlin: Image size: 0 cols, 0 rows\n");
  EXPECT_EQ(read_file(out.path()), "P5\n0 0\n255\n");
}

// What the program writes is its own: bytes changed in the input after the
// run has ended never reach its reader.
TEST(InputEdges, OutputDoesNotChangeAfterTheRun) {
  const std::string raw = distinct_bytes(128 * 256);
  for (const char* mode : {"", "-bottomfirst"}) {
    const TempFile file(raw);
    std::vector<std::string> args = {"128", "256", file.path()};
    if (*mode != '\0') args.insert(args.begin(), mode);
    LiveRun run(args, "/dev/null");
    ASSERT_EQ(run.wait(), 0);  // the whole image fits in the pipe, unread
    const int fd = ::open(file.path().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string other = distinct_bytes(raw.size(), 2);
    ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    ::close(fd);
    const std::string out = run.read_rest();
    std::string image;
    for (std::size_t row = 0; row < 256; ++row) {
      image += raw.substr((*mode != '\0' ? 255 - row : row) * 128, 128);
    }
    EXPECT_EQ(out, "P5\n128 256\n255\n" + image) << mode;
  }
}

// The size of a pipe that gravlin writes into, after a run with `args`; the
// pipe is first set to `initial` bytes.
int pipe_size_after(const std::vector<std::string>& args, int initial) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  if (::fcntl(fds[1], F_SETPIPE_SZ, initial) < 0) return -1;
  std::vector<std::string> copies(args);
  copies.insert(copies.begin(), "gravlin");
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/zero", O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(gravlin_path(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // Read as it comes, so that a large image does not fill the pipe; the
  // pipe's size outlasts its writer.
  char block[65536];
  while (::read(fds[0], block, sizeof block) > 0) {
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const int size = ::fcntl(fds[0], F_GETPIPE_SZ);
  ::close(fds[0]);
  return size;
}

// The caller's pipe is enlarged only for an image of more than 1 MiB, only
// to 256 KiB, and never shrunk: batches of small images leave their user's
// allowance of pipe memory alone.
TEST(InputEdges, OutputPipeIsEnlargedOnlyForALargeImage) {
  EXPECT_EQ(pipe_size_after({"-bpp", "3", "1", "1"}, 65536), 65536);
  EXPECT_EQ(pipe_size_after({"-help"}, 65536), 65536);
  EXPECT_EQ(pipe_size_after({"1", "1"}, 65536), 65536);
  EXPECT_EQ(pipe_size_after({"640", "480"}, 65536), 65536);
  // 1 MiB and its header: little is left once the first MiB is out.
  EXPECT_EQ(pipe_size_after({"1024", "1024"}, 65536), 65536);
  EXPECT_EQ(pipe_size_after({"1024", "1280"}, 65536), 262144);
  EXPECT_EQ(pipe_size_after({"-bpp", "2", "2048", "2048"}, 65536), 262144);
  EXPECT_EQ(pipe_size_after({"2048", "2048"}, 1048576), 1048576);
  EXPECT_EQ(pipe_size_after({"2048", "2048"}, 4096), 262144);
}

// A read that fails says why, at the place where it failed.
TEST(InputEdges, ReadErrorsKeepTheirReason) {
  RunOptions unreadable;
  unreadable.stdin_write_only = true;
  const std::vector<Case> cases = {
      {"Rows",
       {"2", "2"},
       "",
       "P5\n2 2\n255\n",
       "gravlin: EOF / read error at Row 0 Column 0: Bad file descriptor\n",
       1},
      {"Header",
       {"-headerskip", "3", "2", "2"},
       "",
       kNoOutput,
       "gravlin: EOF / read error reading Byte 0 in the header: Bad file descriptor\n",
       1},
      {"BottomFirst",
       {"-bt", "2", "2"},
       "",
       kNoOutput,
       "gravlin: error reading standard input: Bad file descriptor\n",
       1},
      {"Square",
       {},
       "",
       kNoOutput,
       "gravlin: error reading standard input: Bad file descriptor\n",
       1},
  };
  for (const Case& c : cases) {
    const RunResult result = run_gravlin(c.args, c.input, unreadable);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
  }
}

}  // namespace
