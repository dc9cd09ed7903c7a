/*
 * Passes argument lists through settings_from_arguments and checks what comes back: the Settings
 * fields, the problem text and the flags of the library's own options. The values that
 * output_maxval and sample_offset derive from the settings are checked on the same path. Every
 * test builds its argv with from(), whose strings stay alive because the settings can point into
 * them.
 */
#include "converter/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

SettingsResult from(std::vector<std::string> args) {
  args.insert(args.begin(), "gravlin");
  // The argv pointers refer to characters inside these strings. When the outer vector grows it
  // moves the inner vectors, which leaves their strings where they are, so pointers from earlier
  // calls stay valid too.
  static std::vector<std::vector<std::string>> kept;  // argv strings outlive the result
  kept.push_back(args);
  std::vector<char*> argv;
  for (std::string& arg : kept.back()) argv.push_back(arg.data());
  // argv ends with a null pointer, as it does for main, and the count passed on leaves it out.
  argv.push_back(nullptr);
  return settings_from_arguments(static_cast<int>(args.size()), argv.data());
}

// With no arguments the size is to be deduced and input comes from "-". The default maxval is the
// largest 32-bit value, which output_maxval brings down to 255 for one-byte samples.
TEST(Settings, Defaults) {
  const Settings s = from({}).settings;
  EXPECT_STREQ(s.inputname, "-");
  EXPECT_EQ(s.headerskip, 0U);
  EXPECT_EQ(s.rowskip, 0.0F);
  EXPECT_EQ(s.bottomfirst, 0);
  EXPECT_EQ(s.deducesize, 1);
  EXPECT_EQ(s.bpp, 1);
  EXPECT_EQ(s.littleendian, 0);
  EXPECT_EQ(s.maxval, 4294967295U);
  EXPECT_EQ(s.signedsamples, 0);
  EXPECT_EQ(output_maxval(s), 255U);
}

TEST(Settings, PositionalForms) {
  struct Form {
    std::vector<std::string> args;
    const char* inputname;
    int deducesize;
    int width;
    int height;
  };
  // One argument is a file name, two are the dimensions, and three are the dimensions and then the
  // name. The last row shows how numbers are read: leading white space and a plus sign are
  // accepted, and reading stops at the first character that is not a digit, so "12px" is 12.
  const std::vector<Form> forms = {
      {{}, "-", 1, 0, 0},
      {{"scan.raw"}, "scan.raw", 1, 0, 0},
      {{"640", "480"}, "-", 0, 640, 480},
      {{"640", "480", "scan.raw"}, "scan.raw", 0, 640, 480},
      {{"12px", "\t+7"}, "-", 0, 12, 7},
  };
  for (const Form& f : forms) {
    const SettingsResult r = from(f.args);
    EXPECT_EQ(r.line.problem, "");
    EXPECT_STREQ(r.settings.inputname, f.inputname);
    EXPECT_EQ(r.settings.deducesize, f.deducesize);
    // The zeros in the rows that deduce the size are only fillers, so they are not compared.
    if (!f.deducesize) {
      EXPECT_EQ(r.settings.width, f.width);
      EXPECT_EQ(r.settings.height, f.height);
    }
  }
}

TEST(Settings, EveryBottomFirstNameSetsTheOneFlag) {
  for (const char* name : {"-bottomfirst", "-bt", "-topbottom", "-tb"}) {
    EXPECT_EQ(from({name}).settings.bottomfirst, 1) << name;
  }
  // Two of the names together still give 1: the flag is set, not counted.
  EXPECT_EQ(from({"-bt", "-topbottom"}).settings.bottomfirst, 1);
}

