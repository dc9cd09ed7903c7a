// End-to-end: the built program with arguments and standard-input bytes,
// checked on standard output byte for byte, standard error and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_case.h"
#include "tests/cli/run_program.h"

using namespace std::string_literals;

namespace {

// Runs once for each row of the Streamed, CommandLine and Signed tables. They pass no name
// generator, so gtest numbers the tests (Streamed/Cli.Run/0 is OneByteRows) and the row's name
// shows up only through PrintTo. Inserting a row renumbers those after it in its table.
TEST_P(Cli, Run) {
  const Case& c = GetParam();
  // The expectations are the same for all three plumbings: what the program writes, reports and
  // returns may not depend on the kind of descriptor it is given.
  for (const Plumbing plumbing : {Plumbing::Files, Plumbing::OutputPipe, Plumbing::Pipes}) {
    // Without this a failure would name the row but not which of the three passes broke, as the
    // assertions below are the same lines in each pass.
    SCOPED_TRACE(plumbing_name(plumbing));
    const RunResult result = run_gravlin(c.args, c.input, plumbing_options(plumbing));
    // These are EXPECT and not ASSERT, so one failing run shows its message, output and status
    // together, and the remaining plumbings are still tried.
    EXPECT_EQ(result.err, c.err);
    // Output is compared for failing runs too, which pins how much is written before an error:
    // ShortInRowTwo has 10 bytes for rows of 4, so rows 0 and 1 come out and the two bytes of row
    // 2 do not. The comparison covers NUL bytes and length, so a row with a NUL in its bytes needs
    // the s suffix; a plain literal would end at the first NUL.
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, c.status);
  }
}

