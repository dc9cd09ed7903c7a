// The command-line option parser, for a program's options and the library's
// own (-help, -version, -quiet) alike. Options are long names written with
// one or two dashes, their values as "-name value" or "-name=value"; "--"
// ends them. An exact name always wins; a prefix names the one program
// option it begins, and only a prefix that begins none of them names a
// library option, so the library's names take no prefix from a program.
#pragma once

#include <cstdint>
#include <optional>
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
  std::optional<std::uint32_t>* given_uint_value = nullptr;  // set only when given
  std::int32_t* int_value = nullptr;
  float* float_value = nullptr;
  const char** text_value = nullptr;  // borrowed from argv
};

OptEntry opt_flag(const char* name, int* destination);
OptEntry opt_uint(const char* name, std::uint32_t* destination);
// An unsigned option whose destination holds a value only when it is given.
OptEntry opt_uint(const char* name, std::optional<std::uint32_t>* destination);
OptEntry opt_int(const char* name, std::int32_t* destination);
OptEntry opt_float(const char* name, float* destination);
OptEntry opt_text(const char* name, const char** destination);

struct OptTable {
  std::vector<OptEntry> entries;
};

// The library's own options as given; each flag is 1 when it was.
struct LibraryOptions {
  int help = 0;     // print the usage and end the run
  int version = 0;  // print the version and end the run
  int quiet = 0;    // no informational messages
};

// How a program took its command line: the library's options as given, and
// the reason the command line is refused, if it is.
struct CommandLine {
  LibraryOptions library;
  std::string problem;          // empty when the command line is accepted
  bool not_understood = false;  // the options themselves were not understood
};

// Parses the options of argv (argv[0] is the program) into their
// destinations, the program's from `table` and the library's own into
// line.library, and leaves argv[0] followed by the positional arguments, in
// order, lowering argc to match. A free-standing argument that looks like a
// negative number is an option like any other. Returns whether every option
// was understood; when one was not, sets line.problem to the reason and
// line.not_understood. Values must fit their kind exactly: whole numbers in
// range with nothing after them, reals finite and within single precision,
// in the C locale.
bool optParseOptions2(int& argc, char** argv, const OptTable& table, CommandLine& line);

// What -help and -version print.
struct ProgramInfo {
  const char* usage;    // the text for -help
  const char* version;  // the text for -version, e.g. "gravlin 1.0"
};

// Carries out a command line as taken: options not understood end the run
// with the reason and a line pointing at -help; else -help and -version
// print to standard output and end the run with status 0; else a refusal
// ends the run with its message. Otherwise -quiet turns informational
// messages off and the run goes on.
void pm_take_command_line(const CommandLine& line, const ProgramInfo& program);

}  // namespace varnik
