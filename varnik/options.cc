#include "varnik/options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "varnik/message.h"
#include "varnik/stream.h"

namespace varnik {

OptEntry opt_flag(const char* name, int* destination) {
  OptEntry entry{name, OptKind::Flag};
  entry.flag = destination;
  return entry;
}

OptEntry opt_uint(const char* name, std::uint32_t* destination) {
  OptEntry entry{name, OptKind::Uint};
  entry.uint_value = destination;
  return entry;
}

OptEntry opt_uint(const char* name, std::optional<std::uint32_t>* destination) {
  OptEntry entry{name, OptKind::Uint};
  entry.given_uint_value = destination;
  return entry;
}

OptEntry opt_int(const char* name, std::int32_t* destination) {
  OptEntry entry{name, OptKind::Int};
  entry.int_value = destination;
  return entry;
}

OptEntry opt_float(const char* name, float* destination) {
  OptEntry entry{name, OptKind::Float};
  entry.float_value = destination;
  return entry;
}

OptEntry opt_text(const char* name, const char** destination) {
  OptEntry entry{name, OptKind::Text};
  entry.text_value = destination;
  return entry;
}

namespace {

// from_chars takes no '+'; accept one in front of a digit or a point.
std::string_view without_plus(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

template <typename Number>
bool parse_whole(std::string_view text, Number& value) {
  text = without_plus(text);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  return error == std::errc() && stop == end && !text.empty();
}

bool parse_real(std::string_view text, float& value) {
  text = without_plus(text);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty() && std::isfinite(value);
}

// The entries of `entries` that `name` begins, or the one it equals.
std::vector<const OptEntry*> entries_named(const std::vector<OptEntry>& entries,
                                           std::string_view name) {
  std::vector<const OptEntry*> candidates;
  for (const OptEntry& entry : entries) {
    const std::string_view full = entry.name;
    if (full == name) return {&entry};
    if (!name.empty() && full.substr(0, name.size()) == name) candidates.push_back(&entry);
  }
  return candidates;
}

// Finds the entry for `name`: an exact match among the program's options or
// the library's, else the one program option it is a prefix of, else the one
// library option. Sets `problem` when the name begins more than one.
const OptEntry* find_entry(const OptTable& table, const std::vector<OptEntry>& library,
                           std::string_view name, std::string& problem) {
  for (const OptEntry& entry : library) {
    if (name == entry.name) return &entry;
  }
  std::vector<const OptEntry*> candidates = entries_named(table.entries, name);
  if (candidates.empty()) candidates = entries_named(library, name);
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) return nullptr;
  problem = "Option -" + std::string(name) + " is ambiguous: it could be";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    problem += i == 0 ? " -" : ", -";
    problem += candidates[i]->name;
  }
  return nullptr;
}

// An unsigned value into its destination, which may hold one only when given.
bool store_uint(const OptEntry& entry, std::string_view text) {
  std::uint32_t number = 0;
  if (!parse_whole(text, number)) return false;
  if (entry.given_uint_value != nullptr) {
    *entry.given_uint_value = number;
  } else {
    *entry.uint_value = number;
  }
  return true;
}

std::string store_value(const OptEntry& entry, const char* text) {
  const std::string_view value = text;
  switch (entry.kind) {
    case OptKind::Flag:
      break;
    case OptKind::Uint:
      if (store_uint(entry, value)) return {};
      return strprintf("Option -%s: '%s' is not a whole number from 0 to 4294967295", entry.name,
                       text);
    case OptKind::Int:
      if (parse_whole(value, *entry.int_value)) return {};
      return strprintf("Option -%s: '%s' is not a whole number from -2147483648 to 2147483647",
                       entry.name, text);
    case OptKind::Float:
      if (parse_real(value, *entry.float_value)) return {};
      return strprintf("Option -%s: '%s' is not a finite number within single precision",
                       entry.name, text);
    case OptKind::Text:
      *entry.text_value = text;
      return {};
  }
  return {};
}

// Writes `text` to standard output and ends the run with status 0; a failed
// write ends it with a message instead.
[[noreturn]] void print_and_exit(const char* text) {
  OutStream out = pm_openw_stdout();
  pm_write(out, text, std::strlen(text));
  pm_close(out);
  pm_exit(0);
}

// optParseOptions2's work: "" when every option was understood, else why not.
std::string parse_options(int& argc, char** argv, const OptTable& table, LibraryOptions& library) {
  const std::vector<OptEntry> library_entries = {
      opt_flag("help", &library.help),
      opt_flag("version", &library.version),
      opt_flag("quiet", &library.quiet),
  };
  std::vector<char*> positional;
  int i = 1;
  for (; i < argc; ++i) {
    char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    if (arg[0] != '-' || arg[1] == '\0') {
      positional.push_back(arg);
      continue;
    }
    std::string_view body = arg + (arg[1] == '-' ? 2 : 1);
    const char* attached = nullptr;  // the value written as -name=value
    if (const auto equals = body.find('='); equals != std::string_view::npos) {
      attached = body.data() + equals + 1;
      body = body.substr(0, equals);
    }
    std::string problem;
    const OptEntry* entry = find_entry(table, library_entries, body, problem);
    if (!problem.empty()) return problem;
    if (entry == nullptr) return strprintf("Unrecognized option '%s'", arg);
    if (entry->kind == OptKind::Flag) {
      if (attached != nullptr) {
        return strprintf("Option -%s takes no value, but was given '%s'", entry->name, attached);
      }
      *entry->flag = 1;
      continue;
    }
    // The next argument is the value even when it starts with a dash, so that
    // "-rowskip -0.5" reaches the checks that judge it.
    const char* value = attached;
    if (value == nullptr) {
      if (i + 1 >= argc) return strprintf("Option -%s needs a value", entry->name);
      value = argv[++i];
    }
    problem = store_value(*entry, value);
    if (!problem.empty()) return problem;
  }
  for (; i < argc; ++i) positional.push_back(argv[i]);

  int kept = 1;
  for (char* arg : positional) argv[kept++] = arg;
  for (int rest = kept; rest < argc; ++rest) argv[rest] = nullptr;
  argc = kept;
  return {};
}

}  // namespace

bool optParseOptions2(int& argc, char** argv, const OptTable& table, CommandLine& line) {
  line.problem = parse_options(argc, argv, table, line.library);
  line.not_understood = !line.problem.empty();
  return !line.not_understood;
}

void pm_take_command_line(const CommandLine& line, const ProgramInfo& program) {
  if (line.not_understood) pm_usage_error("%s", line.problem.c_str());
  if (line.library.help) print_and_exit(program.usage);
  if (line.library.version) print_and_exit(program.version);
  if (!line.problem.empty()) pm_error("%s", line.problem.c_str());
  if (line.library.quiet) pm_set_quiet(true);
}

}  // namespace varnik