// Streamed conversion: layouts, header, padding and short inputs.
INSTANTIATE_TEST_SUITE_P(Streamed, Cli, testing::Values(
  Case{"OneByteRows", {"4", "3"}, "abcdefghijkl", "P5\n4 3\n255\nabcdefghijkl", "", 0},
  Case{"ShortInRowTwo", {"4", "3"}, "abcdefghij", "P5\n4 3\n255\nabcdefgh",
       "gravlin: EOF / read error at Row 2 Column 2\n", 1},
  Case{"EmptyInput", {"2", "2"}, "", "P5\n2 2\n255\n",
       "gravlin: EOF / read error at Row 0 Column 0\n", 1},
  Case{"HalfASample", {"-bpp", "2", "2", "1"}, "\x01\x02\x03", "P5\n2 1\n65535\n",
       "gravlin: EOF / read error at Row 0 Column 1\n", 1},
  Case{"BigEndianTopBit", {"-bpp", "2", "1", "1"}, "\xff\x80", "P5\n1 1\n65535\n\xff\x80", "", 0},
  Case{"LittleEndianTopBit", {"-bpp", "2", "-littleendian", "1", "1"}, "\xff\x80",
       "P5\n1 1\n65535\n\x80\xff", "", 0},
  Case{"LittleEndianPairs", {"-bpp", "2", "-littleendian", "2", "1"}, "\x01\x80\x80\x01",
       "P5\n2 1\n65535\n\x80\x01\x01\x80", "", 0},
  Case{"BigEndianPairs", {"-bpp", "2", "2", "1"}, "\x01\x80\x80\x01",
       "P5\n2 1\n65535\n\x01\x80\x80\x01", "", 0},
  Case{"HeaderSkipped", {"-headerskip", "3", "2", "1"}, "xyzab", "P5\n2 1\n255\nab", "", 0},
  Case{"HeaderCutShort", {"-headerskip", "10", "2", "2"}, "123456", kNoOutput,
       "gravlin: EOF / read error reading Byte 6 in the header\n", 1},
  Case{"HugeHeaderCutShort", {"-headerskip", "4294967295", "1", "1"}, "abc", kNoOutput,
       "gravlin: EOF / read error reading Byte 3 in the header\n", 1},
  Case{"PaddingCutShort", {"-rowskip", "1", "2", "2"}, "abcde", "P5\n2 2\n255\nab",
       "gravlin: EOF / read error skipping bytes at the end of Row 1.\n", 1},
  Case{"HalfBytePadding", {"-rowskip", "0.5", "4", "2"}, "abcdefghi", "P5\n4 2\n255\nabcdefgh",
       "", 0},
  Case{"HalfBytePaddingShort", {"-rowskip", "0.5", "4", "2"}, "abcdefgh",
       "P5\n4 2\n255\nabcd", "gravlin: EOF / read error skipping bytes at the end of Row 1.\n", 1},
  Case{"PaddingBetweenRows", {"-rowskip", "1.5", "1", "4"}, "a.b..c.d..",
       "P5\n1 4\n255\nabcd", "", 0},
  Case{"NegativePaddingIsNone", {"-rowskip", "-0.5", "2", "2"}, "abcd", "P5\n2 2\n255\nabcd",
       "", 0},
  Case{"HugePaddingFailsAtOnce", {"-rowskip", "1e30", "2", "1"}, "abc", "P5\n2 1\n255\n",
       "gravlin: EOF / read error skipping bytes at the end of Row 0.\n", 1},
  Case{"EnormousPaddingFailsAtOnce", {"-rowskip", "3.4e38", "1", "2"}, "abc", "P5\n1 2\n255\n",
       "gravlin: EOF / read error skipping bytes at the end of Row 0.\n", 1},
  Case{"ExtraBytesIgnored", {"2", "1"}, "abXYZ", "P5\n2 1\n255\nab", "", 0},
  Case{"LineEndsUntouched", {"2", "1"}, "\x0d\x0a", "P5\n2 1\n255\n\x0d\x0a", "", 0},
  Case{"NulBytes", {"3", "1"}, "\0\0\0"s, "P5\n3 1\n255\n\0\0\0"s, "", 0},
  Case{"SamplesAboveMaxvalUnchanged", {"-maxval", "100", "2", "2"}, "\xc8\xc9\xca\xcb",
       "P5\n2 2\n100\n\xc8\xc9\xca\xcb", "", 0},
  Case{"TwoByteMaxvalWritesTwoBytes", {"-bpp", "2", "-maxval", "1023", "1", "1"}, "\x03\xff",
       "P5\n1 1\n1023\n\x03\xff", "", 0},
  Case{"AllOnesMaxvalIsNoMaxval", {"-maxval", "4294967295", "1", "1"}, "z",
       "P5\n1 1\n255\nz", "", 0},
  Case{"SampleTooLargeForOneByte", {"-bpp", "2", "-maxval", "255", "2", "2"},
       "\x00\x01\x00\xff\x00\x05\x01\x2c"s, "P5\n2 2\n255\n\x01\xff",
       "gravlin: Sample value 300 at Row 1 Column 1 does not fit in the output's one-byte samples "
       "(maxval 255)\n", 1},
  Case{"DimensionLeadingNumber", {"3px", " +1"}, "abc", "P5\n3 1\n255\nabc", "", 0},
  Case{"QuietIsTheLibrarys", {"-quiet", "1", "1"}, "q", "P5\n1 1\n255\nq", "", 0}
));

