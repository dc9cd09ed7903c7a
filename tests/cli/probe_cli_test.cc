// End-to-end: gravlin-probe on files made of a synthetic picture, checked on
// standard output, standard error and exit status; its command lines run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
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

// A candidate as printed: its reason line, then its command.
struct Printed {
  std::string comment;
  std::string command;
};

// The candidates of the probe's output, for names without a newline.
std::vector<Printed> printed_candidates(const std::string& out) {
  std::vector<Printed> printed;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = out.substr(at, end - at);
    if (line.rfind("# ", 0) == 0) {
      printed.push_back({line, ""});
    } else if (!printed.empty()) {
      printed.back().command += line;
    }
    at = end + 1;
  }
  return printed;
}

struct CommandSize {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bpp = 1;
  std::string maxval = "255";
};

// What a command asks gravlin for: the two numbers after its options, the
// bytes a sample of the output and its maxval.
CommandSize command_size(const std::string& command) {
  std::istringstream words(command.substr(command.rfind("gravlin ")));
  std::string word;
  words >> word;
  CommandSize size;
  bool maxval_given = false;
  while (words >> word && word[0] == '-') {
    std::string value;
    if (word == "-bpp" || word == "-maxval" || word == "-headerskip" || word == "-rowskip")
      words >> value;
    if (word == "-bpp" && value == "2") size.bpp = 2;
    if (word == "-maxval") {
      size.maxval = value;
      maxval_given = true;
    }
  }
  size.width = static_cast<unsigned>(std::stoul(word));
  words >> word;
  size.height = static_cast<unsigned>(std::stoul(word));
  if (!maxval_given && size.bpp == 2) size.maxval = "65535";
  if (std::stoul(size.maxval) < 256) size.bpp = 1;
  return size;
}

