// The probe's settings and the command-line rules that fill them: what to
// print and the facts about the layout that the user already knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "varnik/options.h"

struct ProbeSettings {
  const char* inputname = "-";    // "-" is standard input
  std::uint32_t top = 3;          // candidates to print
  int json = 0;                   // one JSON object instead of command lines
  const char* preview = nullptr;  // where to write the contact sheet, if anywhere
  // Known facts: empty (or 0 for the flags) when they are to be found.
  std::optional<std::uint32_t> bpp;
  int littleendian = 0;
  int bigendian = 0;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> headerskip;
  std::optional<std::uint32_t> rowskip;
};

// The record, and how the command line was taken.
struct ProbeSettingsResult {
  ProbeSettings settings;
  varnik::CommandLine line;  // line.problem is empty when the settings are good
};

// What -help and -version print.
const varnik::ProgramInfo& probe_program_info();

// Fills the settings from argv, with the library's options, and checks them.
ProbeSettingsResult probe_settings_from_arguments(int argc, char** argv);

// probe_settings_from_arguments, carried out by the library: -help and
// -version end the run, and so does a refused command line, with its message.
ProbeSettings parse_probe_command_line(int argc, char** argv);