// The command line: the parser's rules and the checks, in their order.
INSTANTIATE_TEST_SUITE_P(CommandLine, Cli, testing::Values(
  Case{"PrefixAndEqualsForms", {"--bp=2", "-litt", "1", "1"}, "\x12\x34",
       "P5\n1 1\n65535\n\x34\x12", "", 0},
  // -h and -he begin -headerskip and -help: the converter's option wins.
  Case{"ShortestPrefixIsHeaderskip", {"-h", "1", "1", "1"}, "xa", "P5\n1 1\n255\na", "", 0},
  Case{"PrefixOfHelpAndHeaderskip", {"-he=2", "1", "1"}, "xya", "P5\n1 1\n255\na", "", 0},
  Case{"QuietByItsPrefix", {"-q", "1", "1"}, "q", "P5\n1 1\n255\nq", "", 0},
  Case{"DoubleDashEndsOptions", {"-bpp", "2", "--", "1", "1"}, "\x12\x34",
       "P5\n1 1\n65535\n\x12\x34", "", 0},
  Case{"LastRepeatWins", {"-bpp", "1", "-bpp", "2", "1", "1"}, "\x12\x34",
       "P5\n1 1\n65535\n\x12\x34", "", 0},
  Case{"UnknownOption", {"-width", "2", "2"}, "", kNoOutput,
       "gravlin: Unrecognized option '-width'\n" + kHint, 1},
  Case{"NegativeNumberIsAnOption", {"2", "-3"}, "", kNoOutput,
       "gravlin: Unrecognized option '-3'\n" + kHint, 1},
  Case{"AmbiguousPrefix", {"-t", "2", "2"}, "", kNoOutput,
       "gravlin: Option -t is ambiguous: it could be -topbottom, -tb\n" + kHint, 1},
  Case{"MissingValue", {"2", "2", "-maxval"}, "", kNoOutput,
       "gravlin: Option -maxval needs a value\n" + kHint, 1},
  Case{"FlagGivenValue", {"-littleendian=1", "2", "2"}, "", kNoOutput,
       "gravlin: Option -littleendian takes no value, but was given '1'\n" + kHint, 1},
  Case{"TrailingJunk", {"-bpp", "2x", "2", "2"}, "", kNoOutput,
       "gravlin: Option -bpp: '2x' is not a whole number from -2147483648 to 2147483647\n" + kHint, 1},
  Case{"SignedOutOfRange", {"-bpp", "2147483648", "2", "2"}, "", kNoOutput,
       "gravlin: Option -bpp: '2147483648' is not a whole number from -2147483648 to "
       "2147483647\n" + kHint, 1},
  Case{"UnsignedNegative", {"-headerskip=-1", "2", "2"}, "", kNoOutput,
       "gravlin: Option -headerskip: '-1' is not a whole number from 0 to 4294967295\n" + kHint, 1},
  Case{"UnsignedOutOfRange", {"-maxval", "4294967296", "2", "2"}, "", kNoOutput,
       "gravlin: Option -maxval: '4294967296' is not a whole number from 0 to 4294967295\n" + kHint, 1},
  Case{"RealInfinite", {"-rowskip", "inf", "2", "2"}, "", kNoOutput,
       "gravlin: Option -rowskip: 'inf' is not a finite number within single precision\n" + kHint, 1},
  Case{"RealNotANumber", {"-rowskip", "nan", "2", "2"}, "", kNoOutput,
       "gravlin: Option -rowskip: 'nan' is not a finite number within single precision\n" + kHint, 1},
  Case{"RealBeyondSingle", {"-rowskip", "1e39", "2", "2"}, "", kNoOutput,
       "gravlin: Option -rowskip: '1e39' is not a finite number within single precision\n" + kHint, 1},
  Case{"FourArguments", {"1", "2", "3", "4"}, "", kNoOutput,
       "gravlin: Program takes zero, one, two, or three arguments.  You specified 4\n", 1},
  Case{"BppThree", {"-bpp", "3", "2", "2"}, "", kNoOutput,
       "gravlin: Bytes per pixel (-bpp) must be 1 or 2.  You specified 3.\n", 1},
  Case{"BppZero", {"-bpp", "0"}, "", kNoOutput,
       "gravlin: Bytes per pixel (-bpp) must be 1 or 2.  You specified 0.\n", 1},
  Case{"BppNegativeValue", {"-bpp", "-1", "2", "2"}, "", kNoOutput,
       "gravlin: Bytes per pixel (-bpp) must be 1 or 2.  You specified -1.\n", 1},
  Case{"MaxvalZero", {"-maxval", "0", "2", "2"}, "", kNoOutput,
       "gravlin: Maxval (-maxval) may not be zero.\n", 1},
  Case{"MaxvalTooLargeForOneByte", {"-maxval", "256", "2", "2"}, "", kNoOutput,
       "gravlin: You have specified one byte per pixel, but a maxval too large to fit in one "
       "byte: 256\n", 1},
  Case{"MaxvalPrintedUnsigned", {"-maxval", "4294967294"}, "", kNoOutput,
       "gravlin: You have specified one byte per pixel, but a maxval too large to fit in one "
       "byte: 4294967294\n", 1},
  Case{"MaxvalTooLarge", {"-bpp", "2", "-maxval", "65536", "2", "2"}, "", kNoOutput,
       "gravlin: Maxval must be less than 65536.  You specified 65536.\n", 1},
  Case{"MaxvalTooLargeUnsigned", {"-bpp", "2", "-maxval", "3000000000", "2", "2"}, "", kNoOutput,
       "gravlin: Maxval must be less than 65536.  You specified 3000000000.\n", 1},
  Case{"MaxvalLargestTwoByte", {"-bpp", "2", "-maxval", "65535", "1", "1"}, "\xab\xcd",
       "P5\n1 1\n65535\n\xab\xcd", "", 0},
  Case{"MaxvalLargestOneByte", {"-maxval", "255", "1", "1"}, "m", "P5\n1 1\n255\nm", "", 0},
  Case{"WidthLetters", {"abc", "2"}, "", kNoOutput,
       "gravlin: Width must be a positive number.\n", 1},
  Case{"HeightZero", {"2", "0"}, "", kNoOutput,
       "gravlin: Height must be a positive number.\n", 1},
  Case{"WidthBeyond32Bits", {"99999999999", "2"}, "", kNoOutput,
       "gravlin: Width must be at most 2147483647.  You specified 99999999999.\n", 1},
  Case{"HeightBeyond32Bits", {"2", "2147483648"}, "", kNoOutput,
       "gravlin: Height must be at most 2147483647.  You specified 2147483648.\n", 1},
  Case{"WidthLargest", {"2147483647", "1"}, "ab", "P5\n2147483647 1\n255\n",
       "gravlin: EOF / read error at Row 0 Column 2\n", 1},
  Case{"HeightLargest", {"1", "2147483647"}, "ab", "P5\n1 2147483647\n255\nab",
       "gravlin: EOF / read error at Row 2 Column 0\n", 1},
  Case{"WidthFarBelowZero", {" -99999999999", "2"}, "", kNoOutput,
       "gravlin: Width must be a positive number.\n", 1},
  Case{"RowskipWithoutDimensions", {"-rowskip", "2"}, "", kNoOutput,
       "gravlin: If you specify -rowskip, you must also give the image dimensions.\n", 1},
  Case{"NegativeRowskipWithoutDimensions", {"-rowskip", "-0.5", "file"}, "", kNoOutput,
       "gravlin: If you specify -rowskip, you must also give the image dimensions.\n", 1},
  Case{"RowskipCheckSevenFirst", {"-rowskip", "2", "-bottomfirst"}, "", kNoOutput,
       "gravlin: If you specify -rowskip, you must also give the image dimensions.\n", 1},
  Case{"RowskipWithBottomFirst", {"-rowskip", "2", "-bottomfirst", "10", "10"}, "", kNoOutput,
       "gravlin: You canot specify both -rowskip and -bottomfirst.  This is a limitation of this "
       "program.\n", 1},
  Case{"RowskipWithBt", {"-tb", "-rowskip", "0.1", "10", "10"}, "", kNoOutput,
       "gravlin: You canot specify both -rowskip and -bottomfirst.  This is a limitation of this "
       "program.\n", 1},
  Case{"MissingFile", {"1", "1", "/nonexistent/in.raw"}, "", kNoOutput,
       "gravlin: cannot open '/nonexistent/in.raw': No such file or directory\n", 1},
  Case{"DirectoryInput", {"1", "1", "/"}, "", kNoOutput,
       "gravlin: cannot read '/': Is a directory\n", 1}
));

