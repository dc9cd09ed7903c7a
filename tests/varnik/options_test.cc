/*
 * Runs the option parser on small command lines and checks the values, the arguments left over and
 * the exact text of each refusal. The tests go through parse(), which ties a fixed table of
 * options to the fields of a Parsed, builds an argv as main would get it, and copies out what the
 * parser left. A refusal is an ordinary result here, a text in Parsed's problem, so a test can
 * expect one without ending the run. The table's names are chosen to share beginnings with each
 * other and with the library's options, which the tests of prefixes depend on.
 */
#include "varnik/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Parsed {
  // Shared by "ab", "header" and "quota", so a 1 tells that one of them was taken but not which.
  int flag = 0;
  int other_flag = 0;
  std::uint32_t count = 0;
  std::int32_t level = 0;
  float ratio = 0.0F;
  // Empty until the option is given, so that a given 0 differs from none.
  std::optional<std::uint32_t> limit;
  varnik::LibraryOptions library;
  // Filled only when parsing succeeded; after a refusal it stays empty whatever the arguments
  // were.
  std::vector<std::string> positional;
  std::string problem;
};

// Parses with a table whose names begin like the library's: "he" and "hel"
// begin "header", "q" begins "quota".
Parsed parse(std::vector<std::string> args) {
  // The table points into this object, so it has to live until parsing is over.
  Parsed p;
  varnik::OptTable table;
  table.entries = {varnik::opt_flag("ab", &p.flag),      varnik::opt_flag("abc", &p.other_flag),
                   varnik::opt_uint("count", &p.count),  varnik::opt_int("level", &p.level),
                   varnik::opt_float("ratio", &p.ratio), varnik::opt_uint("limit", &p.limit),
                   varnik::opt_flag("header", &p.flag),  varnik::opt_flag("quota", &p.flag)};
  // Must come before the pointers are taken: inserting moves the strings and may reallocate them,
  // which would leave argv dangling.
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The parser lowers this to the number of arguments it leaves, the program's name included; the
  // null check and the copy below use the new value.
  int argc = static_cast<int>(args.size());
  varnik::CommandLine line;
  const bool understood = varnik::optParseOptions2(argc, argv.data(), table, line);
  // The return value, not_understood and the problem text have to agree in each parse, whichever a
  // caller looks at.
  EXPECT_EQ(understood, !line.not_understood);
  EXPECT_EQ(understood, line.problem.empty());
  p.problem = line.problem;
  p.library = line.library;
  if (p.problem.empty()) {
    EXPECT_STREQ(argv[0], "prog");
    EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    // Copied into strings because argv points into args, which ends with this function.
    p.positional.assign(argv.begin() + 1, argv.begin() + argc);
  }
  return p;
}

using Strings = std::vector<std::string>;

// A lone "-" is an argument, not an option, and "=" joins a value to its name after two dashes as
// after one.
TEST(ParseOptions, KeepsPositionalArgumentsInOrder) {
  const Parsed p = parse({"x", "-count", "7", "y", "-", "--level=-3", "z"});
  EXPECT_EQ(p.problem, "");
  EXPECT_EQ(p.count, 7U);
  EXPECT_EQ(p.level, -3);
  EXPECT_EQ(p.positional, (Strings{"x", "y", "-", "z"}));
}

// Only the first "--" is taken away; a later one is an argument like "-count" here.
TEST(ParseOptions, DoubleDashEndsOptions) {
  const Parsed p = parse({"-ab", "--", "-count", "--"});
  EXPECT_EQ(p.flag, 1);
  EXPECT_EQ(p.positional, (Strings{"-count", "--"}));
}

// "-ab" also begins "abc", yet the whole name settles it. "-a" begins both and is refused with the
// two names, while "-co" fits "count" alone.
TEST(ParseOptions, ExactNameWinsAndUniquePrefixIsAccepted) {
  EXPECT_EQ(parse({"-ab"}).flag, 1);
  EXPECT_EQ(parse({"-ab"}).other_flag, 0);
  EXPECT_EQ(parse({"--abc"}).other_flag, 1);
  EXPECT_EQ(parse({"-co", "3"}).count, 3U);
  EXPECT_EQ(parse({"-a"}).problem, "Option -a is ambiguous: it could be -ab, -abc");
}

// An option that needs a value takes the next argument even if it begins with a dash.
TEST(ParseOptions, ValueMayLookLikeANegativeNumber) {
  EXPECT_EQ(parse({"-ratio", "-0.5"}).ratio, -0.5F);
  EXPECT_EQ(parse({"-level", "-1"}).level, -1);
}

TEST(ParseOptions, FreeStandingNegativeNumberIsAnOption) {
  EXPECT_EQ(parse({"2", "-3"}).problem, "Unrecognized option '-3'");
  EXPECT_EQ(parse({"2", "-.5"}).problem, "Unrecognized option '-.5'");
}

TEST(ParseOptions, GivenValueIsKeptApartFromNone) {
  EXPECT_FALSE(parse({}).limit.has_value());
  EXPECT_EQ(parse({"-limit", "4294967295"}).limit, 4294967295U);
  EXPECT_EQ(parse({"-limit=0"}).limit, 0U);
  EXPECT_EQ(parse({"-limit", "x"}).problem,
            "Option -limit: 'x' is not a whole number from 0 to 4294967295");
}

