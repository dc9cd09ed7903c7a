// A whole conversion in-process. The first bytes of the input choose the
// settings, the rest is the raw input, given once as a regular file (read
// in place where the mode allows) and once through a pipe (read). Checked: the
// same result either way; on success exactly the image's bytes behind its
// header; on failure nothing, or the header and whole rows only; a
// top-first image read bottom first is its vertical mirror; and signed
// samples at the default maxval come out as the unsigned ones with the top
// bit of each output sample flipped.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "converter/conversion.h"
#include "converter/settings.h"
#include "fuzz/harness.h"
#include "varnik/message.h"
#include "varnik/stream.h"

namespace {

constexpr std::size_t kSettingsBytes = 6;
// Small enough to sit in a pipe whole, so no writer thread is needed.
constexpr std::size_t kLargestData = 60000;

struct Outcome {
  bool ok = false;
  std::string out;
};

bool operator==(const Outcome& a, const Outcome& b) { return a.ok == b.ok && a.out == b.out; }

Settings settings_from(const std::uint8_t* p) {
  static const std::uint32_t kMaxvals[] = {1, 7, 100, 255, 256, 1023, 4095, 65535};
  static const float kRowskips[] = {0.0F, 0.5F,  0.25F, 0.1F,  0.7F, 1.0F, 1.5F, 2.0F,
                                    3.3F, -1.0F, 1e-3F, 16.0F, 0.0F, 0.0F, 0.0F, 0.0F};
  Settings s;
  s.bpp = (p[0] & 1) != 0 ? 2 : 1;
  s.littleendian = (p[0] >> 1) & 1;
  s.bottomfirst = (p[0] >> 2) & 1;
  s.deducesize = (p[0] >> 3) & 1;
  s.signedsamples = (p[0] >> 5) & 1;
  if ((p[0] >> 4) & 1) s.maxval = kMaxvals[p[4] & 7];
  s.rowskip = kRowskips[p[5] & 15];
  s.width = 1 + p[1] % 24;
  s.height = 1 + p[2] % 24;
  s.headerskip = p[3] % 16;
  return s;
}

int memory_file(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("fuzz", 0);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

int pipe_holding(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  FUZZ_CHECK(::pipe(fds) == 0);
  FUZZ_CHECK(::write(fds[1], data, size) == static_cast<ssize_t>(size));
  ::close(fds[1]);
  return fds[0];
}

std::string contents(int fd) {
  std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  FUZZ_CHECK(::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
  return bytes;
}

Outcome run(const Settings& settings, int input_fd) {
  const int out_fd = ::memfd_create("out", 0);
  FUZZ_CHECK(out_fd >= 0);
  Outcome outcome;
  varnik::OutStream out = varnik::pm_openw_fd(out_fd, "standard output");
  const varnik::FlushOnFailure flush_on_failure(out);
  try {
    varnik::InStream in = varnik::pm_openr_fd(input_fd, "input", true);
    convert(settings, in, out);
    varnik::pm_flush(out);
    outcome.ok = true;
  } catch (const fuzz::Ended& ended) {
    FUZZ_CHECK(ended.status == 1);
  }
  outcome.out = contents(out_fd);
  ::close(out_fd);
  return outcome;
}

// Checks the output's shape: the header, then whole rows; all of them on success.
void check_shape(const Outcome& outcome, const Settings& s) {
  if (outcome.out.empty()) {
    FUZZ_CHECK(!outcome.ok);
    return;
  }
  int cols = 0;
  int rows = 0;
  unsigned maxval = 0;
  FUZZ_CHECK(std::sscanf(outcome.out.c_str(), "P5\n%d %d\n%u", &cols, &rows, &maxval) == 3);
  FUZZ_CHECK(maxval == output_maxval(s));
  // The header is three lines; samples after it may look like white space.
  std::size_t header = 0;
  for (int line = 0; line < 3; ++line) header = outcome.out.find('\n', header) + 1;
  FUZZ_CHECK(header > 0 &&
             outcome.out.compare(0, header,
                                 varnik::strprintf("P5\n%d %d\n%u\n", cols, rows, maxval)) == 0);
  FUZZ_CHECK(s.deducesize ? cols == rows : (cols == s.width && rows == s.height));
  const std::size_t row_bytes = static_cast<std::size_t>(cols) * (maxval < 256 ? 1 : 2);
  const std::size_t body = outcome.out.size() - header;
  if (outcome.ok) {
    FUZZ_CHECK(body == row_bytes * static_cast<std::size_t>(rows));
  } else {
    FUZZ_CHECK(row_bytes > 0 && body % row_bytes == 0 &&
               body < row_bytes * static_cast<std::size_t>(rows));
  }
}

// The image with the top bit of each sample flipped: a byte in every
// `sample_bytes`, the first of each sample.
std::string top_bits_flipped(std::string image, std::size_t header, std::size_t sample_bytes) {
  for (std::size_t at = header; at < image.size(); at += sample_bytes) {
    image[at] = static_cast<char>(image[at] ^ 0x80);
  }
  return image;
}

// The offset the image's header ends at: three lines.
std::size_t header_end(const std::string& image) {
  std::size_t header = 0;
  for (int line = 0; line < 3; ++line) header = image.find('\n', header) + 1;
  return header;
}

std::string mirror(const std::string& image, std::size_t header, std::size_t row_bytes) {
  std::string flipped = image.substr(0, header);
  for (std::size_t at = image.size(); at > header; at -= row_bytes) {
    flipped += image.substr(at - row_bytes, row_bytes);
  }
  return flipped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingsBytes || size - kSettingsBytes > kLargestData) return 0;
  fuzz::end_runs_by_throwing();
  varnik::pm_set_quiet(true);
  const Settings settings = settings_from(data);
  if (!settings_problem(settings).empty()) return 0;
  const std::uint8_t* raw = data + kSettingsBytes;
  const std::size_t raw_size = size - kSettingsBytes;

  const Outcome from_file = run(settings, memory_file(raw, raw_size));
  const Outcome from_pipe = run(settings, pipe_holding(raw, raw_size));
  check_shape(from_file, settings);
  FUZZ_CHECK(from_file == from_pipe);

  if (!settings.deducesize && !settings.bottomfirst && settings.rowskip == 0.0F) {
    Settings reversed = settings;
    reversed.bottomfirst = 1;
    const Outcome bottom = run(reversed, memory_file(raw, raw_size));
    check_shape(bottom, reversed);
    FUZZ_CHECK(bottom.ok == from_file.ok);
    if (from_file.ok) {
      const std::size_t row_bytes =
          static_cast<std::size_t>(settings.width) * (output_maxval(settings) < 256 ? 1 : 2);
      const std::size_t header =
          from_file.out.size() - row_bytes * static_cast<std::size_t>(settings.height);
      FUZZ_CHECK(bottom.out == mirror(from_file.out, header, row_bytes));
    }
  }

  if (settings.maxval == kMaxvalNotGiven) {
    Settings other = settings;
    other.signedsamples = !settings.signedsamples;
    const Outcome flipped = run(other, memory_file(raw, raw_size));
    FUZZ_CHECK(flipped.ok == from_file.ok && flipped.out.size() == from_file.out.size());
    if (from_file.ok) {
      FUZZ_CHECK(flipped.out == top_bits_flipped(from_file.out, header_end(from_file.out),
                                                 static_cast<std::size_t>(settings.bpp)));
    }
  }
  return 0;
}