// Every prefix that names one of the converter's options keeps naming it
// beside the library's -help, -version and -quiet, which take the rest.
TEST(Settings, PrefixesOfTheConvertersOptionsStayTheirs) {
  struct Prefix {
    std::vector<std::string> args;
    std::uint32_t headerskip;
    int bpp;
    int help;
    int version;
    int quiet;
  };
  // -h and -he also begin -help, yet they must reach -headerskip; -hel no longer fits -headerskip
  // and so means help. A value may follow as the next argument or after an equals sign, and two
  // dashes work like one.
  const std::vector<Prefix> prefixes = {
      {{"-h", "7"}, 7, 1, 0, 0, 0},  {{"-he", "7"}, 7, 1, 0, 0, 0},    {{"--hea=7"}, 7, 1, 0, 0, 0},
      {{"-bp", "2"}, 0, 2, 0, 0, 0}, {{"-hel"}, 0, 1, 1, 0, 0},        {{"-help"}, 0, 1, 1, 0, 0},
      {{"-v"}, 0, 1, 0, 1, 0},       {{"-q", "-bp=2"}, 0, 2, 0, 0, 1},
  };
  for (const Prefix& p : prefixes) {
    const SettingsResult r = from(p.args);
    EXPECT_EQ(r.line.problem, "") << p.args[0];
    EXPECT_EQ(r.settings.headerskip, p.headerskip) << p.args[0];
    EXPECT_EQ(r.settings.bpp, p.bpp) << p.args[0];
    EXPECT_EQ(r.line.library.help, p.help) << p.args[0];
    EXPECT_EQ(r.line.library.version, p.version) << p.args[0];
    EXPECT_EQ(r.line.library.quiet, p.quiet) << p.args[0];
  }
  // A prefix shared by several of the converter's own options is refused, with all the candidates
  // named.
  EXPECT_EQ(from({"-b"}).line.problem,
            "Option -b is ambiguous: it could be -bottomfirst, -bt, -bpp");
  EXPECT_TRUE(from({"-b"}).line.not_understood);
}

TEST(Settings, OutputMaxval) {
  EXPECT_EQ(output_maxval(from({"-bpp", "2"}).settings), 65535U);
  EXPECT_EQ(output_maxval(from({"-bpp", "2", "-maxval", "1023"}).settings), 1023U);
  // Giving the default value explicitly is accepted and lowered to 255, unlike 70000 with one-byte
  // samples, which is refused.
  EXPECT_EQ(output_maxval(from({"-maxval", "4294967295"}).settings), 255U);
}

// The offset is (maxval + 1) / 2 rounded down: 4095 gives 2048, 100 gives 50 and 1 gives 1.
// Without -signed it is 0.
TEST(Settings, SignedSamplesAreShiftedByHalfTheOutputRange) {
  EXPECT_EQ(from({"-signed"}).settings.signedsamples, 1);
  EXPECT_EQ(sample_offset(from({"-bpp", "2", "-maxval", "4095"}).settings), 0U);
  EXPECT_EQ(sample_offset(from({"-signed"}).settings), 128U);
  EXPECT_EQ(sample_offset(from({"-signed", "-bpp", "2"}).settings), 32768U);
  EXPECT_EQ(sample_offset(from({"-signed", "-bpp", "2", "-maxval", "4095"}).settings), 2048U);
  EXPECT_EQ(sample_offset(from({"-signed", "-maxval", "100"}).settings), 50U);
  EXPECT_EQ(sample_offset(from({"-signed", "-maxval", "1"}).settings), 1U);
}

TEST(SettingsProblem, ChecksInOrder) {
  struct Check {
    std::vector<std::string> args;
    std::string problem;
  };
  // Rows with several mistakes fix which one is reported: bytes per pixel, then maxval, width,
  // height and -rowskip. A -rowskip of 0 counts as not given, while any other value, even -1e-30,
  // conflicts with -bottomfirst. The space in " -0" keeps it from starting with a dash, so that it
  // is read as a height.
  const std::vector<Check> checks = {
      {{"-bpp", "3", "-maxval", "0", "0", "0"},
       "Bytes per pixel (-bpp) must be 1 or 2.  You specified 3."},
      {{"-maxval", "0", "-rowskip", "1"}, "Maxval (-maxval) may not be zero."},
      {{"-maxval", "70000", "0", "1"},
       "You have specified one byte per pixel, but a maxval too large to fit in one byte: 70000"},
      {{"-bpp", "2", "-maxval", "70000", "0", "1"},
       "Maxval must be less than 65536.  You specified 70000."},
      {{"0", "0", "-rowskip", "1", "-bt"}, "Width must be a positive number."},
      {{"1", " -0"}, "Height must be a positive number."},
      {{"-rowskip", "2", "-bottomfirst"},
       "If you specify -rowskip, you must also give the image dimensions."},
      {{"-rowskip", "-1e-30", "-bt", "1", "1"},
       "You canot specify both -rowskip and -bottomfirst.  This is a limitation of this "
       "program."},
      {{"-rowskip", "0", "-bottomfirst"}, ""},
      {{"-rowskip", "0"}, ""},
      {{"-bpp", "2", "-maxval", "65535", "5", "5"}, ""},
      {{"one-argument-skips-dimension-checks"}, ""},
  };
  for (const Check& c : checks) EXPECT_EQ(from(c.args).line.problem, c.problem) << c.args[0];
}

}  // namespace
