// DICOM files (Part 10): a 128-byte preamble, "DICM", the file meta group in
// explicit VR little endian naming the transfer syntax, then the data set,
// whose elements are walked to PixelData. Only the uncompressed syntaxes are
// read; every length from the file is checked before it is used, and
// sequences are stepped over whole, so that an icon's Rows or PixelData
// inside one is never taken for the image's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probe/formats/format.h"
#include "probe/formats/format_bytes.h"
#include "probe/formats/stated_reading.h"

namespace {

constexpr std::uint64_t kPreamble = 128;
constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFF;
constexpr int kDeepestNesting = 32;

constexpr std::uint32_t tag(std::uint32_t group, std::uint32_t element) {
  return group << 16 | element;
}
constexpr std::uint32_t kMetaGroupLength = tag(0x0002, 0x0000);
constexpr std::uint32_t kTransferSyntax = tag(0x0002, 0x0010);
constexpr std::uint32_t kSamplesPerPixel = tag(0x0028, 0x0002);
constexpr std::uint32_t kPhotometric = tag(0x0028, 0x0004);
constexpr std::uint32_t kNumberOfFrames = tag(0x0028, 0x0008);
constexpr std::uint32_t kRows = tag(0x0028, 0x0010);
constexpr std::uint32_t kColumns = tag(0x0028, 0x0011);
constexpr std::uint32_t kBitsAllocated = tag(0x0028, 0x0100);
constexpr std::uint32_t kBitsStored = tag(0x0028, 0x0101);
constexpr std::uint32_t kPixelRepresentation = tag(0x0028, 0x0103);
constexpr std::uint32_t kFloatPixelData = tag(0x7FE0, 0x0008);
constexpr std::uint32_t kDoubleFloatPixelData = tag(0x7FE0, 0x0009);
constexpr std::uint32_t kPixelData = tag(0x7FE0, 0x0010);
constexpr std::uint32_t kItem = tag(0xFFFE, 0xE000);
constexpr std::uint32_t kItemEnd = tag(0xFFFE, 0xE00D);
constexpr std::uint32_t kSequenceEnd = tag(0xFFFE, 0xE0DD);

// The input's bytes where they are at hand: its first bytes, and its last
// ones, where PixelData often lies in a file longer than the first.
struct Bytes {
  const FormatInput& input;

  // The n bytes at pos, or null when they are not all at hand.
  const std::uint8_t* at(std::uint64_t pos, std::uint64_t n) const {
    if (pos <= input.kept && n <= input.kept - pos) return input.data + pos;
    if (input.tail == nullptr || input.tail_size > input.size) return nullptr;
    const std::uint64_t start = input.size - input.tail_size;
    if (pos >= start && pos <= input.size && n <= input.size - pos)
      return input.tail + (pos - start);
    return nullptr;
  }
};

struct Syntax {
  bool little = true;
  bool explicit_vr = true;
};

constexpr Syntax kImplicitLittle = {true, false};

struct Element {
  std::uint32_t tag = 0;
  char vr[2] = {0, 0};  // zeros where the element carries none
  std::uint32_t length = 0;
  std::uint64_t value = 0;  // where its value starts
};

bool is_vr(const std::uint8_t* p) {
  return p[0] >= 'A' && p[0] <= 'Z' && p[1] >= 'A' && p[1] <= 'Z';
}

// The VRs whose length takes four bytes, after two reserved ones.
bool has_long_length(const char vr[2]) {
  static constexpr const char* kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                          "SV", "UC", "UN", "UR", "UT", "UV"};
  for (const char* l : kLong)
    if (vr[0] == l[0] && vr[1] == l[1]) return true;
  return false;
}

// The element that starts at pos, or nothing when its bytes are not at hand.
std::optional<Element> element_at(const Bytes& bytes, std::uint64_t pos, Syntax syntax) {
  const std::uint8_t* p = bytes.at(pos, 8);
  if (p == nullptr) return std::nullopt;
  Element e;
  e.tag = tag(u16_at(p, syntax.little), u16_at(p + 2, syntax.little));
  // Items and delimiters never carry a VR; an element without one in an
  // explicit syntax is one a careless writer left implicit.
  if (!syntax.explicit_vr || (e.tag >> 16) == 0xFFFE || !is_vr(p + 4)) {
    e.length = u32_at(p + 4, syntax.little);
    e.value = pos + 8;
    return e;
  }
  e.vr[0] = static_cast<char>(p[4]);
  e.vr[1] = static_cast<char>(p[5]);
  if (!has_long_length(e.vr)) {
    e.length = u16_at(p + 6, syntax.little);
    e.value = pos + 8;
    return e;
  }
  p = bytes.at(pos, 12);
  if (p == nullptr) return std::nullopt;
  e.length = u32_at(p + 8, syntax.little);
  e.value = pos + 12;
  return e;
}

std::optional<std::uint64_t> end_of_items(const Bytes& bytes, std::uint64_t pos, Syntax syntax,
                                          int depth);