// A script run by `shell` with the built gravlin first on its path; the
// arguments are $1 and on.
RunResult run_shell(const char* shell, const std::string& script,
                    const std::vector<std::string>& args = {}, const std::string& input = "") {
  std::string directory = gravlin_path();
  directory.erase(directory.rfind('/'));
  std::vector<std::string> all = {"-c", "PATH='" + directory + "':\"$PATH\"; " + script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.program = shell;
  return run_gravlin(all, input, options);
}

void write_named(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

std::string hex_digits(unsigned char byte) {
  static const char kHex[] = "0123456789abcdef";
  return {kHex[byte >> 4], kHex[byte & 15]};
}

const char* kReason =
    "rows repeat every 203 bytes; 8-bit samples; 512-byte header; 3 bytes of padding a row";

TEST(ProbeCli, PrintsReasonLinesAndReadyCommandLinesBestFirst) {
  const TempFile file(sample_raw());
  const RunResult result = run_probe({"-top", "1", file.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::regex lines("# (0\\.[5-9][0-9]|1\\.00): " + std::string(kReason) +
                         "\ngravlin -headerskip 512 -rowskip 3 200 120 " + file.path() + "\n");
  EXPECT_TRUE(std::regex_match(result.out, lines)) << result.out;

  const RunResult three = run_probe({file.path()});
  EXPECT_EQ(three.status, 0);
  const std::vector<Printed> printed = printed_candidates(three.out);
  ASSERT_EQ(printed.size(), 3U) << three.out;
  EXPECT_EQ(printed[0].command, "gravlin -headerskip 512 -rowskip 3 200 120 " + file.path());
}

// The first candidate, run by the shell, converts the file as its true
// layout does; an option added to it reaches gravlin; its last line alone is
// the command.
TEST(ProbeCli, FirstCandidateConvertsAndTakesAnAddedOption) {
  const TempFile file(sample_raw());
  const std::vector<std::string> truth_args = {"-headerskip", "512", "-rowskip", "3",
                                               "200",         "120", file.path()};
  const RunResult truth = run_gravlin(truth_args, "");
  ASSERT_EQ(truth.status, 0);
  const std::string probe = "'" + std::string(probe_path()) + "' -top 1 '" + file.path() + "'";
  const RunResult first = run_shell("/bin/sh", "eval \"$(" + probe + ")\"");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(first.out == truth.out);
  const RunResult last_line = run_shell("/bin/sh", "eval \"$(" + probe + " | tail -n 1)\"");
  EXPECT_TRUE(last_line.out == truth.out);

  std::vector<std::string> with_maxval = truth_args;
  with_maxval.insert(with_maxval.begin(), {"-maxval", "200"});
  const RunResult added = run_shell("/bin/sh", "eval \"$(" + probe + ") -maxval 200\"");
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_TRUE(added.out == run_gravlin(with_maxval, "").out);
}

// Every candidate of every file, run by the shell, exits 0 and writes the
// image it describes: its width and height, every sample.
TEST(ProbeCli, EveryCandidateConverts) {
  RawSpec twelve;
  twelve.width = 160;
  twelve.height = 100;
  twelve.bpp = 2;
  twelve.littleendian = true;
  twelve.bits = 12;
  twelve.header = std::string(1024, '\0');
  RawSpec sixteen;
  sixteen.width = 128;
  sixteen.height = 96;
  sixteen.bpp = 2;
  sixteen.bits = 16;
  RawSpec cut;
  cut.width = 200;
  cut.height = 120;
  cut.padding = 4;
  cut.last_padding_omitted = true;
  RawSpec ten_cut;
  ten_cut.width = 100;
  ten_cut.height = 80;
  ten_cut.bpp = 2;
  ten_cut.bits = 10;
  ten_cut.padding = 6;
  ten_cut.noisy_padding = true;
  ten_cut.last_padding_omitted = true;
  const struct {
    const char* name;
    std::string raw;
    std::string first_command;  // the best candidate's, before the file
    std::string first_maxval;
    std::size_t fed;  // the padding the best candidate feeds
  } cases[] = {
      {"8-bit, header, noisy padding", sample_raw(), "gravlin -headerskip 512 -rowskip 3 200 120",
       "255", 0},
      {"12-bit, low byte first", make_raw(twelve),
       "gravlin -bpp 2 -littleendian -headerskip 1024 -maxval 4095 160 100", "4095", 0},
      {"16-bit", make_raw(sixteen), "gravlin -bpp 2 128 96", "65535", 0},
      {"8-bit, last padding missing", make_raw(cut),
       "{ cat -- FILE && head -c 4 /dev/zero; } | gravlin -rowskip 4 200 120", "255", 4},
      {"10-bit, last noisy padding missing", make_raw(ten_cut),
       "{ cat -- FILE && head -c 6 /dev/zero; } | gravlin -bpp 2 -rowskip 6 -maxval 1023 100 80",
       "1023", 6},
  };
  for (const auto& c : cases) {
    const TempFile file(c.raw);
    const RunResult result = run_probe({file.path()});
    ASSERT_EQ(result.status, 0) << c.name << result.err;
    const std::vector<Printed> printed = printed_candidates(result.out);
    ASSERT_FALSE(printed.empty()) << c.name;
    std::string first = c.first_command;
    if (first.find("FILE") != std::string::npos) {
      first.replace(first.find("FILE"), 4, file.path());
    } else {
      first += " " + file.path();
    }
    EXPECT_EQ(printed[0].command, first) << c.name;
    for (std::size_t i = 0; i < printed.size(); ++i) {
      const std::string& command = printed[i].command;
      const RunResult run = run_shell("/bin/sh", "eval \"$1\"", {command});
      EXPECT_EQ(run.status, 0) << c.name << ": " << command << ": " << run.err;
      const CommandSize size = command_size(command);
      const std::string header = "P5\n" + std::to_string(size.width) + " " +
                                 std::to_string(size.height) + "\n" +
                                 (i == 0 ? c.first_maxval : size.maxval) + "\n";
      EXPECT_EQ(run.out.substr(0, header.size()), header) << c.name << ": " << command;
      EXPECT_EQ(run.out.size(), header.size() + std::uint64_t{size.width} * size.height * size.bpp)
          << c.name << ": " << command;
    }
    // The fed padding is zeros: the rest is the file's own bytes.
    if (c.fed > 0) {
      const RunResult run = run_shell("/bin/sh", "eval \"$1\"", {printed[0].command});
      const TempFile whole(c.raw + std::string(c.fed, '\0'));
      std::string direct = printed[0].command.substr(printed[0].command.find("| ") + 2);
      const RunResult truth = run_shell("/bin/sh", direct + " \"$1\"", {whole.path()});
      EXPECT_TRUE(run.out == truth.out) << c.name;
    }
  }
}

// A known height that needs more rows than the input holds is claimed by
// no candidate.
TEST(ProbeCli, KnownHeightThatDoesNotFit) {
  RawSpec spec;
  spec.width = 300;
  spec.height = 200;
  const TempFile file(make_raw(spec));
  const RunResult result = run_probe({"-height", "201", file.path()});
  for (const Printed& p : printed_candidates(result.out)) {
    EXPECT_EQ(command_size(p.command).height, 201U) << p.command;
    EXPECT_EQ(run_shell("/bin/sh", "eval \"$1\"", {p.command}).status, 0) << p.command;
    EXPECT_EQ(p.command.find(" 300 201"), std::string::npos) << p.command;
  }
  if (result.status != 0) {
    EXPECT_EQ(result.err, "gravlin-probe: no raster layout found in '" + file.path() +
                              "': no stride found leaves room for 201 rows (-height)\n");
  }
  const RunResult fits = run_probe({"-height", "200", "-top", "1", file.path()});
  EXPECT_EQ(printed_candidates(fits.out).at(0).command, "gravlin 300 200 " + file.path());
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
  // And, last in each candidate, the facts a file format may state.
  EXPECT_NE(result.out.find("\"reason\": \"" + std::string(kReason) +
                            "\", \"format\": null, \"bits\": 8, \"signed\": false, "
                            "\"slices\": 1, \"bottomfirst\": false}"),
            std::string::npos)
      << result.out;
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
    const std::vector<Printed> printed = printed_candidates(result.out);
    ASSERT_EQ(printed.size(), 1U) << result.out;
    EXPECT_EQ(printed[0].command, "gravlin -headerskip 512 -rowskip 3 200 120");
  }
  // A command that feeds missing padding reads its own standard input too,
  // given the same bytes again.
  RawSpec cut;
  cut.width = 200;
  cut.height = 120;
  cut.padding = 4;
  cut.last_padding_omitted = true;
  const std::string raw = make_raw(cut);
  const RunResult result = run_probe({"-top", "1"}, raw, piped);
  const std::vector<Printed> printed = printed_candidates(result.out);
  ASSERT_EQ(printed.size(), 1U) << result.out;
  EXPECT_EQ(printed[0].command, "{ cat && head -c 4 /dev/zero; } | gravlin -rowskip 4 200 120");
  const RunResult run = run_shell("/bin/sh", "eval \"$1\"", {printed[0].command}, raw);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.size(), std::string("P5\n200 120\n255\n").size() + 200 * 120);
}

// A folder in the test's temporary folder, removed with what it holds.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/gravlin-names-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string hex_of(const std::string& bytes) {
  std::string hex;
  for (const char c : bytes) hex += hex_digits(static_cast<unsigned char>(c));
  return hex;
}

// Names that a shell would expand, split or take for an option when bare,
// and bytes that are not text.
const std::vector<std::string> kAwkwardNames = {
    "~",
    "~x",
    "*",
    "?",
    "[ab]",
    "=x.raw",
    "a b",
    "it's",
    "say \"hi\"",
    "two\nlines",
    "-x",
    "$(false)",
    "back\\slash",
    "a\x1f"
    "b",
    "\x80\xff",
    "caf\xc3\xa9",
};

// Each awkward name's first candidate, eval'ed by bash, dash and zsh where
// installed, converts the file; also when it feeds the last row's padding.
TEST(ProbeCli, CommandsOfAwkwardNamesEvalInEveryShell) {
  RawSpec cut;
  cut.width = 200;
  cut.height = 120;
  cut.padding = 4;
  cut.last_padding_omitted = true;
  const std::string raws[] = {sample_raw(), make_raw(cut)};
  const TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const TempFile out("");
  int shells = 0;
  for (const char* shell : {"/bin/bash", "/bin/dash", "/bin/zsh"}) {
    if (::access(shell, X_OK) != 0) continue;
    ++shells;
    for (const std::string& raw : raws) {
      const TempFile original(raw);
      const RunResult truth =
          run_shell("/bin/sh", "eval \"$(\"$1\" -top 1 \"$2\")\"", {probe_path(), original.path()});
      ASSERT_EQ(truth.status, 0) << truth.err;
      for (const std::string& name : kAwkwardNames) {
        write_named(dir.path() + "/" + name, raw);
        const RunResult run =
            run_shell(shell, "cd \"$3\" && eval \"$(\"$2\" -top 1 -- \"$1\")\" > \"$4\"",
                      {name, probe_path(), dir.path(), out.path()});
        EXPECT_EQ(run.status, 0) << shell << " " << name << ": " << run.err;
        EXPECT_TRUE(read_file(out.path()) == truth.out) << shell << " " << name;
        std::filesystem::remove(dir.path() + "/" + name);
      }
    }
  }
  if (shells < 3) std::cerr << "only " << shells << " of bash, dash and zsh are installed\n";
}

// The JSON is valid for every name, checked by a strict parser, and the
// name's bytes can be told from it.
TEST(ProbeCli, JsonIsValidForAnyName) {
#ifndef SYSTEM_PYTHON
  GTEST_SKIP() << "no python3";
#else
  const TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string raw = sample_raw();
  for (const std::string& name : kAwkwardNames) {
    const std::string path = dir.path() + "/" + name;
    write_named(path, raw);
    const RunResult result = run_probe({"-json", path});
    EXPECT_EQ(result.status, 0) << name;
    const TempFile json(result.out);
    RunOptions python;
    python.program = SYSTEM_PYTHON;
    const RunResult check = run_gravlin({STRICT_JSON, json.path(), hex_of(path)}, "", python);
    EXPECT_EQ(check.status, 0) << name << ": " << check.out << check.err;
    std::filesystem::remove(path);
  }
#endif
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
    const std::regex doubted("# 0\\.[0-4][0-9]: [^\n]*; the bytes do not bear out " + c.named +
                             "\n");
    const std::string first = result.out.substr(0, result.out.find('\n') + 1);
    EXPECT_TRUE(std::regex_match(first, doubted)) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 4) << result.out;
  }
  const RunResult borne_out =
      run_probe({"-width", "200", "-rowskip", "3", "-top", "1", file.path()});
  EXPECT_EQ(borne_out.out, std::string("# 1.00: ") + kReason +
                               "\ngravlin -headerskip 512 -rowskip 3 200 120 " + file.path() +
                               "\n");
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
      {{"-bpp", "3"}, "gravlin-probe: Bytes per pixel (-bpp) must be 1 or 2.  You specified 3.\n"},
      {{"-littleendian", "-bigendian"},
       "gravlin-probe: You cannot specify both -littleendian and -bigendian.\n"},
      {{"-bpp", "1", "-littleendian"},
       "gravlin-probe: A byte order (-littleendian, -bigendian) needs two bytes per sample.\n"},
      {{"-width", "0"}, "gravlin-probe: Width (-width) must be a positive number.\n"},
      // The largest values are values like any other, not "not given".
      {{"-width", "4294967295"}, "gravlin-probe: Width (-width) must be at most 2147483647.\n"},
      {{"-height=4294967295"}, "gravlin-probe: Height (-height) must be at most 2147483647.\n"},
      {{"-bpp", "4294967295"},
       "gravlin-probe: Bytes per pixel (-bpp) must be 1 or 2.  You specified 4294967295.\n"},
      {{"-h", "1"},
       "gravlin-probe: Option -h is ambiguous: it could be -height, -headerskip\n" + hint},
      {{"-he", "1"},
       "gravlin-probe: Option -he is ambiguous: it could be -height, -headerskip\n" + hint},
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
      // A control character in a name does not reach the terminal.
      {{"/nonexistent/a\x1f"
        "b\x1b[2J"},
       "gravlin-probe: cannot open '/nonexistent/a\\x1fb\\x1b[2J': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = run_probe(c.args);
    EXPECT_EQ(result.err, c.err) << c.args.front();
    EXPECT_EQ(result.out, "") << c.args.front();
    EXPECT_EQ(result.status, 1) << c.args.front();
  }
  for (const char* option : {"--help", "-hel"}) {
    const RunResult help = run_probe({option});
    EXPECT_EQ(help.status, 0) << option;
    EXPECT_EQ(help.out.rfind("Usage: gravlin-probe", 0), 0U) << option;
  }
  EXPECT_EQ(run_probe({"-version"}).out.rfind("gravlin-probe ", 0), 0U);
  EXPECT_EQ(run_probe({"-v"}).out.rfind("gravlin-probe ", 0), 0U);
}