// Stands outside the tables because a Case has no field for what standard input is opened on. A
// directory can be opened for reading, and only the read itself fails, so the error has to be
// caught there and not at the opening.
TEST(CliFiles, DirectoryOnStandardInputIsNamedPlainly) {
  RunOptions directory;
  directory.stdin_path = "/";
  const RunResult result = run_gravlin({"1", "1"}, "", directory);
  // With no file argument there is no path to quote, so the wording differs from the
  // DirectoryInput row, which expects '/' in quotes.
  EXPECT_EQ(result.err, "gravlin: cannot read standard input: Is a directory\n");
  // Not even the P5 header may come out, unlike the EmptyInput row, where the input can be read
  // but ends at once and the header is already written.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

// -signed: two's complement samples written plus (maxval + 1) / 2, in the
// stored width, in every mode; the shifted sample is then what any sample is.
INSTANTIATE_TEST_SUITE_P(Signed, Cli, testing::Values(
  Case{"SignedOneByte", {"-signed", "4", "1"}, "\x00\x7f\x80\xff"s,
       "P5\n4 1\n255\n\x80\xff\x00\x7f"s, "", 0},
  Case{"SignedByItsPrefix", {"-s", "1", "1"}, "\x01", "P5\n1 1\n255\n\x81", "", 0},
  Case{"SignedOneByteSmallMaxval", {"-signed", "-maxval", "100", "3", "1"}, "\xce\x00\x31"s,
       "P5\n3 1\n100\n\x00\x32\x63"s, "", 0},
  Case{"SignedBigEndian", {"-signed", "-bpp", "2", "4", "1"},
       "\x80\x00\xff\xff\x01\x80\x7f\xff"s, "P5\n4 1\n65535\n\x00\x00\x7f\xff\x81\x80\xff\xff"s,
       "", 0},
  Case{"SignedLittleEndian", {"-signed", "-bpp", "2", "-littleendian", "4", "1"},
       "\x00\x80\xff\xff\x80\x01\xff\x7f"s, "P5\n4 1\n65535\n\x00\x00\x7f\xff\x81\x80\xff\xff"s,
       "", 0},
  // -2048, -1, 0 and 2047 become 0, 2047, 2048 and 4095; -2049 wraps to 65535.
  Case{"SignedTwelveBit", {"-signed", "-bpp", "2", "-maxval", "4095", "5", "1"},
       "\xf8\x00\xff\xff\x00\x00\x07\xff\xf7\xff"s,
       "P5\n5 1\n4095\n\x00\x00\x07\xff\x08\x00\x0f\xff\xff\xff"s, "", 0},
  Case{"SignedTwelveBitLittleEndian",
       {"-signed", "-bpp", "2", "-littleendian", "-maxval", "4095", "2", "1"},
       "\x00\xf8\xff\x07"s, "P5\n2 1\n4095\n\x00\x00\x0f\xff"s, "", 0},
  Case{"SignedDoesNotFitOneByte", {"-signed", "-bpp", "2", "-maxval", "255", "2", "2"},
       "\xff\x80\x00\x7f\xff\xff\x00\x80"s, "P5\n2 2\n255\n\x00\xff"s,
       "gravlin: Sample value 256 at Row 1 Column 1 does not fit in the output's one-byte samples "
       "(maxval 255)\n", 1},
  Case{"SignedWrapsAndDoesNotFit", {"-signed", "-bpp", "2", "-maxval", "255", "1", "1"},
       "\xff\x7f", "P5\n1 1\n255\n",
       "gravlin: Sample value 65535 at Row 0 Column 0 does not fit in the output's one-byte "
       "samples (maxval 255)\n", 1},
  Case{"SignedBottomFirst", {"-signed", "-bottomfirst", "2", "2"}, "\x00\x01\xfe\xff"s,
       "P5\n2 2\n255\n\x7e\x7f\x80\x81"s, "", 0},
  Case{"SignedBottomFirstTwoByte", {"-signed", "-bt", "-bpp", "2", "1", "2"},
       "\x00\x01\xff\xfe"s, "P5\n1 2\n65535\n\x7f\xfe\x80\x01"s, "", 0},
  Case{"SignedSquare", {"-signed", "-bpp", "2", "-littleendian"},
       "\x00\x00\xff\xff\x00\x80\xff\x7f"s, "P5\n2 2\n65535\n\x80\x00\x7f\xff\x00\x00\xff\xff"s,
       "gravlin: Image size: 2 cols, 2 rows\n", 0},
  Case{"SignedSquareOneByte", {"-signed", "-headerskip", "1"}, "H\x80"s, "P5\n1 1\n255\n\x00"s,
       "gravlin: Image size: 1 cols, 1 rows\n", 0},
  Case{"SignedWithPadding", {"-signed", "-rowskip", "0.5", "2", "2"}, "\x80\x81\x00\x01p"s,
       "P5\n2 2\n255\n\x00\x01\x80\x81"s, "", 0},
  Case{"SignedShortInput", {"-signed", "2", "2"}, "\x00\x01\x02"s, "P5\n2 2\n255\n\x80\x81",
       "gravlin: EOF / read error at Row 1 Column 1\n", 1}
));

TEST(CliLibraryOptions, HelpListsSigned) {
  const RunResult result = run_gravlin({"-help"}, "");
  EXPECT_EQ(result.status, 0);
  // The newlines at both ends make this match a whole line, so a changed indent or any text added
  // to the line fails as well. On failure the full help text is printed, since a bare npos would
  // not show what the line became.
  EXPECT_NE(result.out.find("\n  -signed        samples are two's complement: each is written "
                            "plus (maxval+1)/2\n"),
            std::string::npos)
      << result.out;
}

TEST(CliLibraryOptions, HelpAndVersionGoToStandardOutput) {
  // "-hel" is the shortest prefix that means help alone: "-h" and "-he" also begin -headerskip and
  // go to that option, as the CommandLine table pins.
  for (const char* option : {"-help", "--help", "-hel"}) {
    // The value 3 for -bpp is refused in the BppThree row, yet here the run must succeed with
    // nothing on standard error: help is answered before option values are checked.
    const RunResult result = run_gravlin({"-bpp", "3", option}, "");
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.err, "") << option;
    // rfind with position 0 can match only at the very start, so this is a starts-with test that
    // does not search the rest of the text.
    EXPECT_EQ(result.out.rfind("Usage: gravlin", 0), 0U) << option;
  }
  // "-v" alone must reach the version, so a new option beginning with v would make this prefix
  // ambiguous and fail here.
  for (const char* option : {"--version", "-v"}) {
    const RunResult version = run_gravlin({option}, "");
    EXPECT_EQ(version.status, 0) << option;
    // Only the program's name and the space after it are compared, so the test need not change
    // with each release.
    EXPECT_EQ(version.out.rfind("gravlin ", 0), 0U) << option;
  }
  // Options not understood are reported even beside -help.
  EXPECT_EQ(run_gravlin({"-help", "-nope"}, "").err,
            "gravlin: Unrecognized option '-nope'\n" + kHint);
}

