#include "varnik/options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "varnik/message.h"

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

bool looks_like_negative_number(const char* arg) {
  if (arg[0] != '-') return false;
  const char* rest = arg + 1;
  if (*rest == '.') ++rest;
  return *rest >= '0' && *rest <= '9';
}

// Finds the entry for `name`: an exact match, else the one entry it is a
// prefix of. Sets `problem` when there is none or more than one.
const OptEntry* find_entry(const OptTable& table, std::string_view name, std::string& problem) {
  std::vector<const OptEntry*> candidates;
  for (const OptEntry& entry : table.entries) {
    const std::string_view full = entry.name;
    if (full == name) return &entry;
    if (!name.empty() && full.substr(0, name.size()) == name) candidates.push_back(&entry);
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) return nullptr;
  problem = "Option -" + std::string(name) + " is ambiguous: it could be";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    problem += i == 0 ? " -" : ", -";
    problem += candidates[i]->name;
  }
  return nullptr;
}

std::string store_value(const OptEntry& entry, const char* text) {
  const std::string_view value = text;
  switch (entry.kind) {
    case OptKind::Flag:
      break;
    case OptKind::Uint:
      if (parse_whole(value, *entry.uint_value)) return {};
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

}  // namespace

std::string parse_options(int& argc, char** argv, const OptTable& table) {
  std::vector<char*> positional;
  int i = 1;
  for (; i < argc; ++i) {
    char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    const bool is_option = arg[0] == '-' && arg[1] != '\0' &&
                           !(table.allow_negative_numbers && looks_like_negative_number(arg));
    if (!is_option) {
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
    const OptEntry* entry = find_entry(table, body, problem);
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

void optParseOptions2(int& argc, char** argv, const OptTable& table) {
  const std::string problem = parse_options(argc, argv, table);
  if (!problem.empty()) pm_usage_error("%s", problem.c_str());
}

}  // namespace varnik