// The library's options take only the prefixes that begin none of the
// program's, so a prefix that names a program option keeps naming it.
TEST(ParseOptions, LibraryOptionsJoinWithoutTakingAPrefix) {
  struct Named {
    Strings args;
    int help;
    int version;
    int quiet;
    int flag;
  };
  // The program's names are tried first: "-h" and "-he" begin "header", so they set flag, not
  // help. "-hel" no longer fits "header" and reaches help. In the same way "-q" goes to "quota"
  // and "-qui" to quiet.
  const std::vector<Named> cases = {
      {{"-help"}, 1, 0, 0, 0},
      {{"--help"}, 1, 0, 0, 0},
      {{"-hel"}, 1, 0, 0, 0},
      {{"-he"}, 0, 0, 0, 1},
      {{"-h"}, 0, 0, 0, 1},
      {{"-header"}, 0, 0, 0, 1},
      {{"-v"}, 0, 1, 0, 0},
      {{"--vers"}, 0, 1, 0, 0},
      {{"-version"}, 0, 1, 0, 0},
      {{"-q"}, 0, 0, 0, 1},
      {{"-qui"}, 0, 0, 1, 0},
      {{"-quiet"}, 0, 0, 1, 0},
      {{"-quiet", "-he"}, 0, 0, 1, 1},
  };
  for (const Named& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.problem, "") << c.args[0];
    EXPECT_EQ(p.library.help, c.help) << c.args[0];
    EXPECT_EQ(p.library.version, c.version) << c.args[0];
    EXPECT_EQ(p.library.quiet, c.quiet) << c.args[0];
    EXPECT_EQ(p.flag, c.flag) << c.args[0];
  }
  EXPECT_EQ(parse({"--", "-help"}).positional, (Strings{"-help"}));
  EXPECT_EQ(parse({"-help=1"}).problem, "Option -help takes no value, but was given '1'");
  // The value is taken before it is looked at as an option, so this is a bad number and not a call
  // for help.
  EXPECT_EQ(parse({"-count", "-help"}).problem,
            "Option -count: '-help' is not a whole number from 0 to 4294967295");
}

// The ends of both integer ranges are accepted, and the floats are compared for equality, so they
// must be read to the nearest single-precision value.
TEST(ParseOptions, ValuesAreReadExactly) {
  EXPECT_EQ(parse({"-count", "4294967295"}).count, 4294967295U);
  EXPECT_EQ(parse({"-count", "+12"}).count, 12U);
  EXPECT_EQ(parse({"-level", "-2147483648"}).level, INT32_MIN);
  EXPECT_EQ(parse({"-ratio", "3.3"}).ratio, 3.3F);
  EXPECT_EQ(parse({"-ratio=1e-3"}).ratio, 0.001F);
}

// args must not be empty: its first element labels a failure.
struct Refusal {
  Strings args;
  std::string problem;
};

// Several of these pass a plain strtoul or strtof: " 1" has its space skipped, "-1" wraps round to
// a large number, and "inf" is read as a value. 4294967296 is 2^32, one past the range, and 1e39
// is beyond the largest float, about 3.4e38. A missing value and an empty one get different
// messages.
TEST(ParseOptions, RefusesWithTheOptionAndTheText) {
  const std::vector<Refusal> cases = {
      {{"-nope"}, "Unrecognized option '-nope'"},
      {{"--="}, "Unrecognized option '--='"},
      {{"---count", "1"}, "Unrecognized option '---count'"},
      {{"-count"}, "Option -count needs a value"},
      {{"-ab=1"}, "Option -ab takes no value, but was given '1'"},
      {{"-count", ""}, "Option -count: '' is not a whole number from 0 to 4294967295"},
      {{"-count", "4294967296"},
       "Option -count: '4294967296' is not a whole number from 0 to 4294967295"},
      {{"-count", "-1"}, "Option -count: '-1' is not a whole number from 0 to 4294967295"},
      {{"-count", "+-1"}, "Option -count: '+-1' is not a whole number from 0 to 4294967295"},
      {{"-count", " 1"}, "Option -count: ' 1' is not a whole number from 0 to 4294967295"},
      {{"-count", "0x10"}, "Option -count: '0x10' is not a whole number from 0 to 4294967295"},
      {{"-level", "2147483648"},
       "Option -level: '2147483648' is not a whole number from -2147483648 to 2147483647"},
      {{"-level", "2x"},
       "Option -level: '2x' is not a whole number from -2147483648 to 2147483647"},
      {{"-ratio", "inf"}, "Option -ratio: 'inf' is not a finite number within single precision"},
      {{"-ratio", "-nan"}, "Option -ratio: '-nan' is not a finite number within single precision"},
      {{"-ratio", "1e39"}, "Option -ratio: '1e39' is not a finite number within single precision"},
      {{"-ratio", "0,5"}, "Option -ratio: '0,5' is not a finite number within single precision"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(parse(c.args).problem, c.problem) << c.args[0];
}

}  // namespace
