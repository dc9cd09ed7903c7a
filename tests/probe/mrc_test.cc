/*
 * Builds small MRC files in memory and checks what the format probe reports of them: the stated
 * layout, a sample type it cannot convert, or damage. Each case fills an Mrc, mrc_file turns it
 * into bytes, and the verdict, reason and fields that come back are compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/probe/format_fixture.h"

namespace {

struct Mrc {
  bool little = true;
  std::uint8_t stamp = 0x44;  // the machine stamp's first byte; 0: none
  std::int32_t nx = 4, ny = 3, nz = 2, mode = 1, nsymbt = 0;
  // Set apart from the dimensions so that a case can make the file too short; the defaults agree,
  // 4 x 3 x 2 samples of 2 bytes being 48.
  std::size_t data_bytes = 48;
};

// The 1024-byte header: nx, ny, nz, mode at 0..15, nsymbt at 92, "MAP " at
// 208, the machine stamp at 212; then the extended header and the samples.
std::string mrc_file(const Mrc& m) {
  std::string f(1024, '\0');
  put32(f, 0, static_cast<std::uint32_t>(m.nx), m.little);
  put32(f, 4, static_cast<std::uint32_t>(m.ny), m.little);
  put32(f, 8, static_cast<std::uint32_t>(m.nz), m.little);
  put32(f, 12, static_cast<std::uint32_t>(m.mode), m.little);
  put32(f, 64, 1, m.little);  // mapc, mapr, maps
  put32(f, 68, 2, m.little);
  put32(f, 72, 3, m.little);
  put32(f, 92, static_cast<std::uint32_t>(m.nsymbt), m.little);
  put32(f, 108, 20140, m.little);
  put_text(f, 208, "MAP ");
  f[212] = static_cast<char>(m.stamp);
  // Only 0x44 has a different second byte; 0x11 and 0 are repeated.
  f[213] = static_cast<char>(m.stamp == 0x44 ? 0x41 : m.stamp);
  // A negative nsymbt adds no bytes, as its cast to size_t would ask for a huge string; the field
  // at 92 still holds the negative number.
  f += std::string(static_cast<std::size_t>(m.nsymbt > 0 ? m.nsymbt : 0), '\x01');
  f += std::string(m.data_bytes, '\x80');
  return f;
}

TEST(MrcFormat, ReadsTheStatedLayout) {
  const struct {
    const char* name;
    Mrc mrc;
    // In order: width, height, sections, bytes per sample, little-endian, signed, bits, offset of
    // the samples.
    Expected want;
  } cases[] = {
      {"little-endian int16", {true, 0x44, 4, 3, 2, 1, 0, 48}, {4, 3, 2, 2, true, true, 16, 1024}},
      {"big-endian uint16", {false, 0x11, 5, 2, 1, 6, 0, 20}, {5, 2, 1, 2, false, false, 16, 1024}},
      {"int8 after an extended header",
       {true, 0x44, 3, 2, 4, 0, 80, 24},
       {3, 2, 4, 1, false, true, 8, 1104}},
      {"no machine stamp: the order in which the mode is known",
       {false, 0, 2, 2, 3, 1, 0, 24},
       {2, 2, 3, 2, false, true, 16, 1024}},
  };
  // Without a stamp, mode 1 stored high byte first would read as 16777216 in the other order, so
  // only big-endian gives a known mode.
  for (const auto& c : cases) {
    const FormatFound got = found_in(mrc_file(c.mrc));
    EXPECT_EQ(format_name(got), "MRC") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << c.name << ": " << got.reading.why;
    EXPECT_EQ(stated_fields(got.reading), c.want) << c.name;
  }
}

TEST(MrcFormat, RefusesAndDoubts) {
  // The sample bytes match the dimensions (4 x 3 x 2 x 4 = 96), so only the mode can cause the
  // refusal.
  const FormatFound floats = found_in(mrc_file({false, 0x11, 4, 3, 2, 2, 0, 96}));
  EXPECT_EQ(floats.reading.verdict, FormatVerdict::Unconvertible);
  EXPECT_EQ(floats.reading.why, "32-bit floating-point samples");
  const FormatFound rgb = found_in(mrc_file({true, 0x44, 4, 3, 1, 16, 0, 36}));
  EXPECT_EQ(rgb.reading.verdict, FormatVerdict::Unconvertible);
  EXPECT_EQ(rgb.reading.why, "RGB colour samples");
  const FormatFound unknown = found_in(mrc_file({false, 0x11, 4, 3, 1, 7, 0, 12}));
  EXPECT_EQ(unknown.reading.verdict, FormatVerdict::Unconvertible);
  EXPECT_EQ(unknown.reading.why, "samples of mode 7");

  const struct {
    const char* name;
    Mrc mrc;
  } damaged[] = {
      {"more than the file holds", {true, 0x44, 4, 3, 2, 1, 0, 47}},
      {"no sections", {true, 0x44, 4, 3, 0, 1, 0, 48}},
      {"a negative extended header", {true, 0x44, 4, 3, 1, 0, -8, 12}},
  };
  for (const auto& c : damaged) {
    const FormatFound got = found_in(mrc_file(c.mrc));
    EXPECT_EQ(format_name(got), "MRC") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Damaged) << c.name;
  }
  std::string long_extended_header = mrc_file({true, 0x44, 4, 3, 1, 0, 0, 12});
  // Written in afterwards, since mrc_file would append a gigabyte to match it.
  put32(long_extended_header, 92, 1 << 30, true);
  EXPECT_EQ(found_in(long_extended_header).reading.verdict, FormatVerdict::Damaged);
}

}  // namespace
