// The file formats that state their layout, one file each in probe/formats/:
// a cheap sniffer of the first bytes and a reader of what the header states.
// Both are pure: bytes in, a stated layout or a reason out; they never print
// and never end the run, so a fuzz target can drive every one on any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a reader may look at: the input's first bytes and its whole length,
// the input's last bytes where they lie past the first (a directory written
// after the data), and a header file that lies beside the input (F.hdr
// beside F.img), when there is one.
struct FormatInput {
  const std::uint8_t* data = nullptr;
  std::size_t kept = 0;    // bytes at data, from the input's start
  std::uint64_t size = 0;  // the whole input's length
  const std::uint8_t* tail = nullptr;  // the input's last tail_size bytes, or null
  std::size_t tail_size = 0;
  const std::uint8_t* beside = nullptr;  // the header file beside the input, or null
  std::size_t beside_size = 0;
};

// What a reader made of the input.
enum class FormatVerdict {
  NotThisFormat,  // the sniffer or the header says it is some other format
  Stated,         // the layout below is what the header states
  Unconvertible,  // this format, but samples gravlin does not convert: `why`
  Damaged,        // this format, but a header that cannot be believed: `why`
};

// A stated layout, in gravlin's terms. Rows of every slice lie one below the
// other: the image gravlin writes is `width` x `height * slices`.
struct FormatReading {
  FormatVerdict verdict = FormatVerdict::NotThisFormat;
  std::uint32_t width = 0;   // samples a row
  std::uint32_t height = 0;  // rows of one slice
  std::uint32_t slices = 1;  // slices (planes, frames) back to back
  std::uint32_t bpp = 1;     // bytes a sample: 1 or 2
  bool littleendian = false;
  bool signed_samples = false;  // two's complement samples
  std::uint32_t bits = 8;       // significant bits of a sample
  std::uint32_t maxval = 0;     // the largest sample a header states, where it says one; else 0
  std::uint64_t headerskip = 0;  // bytes before the first row
  std::uint32_t rowskip = 0;     // bytes of padding after every row
  bool bottomfirst = false;      // rows stored bottom row first
  // Bytes after the samples that the format pads them with (FITS: to a whole
  // block of 2880), which are no news to tell.
  std::uint64_t end_padding = 0;
  // For Unconvertible: what the samples are ("32-bit floating-point
  // samples"); for Damaged: what does not add up ("a header that states
  // 512 x 512 16-bit samples, more than the file holds"); for Stated, a note
  // that the reason adds, or empty.
  std::string why;
};

// One format: its name as the reason gives it, its sniffer, its reader.
struct FileFormat {
  const char* name;                              // "FITS"
  bool (*sniff)(const FormatInput& input);       // cheap: the first bytes only
  FormatReading (*read)(const FormatInput& input);  // only called when sniff says yes
};