// Files that state their layout, written here: FITS, BMP, TIFF and PGM.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }

std::string picture_samples(int width, int height, int bpp, bool littleendian) {
  RawSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bpp = bpp;
  spec.bits = 8 * bpp;
  spec.littleendian = littleendian;
  return make_raw(spec);
}

// A FITS file of a picture; `comments` blank cards lengthen its header.
std::string fits_file(int bitpix, int width, int height, int slices, std::size_t comments = 0) {
  std::string header;
  auto card = [&header](const std::string& keyword, const std::string& value) {
    std::string c = keyword + std::string(8 - keyword.size(), ' ') + "= " +
                    std::string(20 - value.size(), ' ') + value;
    header += c + std::string(80 - c.size(), ' ');
  };
  card("SIMPLE", "T");
  card("BITPIX", std::to_string(bitpix));
  card("NAXIS", "3");
  card("NAXIS1", std::to_string(width));
  card("NAXIS2", std::to_string(height));
  card("NAXIS3", std::to_string(slices));
  card("BZERO", "32768");
  header += std::string(80 * comments, ' ');
  header += "END" + std::string(77, ' ');
  header.resize((header.size() + 2879) / 2880 * 2880, ' ');
  std::string data;
  for (int s = 0; s < slices; ++s) data += picture_samples(width, height, 2, false);
  // BZERO 32768: unsigned values stored less 32768, as two's complement.
  for (std::size_t i = 0; i < data.size(); i += 2) data[i] = static_cast<char>(data[i] ^ 0x80);
  data.resize((data.size() + 2879) / 2880 * 2880, '\0');
  return header + data;
}

