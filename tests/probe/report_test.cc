/*
 * Compares the texts that the probe prints for a layout with the exact strings expected, so a
 * changed space, option order or digit fails a test. Two fixture layouts are copied and altered a
 * field at a time, and the tests go from the parts to the whole. First come the quoting of file
 * names and the gravlin command built with it, then the reason, and last the two outputs that
 * carry both, command lines and JSON. Quoting is layered: the JSON report escapes a command whose
 * file name is already quoted for the shell.
 */
#include "probe/report.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Two-byte samples, low byte first, with 12 of the 16 bits in use, so its command needs -maxval
// 4095 (2^12 - 1). The row length in the reason is 1280 x 2 = 2560 bytes.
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

// Sets only the size and the padding after each row. The bare command "gravlin 640 480" expected
// below rests on Layout's defaults for the rest, so a changed default shows up here.
Layout eight_bit(std::uint32_t rowskip = 0) {
  Layout layout;
  layout.width = 640;
  layout.height = 480;
  layout.rowskip = rowskip;
  return layout;
}

TEST(ShellQuoted, PlainNamesStayAndOthersAreQuoted) {
  // Quotes alone do not stop a program from reading a leading dash as an option, hence the "./",
  // which goes inside the quotes when those are needed too. A single quote closes the quoted part,
  // is escaped outside it and opens a new one. Bytes made by printf are in octal, 0x1f as 037, and
  // their $(...) stands in double quotes so that the shell does not split the result. The literal
  // "a\x1f" is cut before "b" because b would be read as one more hex digit.
  const struct {
    std::string name;
    std::string quoted;
  } cases[] = {
      {"frame.raw", "frame.raw"},
      {"dir/frame_01.raw", "dir/frame_01.raw"},
      {"a=b,c:d@e%f+g.raw", "a=b,c:d@e%f+g.raw"},
      {"my frame.raw", "'my frame.raw'"},
      {"it's.raw", "'it'\\''s.raw'"},
      {"$(rm -rf).raw", "'$(rm -rf).raw'"},
      {"\"x\".raw", "'\"x\".raw'"},
      {"-frame.raw", "./-frame.raw"},
      {"-x", "./-x"},
      {"-a b", "'./-a b'"},
      {"", "''"},
      // Expanded by some shell when bare: home directories, globs, and
      // zsh's =command.
      {"~", "'~'"},
      {"~/x.raw", "'~/x.raw'"},
      {"*", "'*'"},
      {"a?.raw", "'a?.raw'"},
      {"[ab].raw", "'[ab].raw'"},
      {"=x.raw", "'=x.raw'"},
      // A newline is fine inside single quotes.
      {"a\nb.raw", "'a\nb.raw'"},
      {"caf\xc3\xa9.raw", "'caf\xc3\xa9.raw'"},
      // Control characters and bytes that are not UTF-8 are made by printf,
      // so that no such byte reaches a terminal from the line.
      {"a\x1f"
       "b",
       "'a'\"$(printf '\\037')\"'b'"},
      {"\x80\xff.raw", "\"$(printf '\\200\\377')\"'.raw'"},
      {"x\xc2\x9b", "'x'\"$(printf '\\302\\233')\""},
      {"\t'", "\"$(printf '\\011')\"''\\'''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_quoted(c.name), c.quoted) << c.name;
}

TEST(GravlinCommand, OptionsFromTheLayout) {
  // All 16 bits in use fill the two-byte sample, so no -maxval is expected; high byte first drops
  // -littleendian as well.
  Layout sixteen = sixteen_bit();
  sixteen.bits = 16;
  sixteen.littleendian = false;
  Layout ten = sixteen_bit();
  ten.bits = 10;
  // -maxval comes from the bits alone, signed or not: 2^15 - 1 = 32767. At 16 signed bits it is
  // left out again, as for unsigned samples.
  Layout fifteen_signed = sixteen_bit();
  fifteen_signed.bits = 15;
  fifteen_signed.signed_samples = true;
  Layout sixteen_signed = sixteen;
  sixteen_signed.signed_samples = true;
  Layout six_of_eight = eight_bit();
  six_of_eight.bits = 6;
  Layout bottom_up = eight_bit();
  bottom_up.bottomfirst = true;
  // Together with the case above it shows that padding decides: -bottomfirst is given at rowskip 0
  // and gives way to -rowskip 3 here.
  Layout bottom_up_padded = eight_bit(3);
  bottom_up_padded.bottomfirst = true;
  // Slices lie one below the other and the height counts the rows of them all, so the command has
  // no option for them.
  Layout slices = eight_bit();
  slices.slices = 4;
  // A PGM's maxval 1000 or 100, as its header states it: not 1023 or 127.
  Layout stated_thousand = sixteen;
  // The bits alone would give 1023; the stated maxval has to win over them.
  stated_thousand.bits = 10;
  stated_thousand.maxval = 1000;
  Layout stated_hundred = eight_bit();
  stated_hundred.bits = 7;
  stated_hundred.maxval = 100;
  // 255 is the full range of a byte, so even a stated maxval adds no option.
  Layout stated_full = eight_bit();
  stated_full.maxval = 255;
  const struct {
    const char* name;
    Layout layout;
    const char* command;
  } cases[] = {
      {"12 bits", sixteen_bit(),
       "gravlin -bpp 2 -littleendian -headerskip 512 -maxval 4095 1280 1024 frame.raw"},
      {"16 bits", sixteen, "gravlin -bpp 2 -headerskip 512 1280 1024 frame.raw"},
      {"10 bits", ten,
       "gravlin -bpp 2 -littleendian -headerskip 512 -maxval 1023 1280 1024 frame.raw"},
      {"15 signed bits", fifteen_signed,
       "gravlin -bpp 2 -littleendian -headerskip 512 -signed -maxval 32767 1280 1024 frame.raw"},
      {"16 signed bits", sixteen_signed,
       "gravlin -bpp 2 -headerskip 512 -signed 1280 1024 frame.raw"},
      {"8 bits", eight_bit(), "gravlin 640 480 frame.raw"},
      {"6 bits of a byte", six_of_eight, "gravlin -maxval 63 640 480 frame.raw"},
      {"stated maxval 1000", stated_thousand,
       "gravlin -bpp 2 -headerskip 512 -maxval 1000 1280 1024 frame.raw"},
      {"stated maxval 100", stated_hundred, "gravlin -maxval 100 640 480 frame.raw"},
      {"stated maxval 255", stated_full, "gravlin 640 480 frame.raw"},
      {"padding", eight_bit(3), "gravlin -rowskip 3 640 480 frame.raw"},
      {"bottom first", bottom_up, "gravlin -bottomfirst 640 480 frame.raw"},
      // gravlin cannot read bottom-first rows with padding: top first.
      {"bottom first with padding", bottom_up_padded, "gravlin -rowskip 3 640 480 frame.raw"},
      {"slices one below the other", slices, "gravlin 640 480 frame.raw"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gravlin_command(c.layout, "frame.raw"), c.command) << c.name;
}

TEST(GravlinCommand, FileNamedOrStandardInput) {
  EXPECT_EQ(gravlin_command(eight_bit(3), "a b.raw"), "gravlin -rowskip 3 640 480 'a b.raw'");
  EXPECT_EQ(gravlin_command(eight_bit(3), "-x"), "gravlin -rowskip 3 640 480 ./-x");
  // Standard input is not named: gravlin reads it by default.
  EXPECT_EQ(gravlin_command(eight_bit(3), "-"), "gravlin -rowskip 3 640 480");
}

// The padding missing after the last row is fed after the input, and
// gravlin stays last on the line, for an option added after it.
TEST(GravlinCommand, MissingPaddingIsFed) {
  // A negative trailing counts the bytes that the input lacks at its end: -3 becomes "head -c 3
  // /dev/zero". The && keeps the zeros from following a cat that failed.
  Layout cut = eight_bit(3);
  cut.trailing = -3;
  EXPECT_EQ(gravlin_command(cut, "frame.raw"),
            "{ cat -- frame.raw && head -c 3 /dev/zero; } | gravlin -rowskip 3 640 480");
  // The name gets its "./" here too, although "--" already ends cat's options.
  EXPECT_EQ(gravlin_command(cut, "-a b"),
            "{ cat -- './-a b' && head -c 3 /dev/zero; } | gravlin -rowskip 3 640 480");
  // With standard input cat gets no operand at all and passes on what it reads.
  EXPECT_EQ(gravlin_command(cut, "-"),
            "{ cat && head -c 3 /dev/zero; } | gravlin -rowskip 3 640 480");
  // Only part of the last padding is missing: 11 of its 16 bytes are there and 5 are fed. The
  // header goes through cat with the rest, so gravlin still has to skip it.
  Layout partly = sixteen_bit();
  partly.rowskip = 16;
  partly.trailing = -5;
  EXPECT_EQ(gravlin_command(partly, "f"),
            "{ cat -- f && head -c 5 /dev/zero; } | gravlin -bpp 2 -littleendian -headerskip 512 "
            "-rowskip 16 -maxval 4095 1280 1024");
}

TEST(PrintedReason, BottomFirstWithPaddingSaysToFlip) {
  Layout layout = eight_bit(3);
  layout.reason = "BMP: 640 x 480 8-bit samples";
  EXPECT_EQ(printed_reason(layout), "BMP: 640 x 480 8-bit samples");
  // The note needs both bottom-first rows and padding. That is the case in which the command
  // leaves out -bottomfirst, so its result comes out upside down.
  layout.bottomfirst = true;
  EXPECT_EQ(printed_reason(layout),
            "BMP: 640 x 480 8-bit samples; rows are stored bottom first, which gravlin cannot "
            "read with padding: flip the result top to bottom");
  // Without padding the command carries -bottomfirst itself, and a note to flip would turn a right
  // picture over.
  layout.rowskip = 0;
  EXPECT_EQ(printed_reason(layout), "BMP: 640 x 480 8-bit samples");
}

// The reason on a line of its own, then the bare command: an option added
// to the output of -top 1 reaches gravlin, and the last line is a command.
TEST(CommandLines, ReasonLineThenCommandLine) {
  // Confidence is printed with two decimals here, so 0.024 becomes 0.02; the JSON report has
  // three. The newline in the reason must come out as the text \x0a: a raw one would end the shell
  // comment and leave "b" as a command of its own.
  Layout second = eight_bit(3);
  second.confidence = 0.024;
  second.reason = "a\nb";
  EXPECT_EQ(command_lines({sixteen_bit(), second}, "frame.raw"),
            "# 0.97: rows repeat every 2560 bytes; 12-bit samples, low byte first; 512-byte "
            "header\n"
            "gravlin -bpp 2 -littleendian -headerskip 512 -maxval 4095 1280 1024 frame.raw\n"
            "# 0.02: a\\x0ab\n"
            "gravlin -rowskip 3 640 480 frame.raw\n");
}

TEST(JsonString, AnyBytesBecomeValidUtf8) {
  // Backslashes are doubled twice, once by JSON and once by the C++ literal: byte 0x80 becomes the
  // text \x80, which is \\x80 in JSON. In the last case the backslash before x41 is itself written
  // as \x5c, so that a reader who turns \xHH back into bytes gets the name as it was. The one
  // before "xg" cannot be mistaken for a byte and gets JSON's escape only.
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain.raw", "\"plain.raw\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\x1f\x7f", "\"\\u000a\\u001f\\u007f\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"\xc2\x85", "\"\\u0085\""},  // a C1 control
      // Not UTF-8: each byte as the text \xHH.
      {"\x80\xff", "\"\\\\x80\\\\xff\""},
      {"\xe9t\xc3", "\"\\\\xe9t\\\\xc3\""},                      // cut short
      {"\xc0\xaf", "\"\\\\xc0\\\\xaf\""},                        // overlong
      {"\xed\xa0\x80", "\"\\\\xed\\\\xa0\\\\x80\""},             // a surrogate
      {"\xf4\x90\x80\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\""},  // past U+10FFFF
      // A backslash that would read as such a byte is one too.
      {"\\x41\\xg", "\"\\\\x5cx41\\\\xg\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(JsonReport, EveryField) {
  Layout layout = sixteen_bit();
  // Missing padding makes the command a pipeline, so the report is tested with the file name
  // inside the braces as well as at the end of a plain command.
  layout.trailing = -3;
  layout.rowskip = 3;
  // The opposite of the first candidate in the optional fields: a format instead of null, signed
  // samples, two slices, bottom first.
  Layout stated = eight_bit();
  stated.format = "BMP";
  stated.bits = 8;
  stated.signed_samples = true;
  stated.slices = 2;
  stated.bottomfirst = true;
  stated.confidence = 1.0;
  stated.reason = "stated";
  // The name holds a double quote, a backslash and a newline. The shell's single quotes keep all
  // three as they are, and JSON then escapes them within the command just as in "file". The size
  // is printed as passed: 512 + 1280 x 2 x 1024 = 2621952 leaves out the padding set above.
  EXPECT_EQ(
      json_report({layout, stated}, "a\"b\\c\n.raw", 2621952),
      "{\"file\": \"a\\\"b\\\\c\\u000a.raw\", \"size\": 2621952, \"candidates\": [{\"width\": "
      "1280, \"height\": 1024, \"bpp\": 2, \"littleendian\": true, \"headerskip\": 512, "
      "\"rowskip\": 3, \"trailing\": -3, \"confidence\": 0.970, \"command\": \"{ cat -- "
      "'a\\\"b\\\\c\\u000a.raw' && head -c 3 /dev/zero; } | gravlin -bpp 2 -littleendian -headerskip "
      "512 -rowskip 3 -maxval 4095 1280 1024\", \"reason\": \"rows repeat every 2560 bytes; "
      "12-bit samples, low byte first; 512-byte header\", \"format\": null, \"bits\": 12, "
      "\"signed\": false, \"slices\": 1, \"bottomfirst\": false}, "
      "{\"width\": 640, \"height\": 480, \"bpp\": 1, \"littleendian\": false, \"headerskip\": 0, "
      "\"rowskip\": 0, \"trailing\": 0, \"confidence\": 1.000, \"command\": \"gravlin -signed "
      "-bottomfirst 640 480 'a\\\"b\\\\c\\u000a.raw'\", \"reason\": \"stated\", \"format\": "
      "\"BMP\", \"bits\": 8, \"signed\": true, \"slices\": 2, \"bottomfirst\": true}]}\n");
  // No candidates still give a complete object with an empty array, not null or a missing key.
  EXPECT_EQ(json_report({}, "x", 0), "{\"file\": \"x\", \"size\": 0, \"candidates\": []}\n");
}

}  // namespace