// Sends the same image through three routes, a named file, standard input and a shell pipe, and
// requires identical output. At 614400 bytes it is far larger than the table rows, so reads and
// writes that come in several pieces are exercised too.
TEST(CliFiles, NamedFileConvertsLikeStandardInput) {
  std::string raw;
  // The cast keeps the low byte. A row is 1280 bytes and 1280 * 7 = 8960 = 35 * 256, so with i * 7
  // alone all rows would be equal and a swapped or repeated row would go unnoticed. The i / 640
  // term grows by 2 a row, which makes neighbouring rows differ.
  for (int i = 0; i < 640 * 480 * 2; ++i) raw += static_cast<char>(i * 7 + i / 640);
  const TempFile file(raw);
  // Standard input is given no bytes here, so a program that ignored the path would fail with an
  // early end of input.
  const RunResult from_file = run_gravlin({"-bpp", "2", "-littleendian", "640", "480", file.path()}, "");
  const RunResult from_stdin = run_gravlin({"-bpp", "2", "-littleendian", "640", "480"}, raw);
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.err, "");
  // The header is 17 bytes: 3 for "P5\n", 8 for "640 480\n" and 6 for "65535\n". Two-byte samples
  // stay two bytes wide, so the rest is as long as the input.
  EXPECT_EQ(from_file.out.size(), 17 + raw.size());
  EXPECT_EQ(from_file.out, from_stdin.out);
  const TempFile piped("");
  // The single quotes keep each path one shell word even if it holds spaces; a path with a single
  // quote in it would break the command.
  const std::string command = "cat '" + file.path() + "' | '" + gravlin_path() +
                              "' -bpp 2 -littleendian 640 480 > '" + piped.path() + "'";
  // A pipeline's status is that of its last command, so this checks the program and not cat. It is
  // an ASSERT because the output file means nothing after a failed run.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(piped.path()), from_file.out);
  // Spot checks: the first sample is bytes 00 07, little-endian 0x0700.
  EXPECT_EQ(from_file.out.substr(0, 19), "P5\n640 480\n65535\n\x07\x00"s);
}

