/*
 * Builds small DICOM files element by element and checks what the probe reads from them.
 * element_head encodes a tag and length for a given transfer syntax, and the other helpers build
 * values, items, sequences and the file meta group on top of it. A test joins file_meta, some data
 * set elements and pixel data, then checks the verdict and either the stated layout or the reason.
 * Where a layout is stated, the expected headerskip is the length of everything written before the
 * first sample, so the head of PixelData has to come last in that part.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/probe/format_fixture.h"

using namespace std::string_literals;

namespace {

// uid goes into the file meta group, while little and explicit_vr steer how element_head encodes
// the data set. The two must agree, or the file contradicts itself.
struct Syntax {
  const char* uid;
  bool little;
  bool explicit_vr;
};

const Syntax kImplicitLittle = {"1.2.840.10008.1.2", true, false};
const Syntax kExplicitLittle = {"1.2.840.10008.1.2.1", true, true};
const Syntax kExplicitBig = {"1.2.840.10008.1.2.2", false, true};
// As a length, this means that the end is marked by a delimiter instead of being counted.
constexpr std::uint32_t kUndefined = 0xFFFFFFFF;

// In an explicit syntax these VRs get two reserved bytes and a 32-bit length, which makes a
// 12-byte head; with another VR the head is 8 bytes.
bool long_length(const std::string& vr) {
  return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
}

// An element's tag, VR (explicit syntaxes only) and length, without its value.
std::string element_head(const Syntax& s, std::uint16_t group, std::uint16_t element,
                         const std::string& vr, std::uint32_t length) {
  std::string e;
  put16(e, 0, group, s.little);
  put16(e, 2, element, s.little);
  // Items and delimiters, group FFFE, carry no VR even in an explicit syntax, so they share the
  // implicit form: a tag and a 32-bit length.
  if (!s.explicit_vr || group == 0xFFFE) {
    put32(e, 4, length, s.little);
  } else if (long_length(vr)) {
    // The s suffix keeps the two zero bytes; as a plain literal they would end the text at once
    // and add nothing.
    put_text(e, 4, vr + "\0\0"s);
    put32(e, 8, length, s.little);
  } else {
    put_text(e, 4, vr);
    // Only 16 bits are left for the length here, so a value under such a VR must stay below 65536
    // bytes.
    put16(e, 6, length, s.little);
  }
  return e;
}

// The value is written as given, without padding. DICOM values have even length, so callers add
// the space or NUL themselves, as in "RGB ".
std::string element(const Syntax& s, std::uint16_t group, std::uint16_t element,
                    const std::string& vr, const std::string& value) {
  return element_head(s, group, element, vr, static_cast<std::uint32_t>(value.size())) + value;
}

// The value follows the byte order of the syntax, as its tag does; the group is fixed at 0028,
// which holds the image's description.
std::string us(const Syntax& s, std::uint16_t element_number, std::uint16_t value) {
  std::string v;
  put16(v, 0, value, s.little);
  return element(s, 0x0028, element_number, "US", v);
}

// With kUndefined as the length, the item has to be closed by item_end; with a counted length,
// nothing closes it.
std::string item(const Syntax& s, std::uint32_t length) {
  return element_head(s, 0xFFFE, 0xE000, "", length);
}
std::string item_end(const Syntax& s) { return element_head(s, 0xFFFE, 0xE00D, "", 0); }
std::string sequence_end(const Syntax& s) { return element_head(s, 0xFFFE, 0xE0DD, "", 0); }

// The preamble, "DICM" and the file meta group, always explicit VR little endian.
std::string file_meta(const char* uid) {
  // The meta group does not follow the syntax that it names, so a big-endian data set still comes
  // after little-endian meta elements.
  const Syntax meta = kExplicitLittle;
  std::string text = uid;
  // A UID of odd length is padded with NUL: the 17 characters of the implicit syntax's become 18.
  if (text.size() % 2 != 0) text += '\0';
  // Built before the group length, which counts the bytes that follow its own element: 14 + 28 =
  // 42 for explicit little endian.
  const std::string rest =
      element(meta, 0x0002, 0x0001, "OB", "\0\x01"s) + element(meta, 0x0002, 0x0010, "UI", text);
  std::string length;
  put32(length, 0, static_cast<std::uint32_t>(rest.size()), true);
  return std::string(128, '\0') + "DICM" + element(meta, 0x0002, 0x0000, "UL", length) + rest;
}

// An icon image sequence of undefined length, its item of undefined length
// holding an image of its own (Rows, Columns, PixelData) and a nested
// sequence, none of which is the file's image.
std::string icon_sequence(const Syntax& s) {
  // 99 rows and 98 columns differ from the outer 3 and 4, so a reader that takes values from
  // inside the sequence gives a wrong layout. The inner PixelData would likewise end the search
  // too early.
  return element_head(s, 0x0088, 0x0200, "SQ", kUndefined) + item(s, kUndefined) +
         us(s, 0x0010, 99) + us(s, 0x0011, 98) + us(s, 0x0100, 8) +
         element_head(s, 0x0008, 0x1140, "SQ", kUndefined) + item(s, kUndefined) +
         element(s, 0x0008, 0x1150, "UI", "1.2\0"s) + item_end(s) + sequence_end(s) +
         element(s, 0x7FE0, 0x0010, "OB", "\x01\x02\x03\x04"s) + item_end(s) + sequence_end(s);
}

// The data set of a 4 x 3 image of 2 frames of 16-bit samples, 12 of them
// stored, signed, after the icon; what comes before its samples, and the samples.
std::string frames_before_samples(const Syntax& s) {
  // Ends with the head of PixelData alone, so that the result's length leads to the first sample.
  // Its 48 bytes are 4 * 3 samples of 2 bytes in 2 frames, and the high bit 11 is one below the 12
  // stored bits.
  return element(s, 0x0008, 0x0060, "CS", "MR") + icon_sequence(s) + us(s, 0x0002, 1) +
         element(s, 0x0028, 0x0004, "CS", "MONOCHROME2 ") + element(s, 0x0028, 0x0008, "IS", "2 ") +
         us(s, 0x0010, 3) + us(s, 0x0011, 4) + us(s, 0x0100, 16) + us(s, 0x0101, 12) +
         us(s, 0x0102, 11) + us(s, 0x0103, 1) + element_head(s, 0x7FE0, 0x0010, "OW", 48);
}

TEST(DicomFormat, ReadsEveryUncompressedTransferSyntax) {
  for (const Syntax& s : {kImplicitLittle, kExplicitLittle, kExplicitBig}) {
    const std::string before = file_meta(s.uid) + frames_before_samples(s);
    // Another element follows the samples, so PixelData need not reach the end of the file.
    const std::string file =
        before + std::string(48, '\x7f') + element(s, 0xFFFC, 0xFFFC, "OB", std::string(6, '\0'));
    const FormatFound got = found_in(file);
    EXPECT_EQ(format_name(got), "DICOM") << s.uid;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << s.uid << ": " << got.reading.why;
    // The bits are the 12 stored ones, while the 2 bytes per sample come from the 16 allocated.
    EXPECT_EQ(stated_fields(got.reading), (Expected{4, 3, 2, 2, s.little, true, 12, before.size()}))
        << s.uid;
  }
}

TEST(DicomFormat, ReadsEightBitWhiteAtZeroSamplesPastASequenceOfDefinedLength) {
  const Syntax s = kExplicitLittle;
  // These 7 x 7 dimensions lie inside a sequence whose length is counted, 20 bytes in the item,
  // and must be skipped with it.
  const std::string inner = us(s, 0x0010, 7) + us(s, 0x0011, 7);
  const std::string sequence =
      element(s, 0x0008, 0x1140, "SQ", item(s, static_cast<std::uint32_t>(inner.size())) + inner);
  const std::string before = file_meta(s.uid) + sequence +
                             element(s, 0x0028, 0x0004, "CS", "MONOCHROME1 ") + us(s, 0x0010, 2) +
                             us(s, 0x0011, 5) + us(s, 0x0100, 8) + us(s, 0x0101, 8) +
                             us(s, 0x0103, 0) + element_head(s, 0x7FE0, 0x0010, "OB", 10);
  const FormatFound got = found_in(before + std::string(10, '\x10'));
  EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << got.reading.why;
  // Without NumberOfFrames there is one slice. Samples of one byte are expected as not
  // little-endian although the syntax is.
  EXPECT_EQ(stated_fields(got.reading), (Expected{5, 2, 1, 1, false, false, 8, before.size()}));
}

TEST(DicomFormat, FindsPixelDataInTheInputsLastBytes) {
  const Syntax s = kExplicitLittle;
  // The 5000-byte element pushes the head of PixelData to byte 5228 of 5252, far beyond the 600
  // bytes kept from the start.
  const std::string before = file_meta(s.uid) + us(s, 0x0010, 3) + us(s, 0x0011, 4) +
                             us(s, 0x0100, 8) +
                             element(s, 0x0029, 0x1010, "OB", std::string(5000, '\x33')) +
                             element_head(s, 0x7FE0, 0x0010, "OB", 12);
  const std::string file = before + std::string(12, '\x44');
  FormatInput input;
  input.data = bytes_of(file);
  input.kept = 600;
  input.size = file.size();
  // Without the tail, PixelData cannot be reached, and the reading is damaged instead of being
  // without pixel data.
  EXPECT_EQ(find_format(input).reading.verdict, FormatVerdict::Damaged);
  // The last 1000 bytes start at 4252, inside the long element's value, so the reader has to keep
  // counting offsets from the start of the file.
  input.tail = bytes_of(file) + file.size() - 1000;
  input.tail_size = 1000;
  const FormatFound got = find_format(input);
  EXPECT_EQ(got.reading.verdict, FormatVerdict::Stated) << got.reading.why;
  EXPECT_EQ(got.reading.headerskip, before.size());
}

TEST(DicomFormat, RefusesSamplesGravlinDoesNotConvert) {
  const Syntax s = kExplicitLittle;
  const std::string image = us(s, 0x0010, 2) + us(s, 0x0011, 2);
  const std::string pixels = element(s, 0x7FE0, 0x0010, "OW", std::string(8, '\0'));
  // The reason is compared word for word. The file with syntax 1.2.840.10008.1.2.1.99 has only two
  // bytes after its meta group, so the UID must be enough to refuse it. The encapsulated case
  // names an uncompressed syntax, and there the undefined length of PixelData gives it away.
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {file_meta("1.2.840.10008.1.2.4.50") + image + us(s, 0x0100, 8) + pixels,
       "compressed samples (transfer syntax 1.2.840.10008.1.2.4.50)"},
      {file_meta("1.2.840.10008.1.2.1.99") + "\x78\x9c"s,
       "compressed samples (transfer syntax "
       "1.2.840.10008.1.2.1.99)"},
      {file_meta(s.uid) + us(s, 0x0002, 3) + element(s, 0x0028, 0x0004, "CS", "RGB ") + image +
           us(s, 0x0100, 8) + pixels,
       "RGB colour samples"},
      {file_meta(s.uid) + element(s, 0x0028, 0x0004, "CS", "PALETTE COLOR ") + image +
           us(s, 0x0100, 8) + pixels,
       "palette colour samples"},
      {file_meta(s.uid) + image + us(s, 0x0100, 32) + us(s, 0x0101, 32) +
           element(s, 0x7FE0, 0x0010, "OW", std::string(16, '\0')),
       "32-bit samples"},
      {file_meta(s.uid) + image + us(s, 0x0100, 16) +
           element_head(s, 0x7FE0, 0x0010, "OB", kUndefined) + item(s, 0) + item(s, 4) +
           "\xff\xd8\xff\xd9"s + sequence_end(s),
       "compressed samples (encapsulated pixel data)"},
      {file_meta(s.uid) + image + element(s, 0x7FE0, 0x0008, "OF", std::string(16, '\0')),
       "32-bit floating-point samples"},
      {file_meta(s.uid) + element(s, 0x0010, 0x0010, "PN", "Doe^J ") + image, "no pixel data"},
  };
  for (const auto& c : cases) {
    const FormatFound got = found_in(c.file);
    EXPECT_EQ(format_name(got), "DICOM") << c.why;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Unconvertible)
        << c.why << ": " << got.reading.why;
    EXPECT_EQ(got.reading.why, c.why);
  }
}

TEST(DicomFormat, DoesNotBelieveADamagedHeader) {
  const Syntax s = kExplicitLittle;
  const std::string meta = file_meta(s.uid);
  const std::string image = us(s, 0x0010, 2) + us(s, 0x0011, 2) + us(s, 0x0100, 16);
  // 8 bytes fit the 2 x 2 image of 16-bit samples exactly, so a case that uses them is damaged by
  // its other elements.
  const std::string pixels = element(s, 0x7FE0, 0x0010, "OW", std::string(8, '\0'));
  // The 24 bytes of the many-frames case would be three frames that no element announces. The
  // length 0xFFFFFFF0 is a counted one, just below kUndefined, and added to an offset in 32 bits
  // it would wrap round.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"samples cut short", meta + image + element_head(s, 0x7FE0, 0x0010, "OW", 8) + "\0\0\0"s},
      {"PixelData shorter than the image",
       meta + image + element(s, 0x7FE0, 0x0010, "OW", std::string(6, '\0'))},
      {"PixelData of many frames, NumberOfFrames left out",
       meta + image + element(s, 0x7FE0, 0x0010, "OW", std::string(24, '\0'))},
      {"an element longer than the file",
       meta + element_head(s, 0x0029, 0x1010, "OB", 0xFFFFFFF0) + image + pixels},
      {"an item longer than the file", meta + element_head(s, 0x0008, 0x1140, "SQ", kUndefined) +
                                           item(s, 0xFFFFFF00) + sequence_end(s) + image + pixels},
      {"a sequence never closed",
       meta + element_head(s, 0x0008, 0x1140, "SQ", kUndefined) + item(s, 0) + image + pixels},
      {"BitsStored above BitsAllocated", meta + image + us(s, 0x0101, 17) + pixels},
      {"NumberOfFrames no number",
       meta + element(s, 0x0028, 0x0008, "IS", "two ") + image + pixels},
      {"NumberOfFrames 0", meta + element(s, 0x0028, 0x0008, "IS", "0 ") + image + pixels},
      {"no Rows", meta + us(s, 0x0011, 2) + us(s, 0x0100, 16) + pixels},
      {"no Columns in the data set, only in a sequence",
       meta + element_head(s, 0x0088, 0x0200, "SQ", kUndefined) + item(s, kUndefined) +
           us(s, 0x0011, 2) + item_end(s) + sequence_end(s) + us(s, 0x0010, 2) + us(s, 0x0100, 16) +
           pixels},
      {"a file meta group cut short", meta.substr(0, meta.size() - 3)},
  };
  for (const auto& c : cases) {
    const FormatFound got = found_in(c.file);
    EXPECT_EQ(format_name(got), "DICOM") << c.name;
    EXPECT_EQ(got.reading.verdict, FormatVerdict::Damaged) << c.name << ": " << got.reading.why;
    // The wording is left open here, but a damaged reading must give some reason.
    EXPECT_FALSE(got.reading.why.empty()) << c.name;
  }
}

TEST(DicomFormat, NestingDeeperThanAnyWriterMakesIsDamaged) {
  const Syntax s = kImplicitLittle;
  std::string open, close;
  // Each round adds one level, and repeating the pair in close shuts the levels from the inside
  // out. The 100 sequences are thus well formed, and their depth is what makes the file damaged; a
  // file merely lacking pixel data is unconvertible.
  for (int i = 0; i < 100; ++i) {
    open += element_head(s, 0x0008, 0x1140, "SQ", kUndefined) + item(s, kUndefined);
    close += item_end(s) + sequence_end(s);
  }
  const FormatFound got = found_in(file_meta(s.uid) + open + close);
  EXPECT_EQ(got.reading.verdict, FormatVerdict::Damaged);
}

TEST(DicomFormat, NeedsTheMagicAfterThePreamble) {
  std::string file = file_meta(kExplicitLittle.uid) + us(kExplicitLittle, 0x0010, 2);
  // 131 bytes hold the 128-byte preamble and only "DIC".
  EXPECT_EQ(format_name(found_in(file.substr(0, 131))), "none");
  file[129] = 'X';
  EXPECT_EQ(format_name(found_in(file)), "none");
}

}  // namespace
