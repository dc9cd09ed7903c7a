#include "probe/header_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/probe/probe_search.h"
#include "tests/probe/synthetic_raw.h"

namespace {

// A header of noise is placed where the bytes of one parity first step as
// little as a picture's, though the picture's low bytes are as rough as
// noise and pass for it a few bytes on; a header shorter than the span
// that noise is judged on is noise still.
TEST(HeaderEnds, NoiseEndsWhereThePicturesHighBytesStart) {
  const struct {
    std::size_t header;
    bool littleendian;
  } cases[] = {{19, true}, {13, false}, {27, true}, {45, false}, {300, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.header << "-byte header");
    RawSpec spec;
    spec.width = 300;
    spec.height = 6;
    spec.bpp = 2;
    spec.littleendian = c.littleendian;
    spec.noisy_low_byte = true;
    spec.header = seeded_noise(c.header, 3);
    const std::string raw = make_raw(spec);
    const std::vector<std::size_t> cuts = layout_search::header_cuts(input_of(raw), 0);
    EXPECT_NE(std::find(cuts.begin(), cuts.end(), c.header), cuts.end());
  }
}

}  // namespace