// The line of the candidate whose reason holds `reason`, or empty.
std::string line_with(const std::string& out, const std::string& reason) {
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    if (line.find(reason) != std::string::npos) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

TEST(ProbeCli, FormatsThatStateTheirLayoutComeFirstAtFullConfidence) {
  // BMP: 30 samples a row padded to 32, bottom row first, behind a gray palette.
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(i), char(i), '\0'};
  std::string bmp_rows;
  const std::string pixels = picture_samples(30, 40, 1, false);
  for (int y = 39; y >= 0; --y)
    bmp_rows += pixels.substr(static_cast<std::size_t>(y) * 30, 30) + "\0\0"s;
  const std::string bmp = "BM"s + le32(1078 + 32 * 40) + le32(0) + le32(1078) + le32(40) +
                          le32(30) + le32(40) + le16(1) + le16(8) + le32(0) + le32(32 * 40) +
                          le32(0) + le32(0) + le32(0) + le32(0) + palette + bmp_rows;
  // TIFF: 1200 x 1000 16-bit little-endian samples, the directory after
  // them, past the first megabyte.
  const std::string tiff_data = picture_samples(1200, 1000, 2, true);
  const unsigned directory = 8 + static_cast<unsigned>(tiff_data.size());
  std::string tiff = "II*\0"s + le32(directory) + tiff_data + le16(7);
  for (const auto& [tag, value] : std::vector<std::pair<unsigned, unsigned>>{
           {256, 1200}, {257, 1000}, {258, 16}, {259, 1}, {262, 1}, {273, 8}, {279, 2400000}}) {
    tiff += le16(tag) + le16(4) + le32(1) + le32(value);
  }
  tiff += le32(0);
  const struct {
    const char* name;
    std::string bytes;
    std::string command;  // the file's name left out
    std::string reason;   // how the reason starts
  } cases[] = {
      {"FITS", fits_file(16, 40, 30, 2), "gravlin -bpp 2 -headerskip 2880 -signed 40 60",
       "1.00: FITS: 16-bit signed samples, big-endian; 2880-byte header; 2 slices of 40 x 30"},
      // Rows with padding and bottom first: the command reads them top first.
      {"BMP", bmp, "gravlin -headerskip 1078 -rowskip 2 30 40",
       "1.00: BMP: 8-bit samples; 1078-byte header; rows bottom first; 2 bytes of padding a row"},
      {"TIFF", tiff, "gravlin -bpp 2 -littleendian -headerskip 8 1200 1000",
       "1.00: TIFF: 16-bit samples, little-endian; 8-byte header; 90 bytes after the image"},
      {"PGM", "P5\n# a comment\n30 40\n255\n"s + pixels, "gravlin -headerskip 25 30 40",
       "1.00: PGM: 8-bit samples; 25-byte header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile file(c.bytes);
    for (const char* top : {"1", "3"}) {
      const RunResult result = run_probe({"-top", top, file.path()});
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      // The first candidate: its reason, then its command.
      const std::size_t first_end = result.out.find('\n');
      ASSERT_NE(first_end, std::string::npos) << result.out;
      EXPECT_EQ(result.out.substr(0, first_end).rfind("# " + c.reason, 0), 0U) << result.out;
      const std::size_t second_end = result.out.find('\n', first_end + 1);
      EXPECT_EQ(result.out.substr(first_end + 1, second_end - first_end - 1),
                c.command + " " + file.path());
      // A stated layout that checks out stands alone.
      EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2);
    }
  }
  // Through a pipe longer than the probe's first bytes, the directory is in
  // the last bytes kept.
  std::string long_tiff =
      "II*\0"s + le32(8 + 4200 * 4100) + picture_samples(4200, 4100, 1, false) + le16(7);
  for (const auto& [tag, value] : std::vector<std::pair<unsigned, unsigned>>{
           {256, 4200}, {257, 4100}, {258, 8}, {259, 1}, {262, 1}, {273, 8}, {279, 4200 * 4100}}) {
    long_tiff += le16(tag) + le16(4) + le32(1) + le32(value);
  }
  long_tiff += le32(0);
  RunOptions piped;
  piped.stdin_pipe = true;
  const RunResult result = run_probe({"-top", "1"}, long_tiff, piped);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(
      line_with(result.out, "1.00: TIFF: 8-bit samples; 8-byte header; 90 bytes after the image"),
      "")
      << result.out;
}

