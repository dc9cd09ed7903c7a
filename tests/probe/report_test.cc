#include "probe/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Layout sixteen_bit() {
  Layout layout;
  layout.width = 1280;
  layout.height = 1024;
  layout.bpp = 2;
  layout.littleendian = true;
  layout.headerskip = 512;
  layout.bits = 12;
  layout.confidence = 0.97;
  layout.reason = "rows repeat every 2560 bytes; 12-bit samples, low byte first; 512-byte header";
  return layout;
}

TEST(ShellQuoted, PlainNamesStayAndOthersAreQuoted) {
  const struct {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"frame.raw", "frame.raw"},
      {"dir/frame_01.raw", "dir/frame_01.raw"},
      {"my frame.raw", "'my frame.raw'"},
      {"it's.raw", "'it'\\''s.raw'"},
      {"$(rm -rf).raw", "'$(rm -rf).raw'"},
      {"-frame.raw", "./-frame.raw"},
      {"-a b", "'./-a b'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_quoted(c.name), c.quoted) << c.name;
}

TEST(GravlinCommand, OptionsOnlyWhereNeeded) {
  EXPECT_EQ(gravlin_command(sixteen_bit(), "frame.raw"),
            "gravlin -bpp 2 -littleendian -headerskip 512 1280 1024 frame.raw");
  Layout plain;
  plain.width = 640;
  plain.height = 480;
  plain.rowskip = 3;
  EXPECT_EQ(gravlin_command(plain, "a b.raw"), "gravlin -rowskip 3 640 480 'a b.raw'");
  // Standard input is not named: gravlin reads it by default.
  EXPECT_EQ(gravlin_command(plain, "-"), "gravlin -rowskip 3 640 480");
}

TEST(CommandLines, CommandThenConfidenceAndReason) {
  EXPECT_EQ(command_lines({sixteen_bit()}, "frame.raw"),
            "gravlin -bpp 2 -littleendian -headerskip 512 1280 1024 frame.raw  # 0.97: rows repeat "
            "every 2560 bytes; 12-bit samples, low byte first; 512-byte header\n");
}

TEST(JsonReport, EveryFieldAndEscapedText) {
  Layout layout = sixteen_bit();
  layout.trailing = -3;
  EXPECT_EQ(
      json_report({layout}, "a\"b\\c\n.raw", 2621952),
      "{\"file\": \"a\\\"b\\\\c\\u000a.raw\", \"size\": 2621952, \"candidates\": [{\"width\": "
      "1280, \"height\": 1024, \"bpp\": 2, \"littleendian\": true, \"headerskip\": 512, "
      "\"rowskip\": 0, \"trailing\": -3, \"confidence\": 0.970, \"command\": \"gravlin -bpp 2 "
      "-littleendian -headerskip 512 1280 1024 'a\\\"b\\\\c\\u000a.raw'\", \"reason\": \"rows "
      "repeat every 2560 bytes; 12-bit samples, low byte first; 512-byte header\"}]}\n");
  EXPECT_EQ(json_report({}, "x", 0), "{\"file\": \"x\", \"size\": 0, \"candidates\": []}\n");
}

}  // namespace
