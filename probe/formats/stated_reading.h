// The readings the format readers return: a refusal or a damaged header with
// its reason, and a stated layout checked against the input's length.
#pragma once

#include <cstdint>
#include <string>

#include "probe/formats/format.h"

// This format, with samples gravlin does not convert, and what they are.
FormatReading unconvertible(std::string why);

// This format, with a header that cannot be believed, and why.
FormatReading damaged(std::string why);

// The reading unchanged when its header and image fit in an input of `size`
// bytes; else Damaged, saying what the header states.
FormatReading checked_against_size(FormatReading reading, std::uint64_t size);