// A converter that ignored the result of its last flush would lose output and still report
// success, so both a full device and a closed descriptor must end in status 1 with the system's
// reason.
TEST(CliFiles, WriteFailuresAreReported) {
  RunOptions full;
  // On Linux this device opens normally and fails each write with "No space left on device", so
  // the error can be seen only by checking the writes.
  full.stdout_path = "/dev/full";
  // The whole output is 13 bytes, 11 of header and 2 samples. That little can sit in a buffer
  // until the end, so the failure may first appear at the final flush.
  const RunResult on_full = run_gravlin({"2", "1"}, "ab", full);
  EXPECT_EQ(on_full.status, 1);
  EXPECT_EQ(on_full.err, "gravlin: error writing standard output: No space left on device\n");

  RunOptions closed;
  // The program starts without descriptor 1. The image comes on standard input and no file is
  // named, because a newly opened file takes the lowest free number and could end up as descriptor
  // 1 itself.
  closed.close_stdout = true;
  const RunResult on_closed = run_gravlin({"2", "1"}, "ab", closed);
  EXPECT_EQ(on_closed.status, 1);
  EXPECT_EQ(on_closed.err, "gravlin: error writing standard output: Bad file descriptor\n");

  // Help text is output like any other, so losing it must also fail. Only the status is checked
  // here, not the wording.
  const RunResult help_on_full = run_gravlin({"-help"}, "", full);
  EXPECT_EQ(help_on_full.status, 1);
}