// Where the elements of an item of undefined length end, after its
// delimiter; nothing when they cannot be followed.
std::optional<std::uint64_t> end_of_item(const Bytes& bytes, std::uint64_t pos, Syntax syntax,
                                         int depth) {
  for (;;) {
    const std::optional<Element> e = element_at(bytes, pos, syntax);
    if (!e) return std::nullopt;
    if (e->tag == kItemEnd) return e->value;
    if (e->length != kUndefinedLength) {
      pos = e->value + e->length;
      continue;
    }
    // A UN value of undefined length is a sequence in implicit VR little endian.
    const bool unknown = e->vr[0] == 'U' && e->vr[1] == 'N';
    const std::optional<std::uint64_t> end =
        end_of_items(bytes, e->value, unknown ? kImplicitLittle : syntax, depth + 1);
    if (!end) return std::nullopt;
    pos = *end;
  }
}

// Where the items of a value of undefined length end, after the sequence's
// delimiter; nothing when they cannot be followed.
std::optional<std::uint64_t> end_of_items(const Bytes& bytes, std::uint64_t pos, Syntax syntax,
                                          int depth) {
  if (depth > kDeepestNesting) return std::nullopt;
  for (;;) {
    const std::uint8_t* p = bytes.at(pos, 8);
    if (p == nullptr) return std::nullopt;
    const std::uint32_t t = tag(u16_at(p, syntax.little), u16_at(p + 2, syntax.little));
    const std::uint32_t length = u32_at(p + 4, syntax.little);
    if (t == kSequenceEnd) return pos + 8;
    if (t != kItem) return std::nullopt;
    if (length != kUndefinedLength) {
      pos += 8 + std::uint64_t{length};
      continue;
    }
    const std::optional<std::uint64_t> end = end_of_item(bytes, pos + 8, syntax, depth);
    if (!end) return std::nullopt;
    pos = *end;
  }
}

