// The bounds of the layouts the search looks for, which more than one of
// its parts keeps to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layout_search {

// Rows are at least this many bytes long.
constexpr std::size_t kMinStride = 16;
// Padding longer than this is taken for part of the image.
constexpr std::uint32_t kLongestPadding = 64;

}  // namespace layout_search
