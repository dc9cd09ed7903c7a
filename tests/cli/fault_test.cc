// End-to-end faults: readers that go away, inputs that cannot be read, that
// vanish, trickle in, never end or are absurdly long, and rows that cannot be
// allocated. Whatever happens, no crash and no success for a failed run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/cli_case.h"
#include "tests/cli/run_program.h"

using namespace std::string_literals;

namespace {

// The conventional end by SIGPIPE, or a reported write failure; never 0.
TEST(Faults, ReaderThatGoesAwayIsNoSuccess) {
  const TempFile file(distinct_bytes(16 << 20));
  for (const std::string& input : {std::string("/dev/zero"), file.path()}) {
    LiveRun run({"4096", "4096", input}, "/dev/null");
    EXPECT_FALSE(run.read_some(100).empty());
    run.close_output();
    const int status = run.wait();
    EXPECT_TRUE(status == 128 + SIGPIPE || status == 1) << input << ": " << status;
  }
}

TEST(Faults, UnreadableInputIsRefusedWithItsName) {
  const TempFile file("abcd");
  ASSERT_EQ(::chmod(file.path().c_str(), 0), 0);
  RunOptions options;
  options.as_nobody = true;  // root reads any file
  const RunResult result = run_gravlin({"2", "2", file.path()}, "", options);
  if (result.status == 127 && ::geteuid() == 0) {
    GTEST_SKIP() << "user nobody cannot reach the build";
  }
  EXPECT_EQ(result.err, "gravlin: cannot open '" + file.path() + "': Permission denied\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

// A file removed while it is read still holds its bytes for the run.
TEST(Faults, InputRemovedWhileConvertingConvertsWhole) {
  const std::string raw = distinct_bytes(4 << 20);
  for (const char* mode : {"", "-bottomfirst"}) {
    const TempFile file(raw);
    std::vector<std::string> args = {"2048", "2048", file.path()};
    if (*mode != '\0') args.insert(args.begin(), mode);
    LiveRun run(args, "/dev/null");
    std::string out = run.read_some(4096);
    ASSERT_EQ(::unlink(file.path().c_str()), 0);
    out += run.read_rest();
    EXPECT_EQ(run.wait(), 0) << mode;
    const std::string header = "P5\n2048 2048\n255\n";
    EXPECT_EQ(out.size(), header.size() + raw.size()) << mode;
    EXPECT_EQ(out.substr(0, header.size()), header) << mode;
    if (*mode == '\0') {
      EXPECT_EQ(out.substr(header.size()), raw);
    }
  }
}

// Bytes arriving one at a time give the same image as a file: reads that
// come back short are carried on, through padding and two-byte samples.
TEST(Faults, InputTricklingThroughAPipeConvertsTheSame) {
  const std::string raw = distinct_bytes(20 * 2 * 13 + 7);
  RunOptions trickle;
  trickle.stdin_pipe = true;
  trickle.trickle = true;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-bpp", "2", "-rowskip", "0.5", "20", "13"},
        std::vector<std::string>{"-bpp", "2", "-bottomfirst", "20", "13"},
        std::vector<std::string>{"-quiet", "-headerskip", "15", "-bpp", "2"}}) {
    const RunResult trickled = run_gravlin(args, raw, trickle);
    const RunResult from_file = run_gravlin(args, raw);
    EXPECT_EQ(trickled.status, 0);
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(trickled.out, from_file.out);
  }
  EXPECT_EQ(run_gravlin({"-bpp", "2", "-rowskip", "0.5", "20", "13"}, raw, trickle).out.size(),
            "P5\n20 13\n65535\n"s.size() + 20 * 2 * 13);
}

TEST(Faults, EndlessInputEndsAfterTheLastRow) {
  RunOptions options;
  options.stdin_path = "/dev/zero";
  const RunResult from_stdin = run_gravlin({"-rowskip", "0.3", "100", "100"}, "", options);
  EXPECT_EQ(from_stdin.status, 0);
  EXPECT_EQ(from_stdin.out, "P5\n100 100\n255\n" + std::string(10000, '\0'));
  const RunResult named = run_gravlin({"-bpp", "2", "3", "2", "/dev/zero"}, "");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "P5\n3 2\n65535\n" + std::string(12, '\0'));
}

TEST(Faults, RowThatCannotBeAllocatedIsReported) {
  if (std::getenv("GRAVLIN_SANITIZED") != nullptr) {
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
  }
  RunOptions options;
  options.address_space = 1ULL << 30;
  const RunResult result = run_gravlin({"-bpp", "2", "2000000000", "1"}, "ab", options);
  EXPECT_EQ(result.err, "gravlin: out of memory allocating a row of 4000000000 bytes\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

// Arguments far longer than any sensible one: one clear line, status 1.
TEST(Faults, VeryLongArgumentsAreRefusedOnOneLine) {
  const std::string long_name(100000, 'x');
  const std::string digits(100000, '9');
  const std::vector<std::vector<std::string>> cases = {
      {"-" + long_name, "2", "2"},
      {"--" + long_name + "=1"},
      {"-headerskip", digits, "2", "2"},
      {digits, "2"},
      {"2", "2", long_name},
  };
  for (const std::vector<std::string>& args : cases) {
    const RunResult result = run_gravlin(args, "abcd");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The message, and for options not understood a line pointing at -help.
    const std::string first = result.err.substr(0, result.err.find('\n') + 1);
    EXPECT_TRUE(result.err == first || result.err == first + kHint) << result.err.size();
    EXPECT_EQ(first.rfind("gravlin: ", 0), 0U);
  }
  // Control characters in outside text cannot break the line either.
  EXPECT_EQ(run_gravlin({"-he\nad\x1b[2J", "2", "2"}, "").err,
            "gravlin: Unrecognized option '-he\\x0aad\\x1b[2J'\n" + kHint);
  EXPECT_EQ(run_gravlin({"2", "2", long_name}, "").err,
            "gravlin: cannot open '" + long_name + "': File name too long\n");
}

}  // namespace