// A text value without its padding (spaces, NULs), printable characters only.
std::string text_value(const std::uint8_t* p, std::uint32_t length) {
  std::string text;
  for (std::uint32_t i = 0; i < length && i < 64; ++i)
    text += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
  while (!text.empty() && (text.back() == ' ' || text.back() == '?' || text.back() == '\0'))
    text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// An IS value: a whole decimal number with optional sign and spaces.
std::optional<std::uint32_t> integer_string(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

// The image's fields as the data set states them, where it does.
struct ImageFields {
  std::optional<std::uint32_t> rows, columns, bits_allocated, bits_stored, pixel_representation;
  std::optional<std::uint32_t> samples_per_pixel;
  std::string number_of_frames, photometric;
  bool frames_given = false;
};

// Takes an element's value into the fields when it is one of them; false
// when its value is not at hand.
bool take_field(const Bytes& bytes, const Element& e, Syntax syntax, ImageFields& fields) {
  std::optional<std::uint32_t>* us = nullptr;
  switch (e.tag) {
    case kRows:
      us = &fields.rows;
      break;
    case kColumns:
      us = &fields.columns;
      break;
    case kBitsAllocated:
      us = &fields.bits_allocated;
      break;
    case kBitsStored:
      us = &fields.bits_stored;
      break;
    case kPixelRepresentation:
      us = &fields.pixel_representation;
      break;
    case kSamplesPerPixel:
      us = &fields.samples_per_pixel;
      break;
    case kNumberOfFrames:
    case kPhotometric:
      break;
    default:
      return true;
  }
  const std::uint8_t* p = bytes.at(e.value, e.length);
  if (p == nullptr) return false;
  if (us != nullptr) {
    if (e.length >= 2) *us = u16_at(p, syntax.little);
  } else if (e.tag == kNumberOfFrames) {
    fields.number_of_frames = text_value(p, e.length);
    fields.frames_given = !fields.number_of_frames.empty();
  } else {
    fields.photometric = text_value(p, e.length);
  }
  return true;
}

// The syntax of the data set, from the transfer syntax's UID; nothing for
// one whose samples are compressed (or deflated).
std::optional<Syntax> syntax_of(const std::string& uid) {
  if (uid == "1.2.840.10008.1.2") return Syntax{true, false};
  if (uid == "1.2.840.10008.1.2.1") return Syntax{true, true};
  if (uid == "1.2.840.10008.1.2.2") return Syntax{false, true};
  return std::nullopt;
}

// What PixelData and the fields before it state: the layout of its samples,
// or why gravlin does not convert them, or why they cannot be believed.
// MONOCHROME1 (white at 0) is a gray image all the same.
FormatReading image_reading(const Element& pixels, Syntax syntax, const ImageFields& f,
                            std::uint64_t size) {
  if (pixels.length == kUndefinedLength)
    return unconvertible("compressed samples (encapsulated pixel data)");
  const std::uint32_t samples_per_pixel = f.samples_per_pixel.value_or(1);
  if (samples_per_pixel > 1)
    return unconvertible(f.photometric.empty() ? "colour samples"
                                               : f.photometric + " colour samples");
  if (f.photometric == "PALETTE COLOR") return unconvertible("palette colour samples");
  if (!f.rows || !f.columns || !f.bits_allocated)
    return damaged("a data set without Rows, Columns or BitsAllocated before its PixelData");
  if (*f.rows == 0 || *f.columns == 0 || samples_per_pixel == 0)
    return damaged("a header that states " + std::to_string(*f.columns) + " x " +
                   std::to_string(*f.rows) + " samples");
  const std::uint32_t allocated = *f.bits_allocated;
  if (allocated != 8 && allocated != 16)
    return unconvertible(std::to_string(allocated) + "-bit samples");
  const std::uint32_t stored = f.bits_stored.value_or(allocated);
  if (stored == 0 || stored > allocated)
    return damaged("a header whose BitsStored " + std::to_string(stored) +
                   " does not fit its BitsAllocated " + std::to_string(allocated));
  const std::uint32_t representation = f.pixel_representation.value_or(0);
  if (representation > 1)
    return damaged("a header with PixelRepresentation " + std::to_string(representation));
  std::uint32_t frames = 1;
  if (f.frames_given) {
    const std::optional<std::uint32_t> n = integer_string(f.number_of_frames);
    if (!n || *n == 0) return damaged("a header with NumberOfFrames '" + f.number_of_frames + "'");
    frames = *n;
  }

  FormatReading reading;
  reading.verdict = FormatVerdict::Stated;
  reading.width = *f.columns;
  reading.height = *f.rows;
  reading.slices = frames;
  reading.bpp = allocated / 8;
  reading.littleendian = reading.bpp == 2 && syntax.little;
  reading.signed_samples = representation == 1;
  reading.bits = stored;
  reading.headerskip = pixels.value;
  reading = checked_against_size(reading, size);
  if (reading.verdict != FormatVerdict::Stated) return reading;
  // The image fits the file; it must also fill PixelData, and not a mere
  // part of it, which a NumberOfFrames left out would make it.
  const std::uint64_t image = std::uint64_t{reading.width} * reading.height * reading.bpp * frames;
  if (pixels.length < image || (pixels.length > image + 1 && pixels.length / 2 >= image))
    return damaged("a PixelData of " + std::to_string(pixels.length) + " bytes for " +
                   std::to_string(image) + " bytes of samples");
  return reading;
}

bool sniff_dicom(const FormatInput& input) {
  return input.kept >= kPreamble + 4 && bytes_are(input.data + kPreamble, "DICM", 4);
}

FormatReading read_dicom(const FormatInput& input) {
  const Bytes bytes{input};
  constexpr Syntax kMeta = {true, true};
  std::uint64_t pos = kPreamble + 4;
  std::optional<std::string> uid;
  // The group's length, where it is given, says where it ends; past that
  // the data set may be deflated, and is not read as elements.
  std::optional<std::uint64_t> meta_end;
  for (;;) {
    const std::optional<Element> e = element_at(bytes, pos, kMeta);
    if (!e && uid && meta_end == pos) break;
    if (!e) return damaged("a file meta group cut short at byte " + std::to_string(pos));
    if ((e->tag >> 16) != 0x0002) break;
    if (e->length == kUndefinedLength)
      return damaged("a file meta group with an element of undefined length");
    const std::uint8_t* p = bytes.at(e->value, e->length);
    if (p == nullptr) return damaged("a file meta group cut short");
    if (e->tag == kTransferSyntax) uid = text_value(p, e->length);
    if (e->tag == kMetaGroupLength && e->length == 4) meta_end = e->value + 4 + u32_at(p, true);
    pos = e->value + e->length;
  }

  Syntax syntax;
  if (uid) {
    const std::optional<Syntax> known = syntax_of(*uid);
    if (!known) return unconvertible("compressed samples (transfer syntax " + *uid + ")");
    syntax = *known;
  } else {
    // Without a transfer syntax the first element tells: a VR after its tag
    // is explicit VR little endian, else implicit.
    const std::uint8_t* p = bytes.at(pos, 6);
    syntax = Syntax{true, p != nullptr && is_vr(p + 4)};
  }

  ImageFields fields;
  for (;;) {
    const std::optional<Element> e = element_at(bytes, pos, syntax);
    if (!e) {
      if (pos == input.size) return unconvertible("no pixel data");
      return damaged("a data set that cannot be followed past byte " + std::to_string(pos));
    }
    if (e->tag == kPixelData) return image_reading(*e, syntax, fields, input.size);
    if (e->tag == kFloatPixelData) return unconvertible("32-bit floating-point samples");
    if (e->tag == kDoubleFloatPixelData) return unconvertible("64-bit floating-point samples");
    if (e->length == kUndefinedLength) {
      const bool unknown = e->vr[0] == 'U' && e->vr[1] == 'N';
      const std::optional<std::uint64_t> end =
          end_of_items(bytes, e->value, unknown ? kImplicitLittle : syntax, 0);
      if (!end)
        return damaged("a sequence at byte " + std::to_string(pos) + " that cannot be followed");
      pos = *end;
      continue;
    }
    if (!take_field(bytes, *e, syntax, fields))
      return damaged("an element at byte " + std::to_string(pos) + " cut short");
    pos = e->value + e->length;
  }
}

}  // namespace

extern const FileFormat kDicomFormat = {"DICOM", sniff_dicom, read_dicom};
