// End-to-end: square images without dimensions and bottom-first rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/cli/cli_case.h"
#include "tests/cli/run_program.h"

using namespace std::string_literals;

namespace {

// This is 65536 bytes, or 256 * 256 one-byte samples; the 131072 bytes of k128k make the same
// square at two bytes a sample. One byte added to this string gives 65537 samples, and one sample
// taken off k128k gives 65535; neither count is a perfect square.
const std::string k64k = distinct_bytes(65536);
const std::string k128k = distinct_bytes(131072);

// A case lists its name, arguments, input, expected output, expected messages and exit status.
// Rows and columns in messages count from 0: ten bytes for a 4 by 3 image fill two rows and two
// columns, hence Row 2 Column 2. Bottom-first input that is too short must leave no output,
// whereas a sample that is too large is found after writing has begun: row 1 (7) goes out first,
// then 0x012c, which is 300, ends the run. That input needs the s suffix, since a plain literal
// would stop at its zero byte.
INSTANTIATE_TEST_SUITE_P(WholeInput, Cli, testing::Values(
  Case{"SquareFromLength", {}, k64k, "P5\n256 256\n255\n" + k64k,
       "gravlin: Image size: 256 cols, 256 rows\n", 0},
  Case{"SquareFromNamedInput", {"-"}, "abcd", "P5\n2 2\n255\nabcd",
       "gravlin: Image size: 2 cols, 2 rows\n", 0},
  Case{"QuietSilencesTheSize", {"-quiet"}, "abcd", "P5\n2 2\n255\nabcd", "", 0},
  Case{"NotSquare", {}, k64k + "x", kNoOutput,
       "gravlin: You must specify the dimensions of the image unless it is a quadratic image.  "
       "This one is not quadratic: The number of pixels in the input is 65537, which is not a "
       "perfect square.\n", 1},
  Case{"HeaderSkippedBeforeSquare", {"-headerskip", "1"}, "H" + k64k, "P5\n256 256\n255\n" + k64k,
       "gravlin: Image size: 256 cols, 256 rows\n", 0},
  Case{"TwoByteSquare", {"-bpp", "2"}, k128k, "P5\n256 256\n65535\n" + k128k,
       "gravlin: Image size: 256 cols, 256 rows\n", 0},
  Case{"TwoByteOddByteIgnored", {"-bpp", "2"}, k128k + "z", "P5\n256 256\n65535\n" + k128k,
       "gravlin: Image size: 256 cols, 256 rows\n", 0},
  Case{"TwoByteNotSquare", {"-bpp", "2"}, k128k.substr(0, 131070), kNoOutput,
       "gravlin: You must specify the dimensions of the image unless it is a quadratic image.  "
       "This one is not quadratic: The number of pixels in the input is 65535, which is not a "
       "perfect square.\n", 1},
  Case{"HeaderLongerThanInput", {"-headerskip", "20"}, "0123456789", kNoOutput,
       "gravlin: You must specify the dimensions of the image unless it is a quadratic image.  "
       "This one is not quadratic: The number of pixels in the input is -10, which is not a "
       "perfect square.\n", 1},
  Case{"EmptyInput", {}, "", "P5\n0 0\n255\n", "gravlin: Image size: 0 cols, 0 rows\n", 0},
  Case{"LittleEndianSquare", {"-bpp", "2", "-littleendian"}, "\x34\x12",
       "P5\n1 1\n65535\n\x12\x34", "gravlin: Image size: 1 cols, 1 rows\n", 0},
  Case{"BottomFirst", {"-bottomfirst", "3", "2"}, "\x01\x02\x03\x04\x05\x06",
       "P5\n3 2\n255\n\x04\x05\x06\x01\x02\x03", "", 0},
  Case{"BottomFirstAfterHeader", {"-bottomfirst", "-headerskip", "2", "2", "2"},
       "\x09\x09\x01\x02\x03\x04", "P5\n2 2\n255\n\x03\x04\x01\x02", "", 0},
  Case{"BottomFirstLittleEndian", {"-bottomfirst", "-bpp", "2", "-littleendian", "1", "1"},
       "\x34\x12", "P5\n1 1\n65535\n\x12\x34", "", 0},
  Case{"BottomFirstTwoBytePairs", {"-tb", "-bpp", "2", "1", "2"}, "\x01\x80\x80\x01",
       "P5\n1 2\n65535\n\x80\x01\x01\x80", "", 0},
  Case{"BottomFirstSquare", {"-bt"}, "abcd", "P5\n2 2\n255\ncdab",
       "gravlin: Image size: 2 cols, 2 rows\n", 0},
  Case{"BottomFirstExtraBytesIgnored", {"-topbottom", "1", "2"}, "abXYZ", "P5\n1 2\n255\nba",
       "", 0},
  Case{"BottomFirstZeroRowskip", {"-bottomfirst", "-rowskip", "0", "1", "2"}, "ab",
       "P5\n1 2\n255\nba", "", 0},
  Case{"BottomFirstShortWritesNothing", {"-bottomfirst", "4", "3"}, "abcdefghij", kNoOutput,
       "gravlin: EOF / read error at Row 2 Column 2\n", 1},
  Case{"BottomFirstHalfSample", {"-bottomfirst", "-bpp", "2", "2", "1"}, "\x01\x02\x03",
       kNoOutput, "gravlin: EOF / read error at Row 0 Column 1\n", 1},
  Case{"BottomFirstHeaderCutShort", {"-bottomfirst", "-headerskip", "10", "2", "2"}, "123456",
       kNoOutput, "gravlin: EOF / read error reading Byte 6 in the header\n", 1},
  Case{"BottomFirstSampleTooLarge", {"-bt", "-bpp", "2", "-maxval", "255", "1", "2"},
       "\x01\x2c\x00\x07"s, "P5\n1 2\n255\n\x07",
       "gravlin: Sample value 300 at Row 1 Column 0 does not fit in the output's one-byte samples "
       "(maxval 255)\n", 1}
));

// Keeps the first `header` bytes and appends the rows from last to first, with the bytes inside a
// row in their old order: abc, def becomes def, abc. The bytes after the header must be a whole
// number of rows and row_bytes must be above zero, or the steps down from the end would not land
// on `header`.
std::string reverse_rows(const std::string& image, std::size_t header, std::size_t row_bytes) {
  std::string mirrored = image.substr(0, header);
  for (std::size_t at = image.size(); at > header; at -= row_bytes) {
    mirrored += image.substr(at - row_bytes, row_bytes);
  }
  return mirrored;
}

// For random small images in every layout: bottom-first is the vertical
// mirror of top-first, and reading the whole input gives the same image as
// streaming it.
TEST(WholeInputProperty, MirrorAndAgreementWithStreaming) {
  // The fixed seed and the plain remainders give the same layouts on every run, so the trial
  // number printed with a failure is enough to find its case again.
  std::mt19937 random(20261218);
  for (int trial = 0; trial < 40; ++trial) {
    // Sides start at 1, so there is always at least one row to mirror and row_bytes is never zero.
    const int side = 1 + static_cast<int>(random() % 9);
    const int rows = 1 + static_cast<int>(random() % 9);
    const int bpp = 1 + static_cast<int>(random() % 2);
    const bool little = random() % 2 == 1;
    const int header = static_cast<int>(random() % 5);
    std::vector<std::string> options = {"-bpp", std::to_string(bpp), "-headerskip",
                                        std::to_string(header)};
    if (little) options.push_back("-littleendian");
    // The length is exact: skipped header bytes plus samples. For a header of 2 and 3 by 2 samples
    // of two bytes, that is 2 + 12 = 14.
    const std::string input = distinct_bytes(static_cast<std::size_t>(header + side * rows * bpp),
                                    static_cast<unsigned>(trial));
    // Works on a copy of the shared options, so the dimensions or -bottomfirst of one run do not
    // carry over into the next.
    auto with = [&](std::vector<std::string> extra) {
      std::vector<std::string> args = options;
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    };
    const std::string dims[] = {std::to_string(side), std::to_string(rows)};
    const RunResult top = run_gravlin(with({dims[0], dims[1]}), input);
    const RunResult bottom = run_gravlin(with({"-bottomfirst", dims[0], dims[1]}), input);
    ASSERT_EQ(top.status, 0) << trial;
    ASSERT_EQ(bottom.status, 0) << trial;
    // The length of the image's text header varies with the dimensions and maxval, so it is taken
    // as what remains beside the samples: 3 by 2 at two bytes gives 25 bytes of output, less 12,
    // which leaves 13.
    const std::size_t header_bytes = top.out.size() - static_cast<std::size_t>(side * rows * bpp);
    EXPECT_EQ(bottom.out, reverse_rows(top.out, header_bytes, static_cast<std::size_t>(side * bpp)))
        << trial;

    // The same samples as a square, without dimensions.
    const std::string square_input = distinct_bytes(
        static_cast<std::size_t>(header + side * side * bpp), static_cast<unsigned>(trial));
    const RunResult streamed = run_gravlin(with({dims[0], dims[0]}), square_input);
    // Only standard output is compared, because the run that deduces its size also reports that
    // size on standard error.
    const RunResult deduced = run_gravlin(with({}), square_input);
    ASSERT_EQ(deduced.status, 0) << trial;
    EXPECT_EQ(deduced.out, streamed.out) << trial;
  }
}

// A second run on a shared descriptor reads the whole rest, from wherever
// the first run left it (here not on a page boundary).
TEST(WholeInputFiles, SecondRunReadsTheRestOfASharedFile) {
  const TempFile file("ABCDEF" "abcd");
  const TempFile a("");
  const TempFile b("");
  // The braces give both runs one input redirection and so one file offset. The first run must
  // leave that offset at 6, just past its 3 by 2 image, even if it read ahead; the second then
  // finds four bytes and deduces a 2 by 2 square. With a redirection each, both would start at
  // byte 0.
  const std::string command = "{ '"s + gravlin_path() + "' 3 2 > " + a.path() + "; '" +
                              gravlin_path() + "' -quiet -bt > " + b.path() + "; } < " +
                              file.path();
  // The shell returns the status of the last command in the group, so a failure of the first run
  // shows only in the comparison of its output.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(a.path()), "P5\n3 2\n255\nABCDEF");
  EXPECT_EQ(read_file(b.path()), "P5\n2 2\n255\ncdab");
}

// A file that is cut short while it is read in place ends the run with a
// message, not a crash. The run is held up on a full output pipe while the file is cut.
TEST(WholeInputFiles, FileCutShortWhileReadingFails) {
  // The image is 16 MiB, far more than a pipe holds, so the program cannot finish before the file
  // is cut.
  const std::size_t side = 4096;
  const TempFile file(distinct_bytes(side * side));
  LiveRun run({"-quiet", "-bottomfirst", file.path()}, "/dev/null");
  // Output must have started before the cut: a file already empty when its size is taken would
  // count as a valid 0 by 0 image.
  ASSERT_FALSE(run.read_some(4096).empty());  // the run has begun writing rows
  ASSERT_EQ(::truncate(file.path().c_str(), 0), 0);
  // Emptying the pipe has to come before wait(), since the program may be blocked on writing to it
  // and would then never exit.
  run.read_rest();
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.err(), "gravlin: '" + file.path() + "' became shorter while it was being read\n");
}

}  // namespace
