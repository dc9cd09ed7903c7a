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
      {{"-top", "0"}, "gravlin-probe: -top must be at least 1.\n"},
      {{"-bpp", "3"}, "gravlin-probe: Bytes per sample (-bpp) must be 1 or 2.  You specified 3.\n"},
      {{"-littleendian", "-bigendian"},
       "gravlin-probe: You cannot specify both -littleendian and -bigendian.\n"},
      {{"-bpp", "1", "-littleendian"},
       "gravlin-probe: A byte order (-littleendian, -bigendian) needs two bytes per sample.\n"},
      {{"-width", "0"}, "gravlin-probe: Width (-width) must be a positive number.\n"},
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

std::string fits_file(int bitpix, int width, int height, int slices) {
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
  header += "END" + std::string(77, ' ');
  header.resize(2880, ' ');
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
    std::string command;  // a regular expression, the file's name left out
    std::string reason;
  } cases[] = {
      {"FITS", fits_file(16, 40, 30, 2), "gravlin -bpp 2 -headerskip 2880 (-signed )?40 60",
       "1.00: FITS: 16-bit signed samples, big-endian; 2880-byte header; 2 slices of 40 x 30"},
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
      const std::string line = line_with(result.out, c.reason);
      ASSERT_NE(line, "") << result.out;
      EXPECT_EQ(line.substr(line.size() - c.reason.size()), c.reason);
      EXPECT_TRUE(std::regex_search(line, std::regex("^" + c.command + " " + file.path() + " ")))
          << line;
      // Its candidate is the first.
      EXPECT_EQ(result.out.find(c.reason), result.out.find("# ") + 2) << result.out;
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

}  // namespace
