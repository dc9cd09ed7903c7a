// The command-line option parser. Options are long names written with one or
// two dashes, their values as "-name value" or "-name=value"; "--" ends them;
// a unique prefix of a name is accepted and an exact name always wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnik {

enum class OptKind { Flag, Uint, Int, Float, Text };

// One option: its name, the kind of value it takes and where the value goes.
// A flag is set to 1 when given.
struct OptEntry {
  const char* name;
  OptKind kind;
  int* flag = nullptr;
  std::uint32_t* uint_value = nullptr;
  std::int32_t* int_value = nullptr;
  float* float_value = nullptr;
  const char** text_value = nullptr;  // borrowed from argv
};

OptEntry opt_flag(const char* name, int* destination);
OptEntry opt_uint(const char* name, std::uint32_t* destination);
OptEntry opt_int(const char* name, std::int32_t* destination);
OptEntry opt_float(const char* name, float* destination);
OptEntry opt_text(const char* name, const char** destination);

struct OptTable {
  std::vector<OptEntry> entries;
  // When set, a free-standing argument that looks like a negative number
  // ("-3", "-.5") is positional; otherwise it is taken for an option.
  bool allow_negative_numbers = false;
};

// Parses the options of argv (argv[0] is the program) into their
// destinations and leaves argv[0] followed by the positional arguments, in
// order, lowering argc to match. Returns "" on success, else the reason.
// Values must fit their kind exactly: whole numbers in range with nothing
// after them, reals finite and within single precision, in the C locale.
std::string parse_options(int& argc, char** argv, const OptTable& table);

// parse_options, ending the run with the reason when it fails.
void optParseOptions2(int& argc, char** argv, const OptTable& table);

}  // namespace varnik
