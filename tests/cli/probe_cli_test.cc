// End-to-end: gravlin-probe on files made of a synthetic picture, checked on
// standard output, standard error and exit status; its command lines run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/probe/synthetic_raw.h"

using namespace std::string_literals;

namespace {

RunResult run_probe(const std::vector<std::string>& args, const std::string& input = "",
                    RunOptions options = {}) {
  options.program = probe_path();
  return run_gravlin(args, input, options);
}

// 200 x 120 one-byte samples behind a 512-byte header of zeros, each row
// followed by 3 bytes of noise.
std::string sample_raw() {
  RawSpec spec;
  spec.width = 200;
  spec.height = 120;
  spec.header = std::string(512, '\0');
  spec.padding = 3;
  spec.noisy_padding = true;
  return make_raw(spec);
}

const char* kReason =
    "rows repeat every 203 bytes; 8-bit samples; 512-byte header; 3 bytes of padding a row";

TEST(ProbeCli, PrintsReadyCommandLinesBestFirst) {
  const TempFile file(sample_raw());
  const RunResult result = run_probe({"-top", "1", file.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::regex line("gravlin -headerskip 512 -rowskip 3 200 120 " + file.path() +
                        "  # (0\\.[5-9][0-9]|1\\.00): " + kReason + "\n");
  EXPECT_TRUE(std::regex_match(result.out, line)) << result.out;

  const RunResult three = run_probe({file.path()});
  EXPECT_EQ(three.status, 0);
  EXPECT_EQ(std::count(three.out.begin(), three.out.end(), '\n'), 3);
  EXPECT_EQ(three.out.rfind("gravlin -headerskip 512 -rowskip 3 200 120 ", 0), 0U);
}

// The first line, run by the shell, converts the file as its true layout does.
TEST(ProbeCli, FirstLineConvertsWithGravlin) {
  const TempFile file(sample_raw());
  const TempFile out("");
  std::string directory = gravlin_path();
  directory.erase(directory.rfind('/'));
  const std::string command = "PATH='" + directory + "':\"$PATH\"; eval \"$('" + probe_path() +
                              "' -top 1 '" + file.path() + "')\" > '" + out.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const RunResult truth =
      run_gravlin({"-headerskip", "512", "-rowskip", "3", "200", "120", file.path()}, "");
  ASSERT_EQ(truth.status, 0);
  EXPECT_EQ(read_file(out.path()), truth.out);
}

TEST(ProbeCli, JsonHasTheFileTheSizeAndTheCandidates) {
  const std::string raw = sample_raw();
  const TempFile file(raw);
  const RunResult result = run_probe({"-json", "-top", "2", file.path()});
  EXPECT_EQ(result.status, 0);
  const std::string start = "{\"file\": \"" + file.path() +
                            "\", \"size\": " + std::to_string(raw.size()) +
                            ", \"candidates\": [{\"width\": 200, \"height\": 120, \"bpp\": 1, "
                            "\"littleendian\": false, \"headerskip\": 512, \"rowskip\": 3, "
                            "\"trailing\": 0, \"confidence\": ";
  EXPECT_EQ(result.out.substr(0, start.size()), start);
  const std::regex two_candidates(
      "\\{\"file\": .*\"candidates\": \\[\\{\"width\": [^{}]*\\}, \\{\"width\": [^{}]*\\}\\]\\}\n");
  EXPECT_TRUE(std::regex_match(result.out, two_candidates)) << result.out;
}

// A pipe is read to its end for its size; its command lines name no file.
TEST(ProbeCli, StandardInputThroughAPipe) {
  RunOptions piped;
  piped.stdin_pipe = true;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-top", "1"}, std::vector<std::string>{"-top", "1", "-"}}) {
    const RunResult result = run_probe(args, sample_raw(), piped);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("gravlin -headerskip 512 -rowskip 3 200 120  # ", 0), 0U)
        << result.out;
  }
}

TEST(ProbeCli, PreviewIsAContactSheetOfTheCandidates) {
  const TempFile file(sample_raw());
  const TempFile sheet("");
  const RunResult three = run_probe({"-preview", sheet.path(), file.path()});
  EXPECT_EQ(three.status, 0);
  const std::string header = "P5\n784 256\n255\n";  // three tiles of 256, two gaps of 8
  const std::string image = read_file(sheet.path());
  EXPECT_EQ(image.substr(0, header.size()), header);
  EXPECT_EQ(image.size(), header.size() + 784 * 256);
  // The best candidate's tile starts with the picture's first row, scaled.
  EXPECT_EQ(static_cast<unsigned char>(image[header.size()]),
            static_cast<unsigned char>(std::lround(picture(0, 0) * 255.0)));

  EXPECT_EQ(run_probe({"-top", "1", "-preview", sheet.path(), file.path()}).status, 0);
  EXPECT_EQ(read_file(sheet.path()).substr(0, 15), "P5\n256 256\n255\n");
}

// An input that never ends is read no further than 1 GiB for its length,
// then refused; a terminal, which nobody types a raw image into, at once.
// Each within a time limit, past which the test kills the probe.
TEST(ProbeCli, InputThatNeverEndsEndsTheRun) {
  const std::string unending =
      " did not end within its first 1 GiB, the most that is read to learn its length (and so "
      "the height)\n";
  RunOptions limited;
  limited.timeout_ms = 30000;
  const RunResult zeros = run_probe({"/dev/zero"}, "", limited);
  EXPECT_FALSE(zeros.timed_out);
  EXPECT_EQ(zeros.err, "gravlin-probe: '/dev/zero'" + unending);
  EXPECT_EQ(zeros.out, "");
  EXPECT_EQ(zeros.status, 1);

  RunOptions endless = limited;
  endless.stdin_pipe = true;
  endless.endless = true;
  const RunResult piped = run_probe({}, sample_raw(), endless);
  EXPECT_FALSE(piped.timed_out);
  EXPECT_EQ(piped.err, "gravlin-probe: standard input" + unending);
  EXPECT_EQ(piped.status, 1);

  RunOptions terminal = limited;
  terminal.stdin_terminal = true;
  const RunResult typed = run_probe({"-top", "1"}, "", terminal);
  EXPECT_FALSE(typed.timed_out);
  EXPECT_EQ(typed.err,
            "gravlin-probe: standard input is a terminal: give the raw bytes as a file or through "
            "a pipe\n");
  EXPECT_EQ(typed.status, 1);
}

// The preview never overwrites the input, however it is named.
TEST(ProbeCli, PreviewThatIsTheInputIsRefused) {
  const std::string raw = sample_raw();
  const TempFile file(raw);
  const std::string link = file.path() + ".link";
  ASSERT_EQ(::symlink(file.path().c_str(), link.c_str()), 0);
  RunOptions from_stdin;
  from_stdin.stdin_path = file.path();
  const struct {
    std::vector<std::string> args;
    RunOptions options;
    std::string named;
  } cases[] = {
      {{"-preview", file.path(), file.path()}, {}, file.path()},
      {{"-preview", link, file.path()}, {}, link},
      {{"-preview", file.path()}, from_stdin, file.path()},
  };
  for (const auto& c : cases) {
    const RunResult result = run_probe(c.args, "", c.options);
    EXPECT_EQ(result.err,
              "gravlin-probe: cannot write the preview to '" + c.named + "': that is the input\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(read_file(file.path()) == raw) << c.named;
  }
  ::unlink(link.c_str());
}

// A fact that the bytes do not bear out leaves no confident candidate, and
// each one names it; a true fact changes nothing.
TEST(ProbeCli, FactTheBytesContradictLowersTheConfidence) {
  const TempFile file(sample_raw());
  const struct {
    std::vector<std::string> facts;
    std::string named;
  } cases[] = {
      {{"-width", "201"}, "-width 201"},
      {{"-rowskip", "0"}, "-rowskip 0"},
      {{"-headerskip", "500"}, "-headerskip 500"},
      {{"-width", "201", "-headerskip", "500"}, "-width 201 -headerskip 500"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.facts;
    args.insert(args.end(), {"-top", "2", file.path()});
    const RunResult result = run_probe(args);
    EXPECT_EQ(result.status, 0) << c.named;
    const std::regex doubted(".*  # 0\\.[0-4][0-9]: [^\n]*; the bytes do not bear out " + c.named +
                             "\n");
    const std::string first = result.out.substr(0, result.out.find('\n') + 1);
    EXPECT_TRUE(std::regex_match(first, doubted)) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
  }
  const RunResult borne_out =
      run_probe({"-width", "200", "-rowskip", "3", "-top", "1", file.path()});
  EXPECT_EQ(borne_out.out, "gravlin -headerskip 512 -rowskip 3 200 120 " + file.path() +
                               "  # 1.00: " + kReason + "\n");
}

TEST(ProbeCli, NoiseHasNoLayout) {
  std::string noise(100000, '\0');
  unsigned state = 7;
  for (char& b : noise) b = static_cast<char>((state = state * 1664525U + 1013904223U) >> 24);
  const TempFile file(noise);
  const RunResult result = run_probe({file.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "gravlin-probe: no raster layout found in '" + file.path() +
                            "': no lag shows row structure\n");
}

TEST(ProbeCli, CommandLineRefusals) {
  const std::string hint =
      "gravlin-probe: Try 'gravlin-probe -help' for the options and their forms.\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-bogus"}, "gravlin-probe: Unrecognized option '-bogus'\n" + hint},
      {{"-top"}, "gravlin-probe: Option -top needs a value\n" + hint},
      // One rule for -top, whatever the value outside it.
      {{"-top", "0"},
       "gravlin-probe: -top must be a whole number from 1 to 4294967295.  You specified 0.\n"},
      {{"-top", "-1"},
       "gravlin-probe: -top must be a whole number from 1 to 4294967295.  You specified -1.\n"},
      {{"-top=4294967296"},
       "gravlin-probe: -top must be a whole number from 1 to 4294967295.  You specified "
       "4294967296.\n"},
      {{"-top", "2x"},
       "gravlin-probe: -top must be a whole number from 1 to 4294967295.  You specified 2x.\n"},
      {{"-bpp", "3"}, "gravlin-probe: Bytes per sample (-bpp) must be 1 or 2.  You specified 3.\n"},
      {{"-littleendian", "-bigendian"},
       "gravlin-probe: You cannot specify both -littleendian and -bigendian.\n"},
      {{"-bpp", "1", "-littleendian"},
       "gravlin-probe: A byte order (-littleendian, -bigendian) needs two bytes per sample.\n"},
      {{"-width", "0"}, "gravlin-probe: Width (-width) must be a positive number.\n"},
      {{"-width", "2147483648"}, "gravlin-probe: Width (-width) must be at most 2147483647.\n"},
      {{"-height", "2147483648"}, "gravlin-probe: Height (-height) must be at most 2147483647.\n"},
      // The largest allowed are taken, and the search has the last word.
      {{"-width", "2147483647"},
       "gravlin-probe: no raster layout found in standard input: too short to show rows\n"},
      {{"-height", "2147483647"},
       "gravlin-probe: no raster layout found in standard input: too short to show rows\n"},
      {{"a", "b"}, "gravlin-probe: Program takes zero or one argument.  You specified 2\n"},
      {{"/nonexistent/x.raw"},
       "gravlin-probe: cannot open '/nonexistent/x.raw': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = run_probe(c.args);
    EXPECT_EQ(result.err, c.err) << c.args.front();
    EXPECT_EQ(result.out, "") << c.args.front();
    EXPECT_EQ(result.status, 1) << c.args.front();
  }
  const RunResult help = run_probe({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: gravlin-probe", 0), 0U);
  EXPECT_EQ(run_probe({"-version"}).out.rfind("gravlin-probe ", 0), 0U);
}

}  // namespace
