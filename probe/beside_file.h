// The header file that may lie beside a named input (F.hdr beside F.img),
// which some formats keep their layout in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names a header beside `name` may have, in the order they are tried:
// the name with its last extension replaced by .hdr, then with .hdr
// appended; never `name` itself.
std::vector<std::string> beside_names(const std::string& name);

// The first bytes (at most `limit`) of the first header beside the file
// `name` that can be read and is not the input itself; empty when there is
// none, which is no error.
std::vector<std::uint8_t> read_beside_file(const std::string& name, std::size_t limit);