TEST(CliFiles, LargePaddingIsSkippedExactly) {
  // 2^24 + 2 bytes of padding after each row: beyond where stepping by 1.0
  // in single precision stops counting right.
  const std::string pad(16777218, 'p');
  // The samples lie 16777219 bytes apart, so a skip that is off by one byte either way puts a 'p'
  // in place of 'b' or misses it. The padding length is even, and single precision still holds
  // even numbers exactly just above 2^24, so the option's value itself is not rounded.
  const std::string raw = "a" + pad + "b" + pad;
  const TempFile file(raw);
  const RunResult whole = run_gravlin({"-rowskip", "16777218", "1", "2", file.path()}, "");
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(whole.out, "P5\n1 2\n255\nab");
  EXPECT_EQ(whole.status, 0);

  // Drops the last byte of the final padding only. The last row owes its padding like the others,
  // so the run must notice that a single byte out of 16777218 is absent.
  const TempFile cut(raw.substr(0, raw.size() - 1));
  const RunResult short_run = run_gravlin({"-rowskip", "16777218", "1", "2", cut.path()}, "");
  EXPECT_EQ(short_run.err, "gravlin: EOF / read error skipping bytes at the end of Row 1.\n");
  // The 'b' was read but is not written: a row goes out only after the padding behind it has been
  // skipped in full.
  EXPECT_EQ(short_run.out, "P5\n1 2\n255\na");
  EXPECT_EQ(short_run.status, 1);
}

// Two images in one stream: the first run must leave the second image unread,
// from a file (a shared offset) and from a pipe. With -rowskip 0.5 a 4 x 4
// image owes one byte after rows 1 and 3.
TEST(CliFiles, ConsecutiveRunsSplitOneStream) {
  // Each group of eight letters is two rows of 4, and the single letter after it is the padding
  // byte. One image therefore takes 18 bytes, and the two fill the file's 36 exactly.
  const TempFile file("ABCDEFGH" "q" "IJKLMNOP" "r" "abcdefgh" "s" "ijklmnop" "t");
  const TempFile a("");
  const TempFile b("");
  // The braces make both runs inherit one standard input, so the second starts wherever the first
  // left off. Any ordinary read-ahead would swallow all 36 bytes; in a file the offset can be
  // moved back afterwards, but in a pipe bytes taken too early are gone for the second run.
  const std::string runs = "{ '"s + gravlin_path() + "' -rowskip 0.5 4 4 > " + a.path() + "; '" +
                           gravlin_path() + "' -rowskip 0.5 4 4 > " + b.path() + "; }";
  // The redirection and the pipe apply to the whole group and not to one run. Each pass truncates
  // both output files through '>', so results of the first pass cannot satisfy the second.
  for (const std::string& command :
       {runs + " < " + file.path(), "cat " + file.path() + " | " + runs}) {
    // The group's status is that of the second run; a failure of the first shows in its output
    // file below.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read_file(a.path()), "P5\n4 4\n255\nABCDEFGHIJKLMNOP") << command;
    // This also proves that the first run consumed the 'r' owed after its last row. Had it stopped
    // at the last sample, this image would begin with "rabc".
    EXPECT_EQ(read_file(b.path()), "P5\n4 4\n255\nabcdefghijklmnop") << command;
  }
}

}  // namespace