// A header longer than the first bytes a file is read for at once.
TEST(ProbeCli, FormatHeaderPastTheFirstMegabyte) {
  const TempFile file(fits_file(16, 40, 30, 1, 36 * 400));  // 401 blocks of header
  const RunResult result = run_probe({file.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "# 1.00: FITS: 16-bit signed samples, big-endian; 1154880-byte header\n"
            "gravlin -bpp 2 -headerskip 1154880 -signed 40 30 " +
                file.path() + "\n");
}

// Samples gravlin does not convert are refused with what they are; a header
// that states more than the file holds is not believed.
TEST(ProbeCli, FormatsRefusedOrNotBelieved) {
  const TempFile floats(fits_file(-32, 40, 30, 1));
  const RunResult refused = run_probe({floats.path()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "gravlin-probe: '" + floats.path() +
                             "' is a FITS image of 32-bit floating-point samples, which gravlin "
                             "does not convert\n");
  const RunResult piped = run_probe({}, read_file(floats.path()));
  EXPECT_EQ(piped.err,
            "gravlin-probe: standard input is a FITS image of 32-bit floating-point "
            "samples, which gravlin does not convert\n");
  EXPECT_EQ(piped.status, 1);

  const TempFile lying("P5\n200 500\n255\n"s + sample_raw().substr(512));
  const RunResult doubted = run_probe({"-top", "1", lying.path()});
  EXPECT_EQ(doubted.status, 0);
  EXPECT_NE(line_with(doubted.out,
                      "; PGM header not believed: a header that states 200 x 500 8-bit samples, "
                      "more than the file holds"),
            "")
      << doubted.out;
  EXPECT_EQ(doubted.out.find("PGM:"), std::string::npos) << doubted.out;
}

// An ANALYZE 7.5 image: F.img, and its layout in F.hdr beside it, which the
// probe reads when given F.img.
TEST(ProbeCli, HeaderFileBesideTheImage) {
  char pattern[] = "/tmp/gravlin-analyze-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The size field 348 at 0, extents at 32, regular at 38, dim[] at 40,
  // datatype (2: unsigned bytes) at 70, bitpix at 72; little-endian.
  std::string hdr(348, '\0');
  hdr.replace(0, 4, le32(348));
  hdr.replace(32, 4, le32(16384));
  hdr[38] = 'r';
  hdr.replace(40, 8, le16(3) + le16(64) + le16(48) + le16(1));
  hdr.replace(70, 4, le16(2) + le16(8));
  const std::string img = dir + "/scan.img";
  const std::string header = dir + "/scan.hdr";
  {
    std::ofstream(img, std::ios::binary) << picture_samples(64, 48, 1, false);
    std::ofstream(header, std::ios::binary) << hdr;
  }
  const RunResult result = run_probe({"-top", "1", img});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("# 1.00: ANALYZE 7.5: 8-bit samples", 0), 0U) << result.out;
  EXPECT_NE(result.out.find("\ngravlin 64 48 " + img + "\n"), std::string::npos) << result.out;
  // Without the header beside it, the same bytes are a raw file.
  ::unlink(header.c_str());
  EXPECT_EQ(run_probe({"-top", "1", img}).out.find("ANALYZE"), std::string::npos);
  ::unlink(img.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
