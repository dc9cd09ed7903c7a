// The probe's settings and the command-line rules that fill them: what to
// print and the facts about the layout that the user already knows.
#pragma once

#include <cstdint>
#include <string>

#include "varnik/pgm.h"

// Marks a known fact as not given.
inline constexpr std::uint32_t kNotGiven = 4294967295U;

struct ProbeSettings {
  const char* inputname = "-";    // "-" is standard input
  std::uint32_t top = 3;          // candidates to print
  int json = 0;                   // one JSON object instead of command lines
  const char* preview = nullptr;  // where to write the contact sheet, if anywhere
  // Known facts; kNotGiven (or 0 for the flags) when they are to be found.
  std::uint32_t bpp = kNotGiven;
  int littleendian = 0;
  int bigendian = 0;
  std::uint32_t width = kNotGiven;
  std::uint32_t height = kNotGiven;
  std::uint32_t headerskip = kNotGiven;
  std::uint32_t rowskip = kNotGiven;
};

// The record, or the message that refuses the command line.
struct ProbeSettingsResult {
  ProbeSettings settings;
  std::string problem;          // empty when the settings are good
  bool not_understood = false;  // the options themselves were not understood
};

// What -help and -version print.
const varnik::ProgramInfo& probe_program_info();

// Fills the settings from argv (as pgm_init left it) and checks them.
ProbeSettingsResult probe_settings_from_arguments(int argc, char** argv);

// probe_settings_from_arguments, ending the run with the message when refused.
ProbeSettings parse_probe_command_line(int argc, char** argv);
