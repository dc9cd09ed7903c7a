// The run's settings and the command-line rules that fill them: the option
// table, the positional arguments and the checks, each refusal with its fixed
// message. The pure functions return the message; parse_command_line has the
// library carry it out.
#pragma once

#include <cstdint>
#include <string>

#include "varnik/options.h"

// The maxval that marks "no -maxval given".
inline constexpr std::uint32_t kMaxvalNotGiven = 4294967295U;

struct Settings {
  const char* inputname = "-";   // "-" is standard input
  std::uint32_t headerskip = 0;  // bytes before the first sample
  float rowskip = 0.0F;          // bytes of padding after each row, maybe fractional
  int bottomfirst = 0;           // the input stores the bottom row first
  int deducesize = 0;            // no dimensions given: square, side from the input's length
  std::int32_t width = 0;        // set only when dimensions are given
  std::int32_t height = 0;
  std::int32_t bpp = 1;  // bytes per sample
  int littleendian = 0;  // two-byte samples store the least significant byte first
  std::uint32_t maxval = kMaxvalNotGiven;
  // The samples are two's complement (-signed; "signed" cannot name a field).
  int signedsamples = 0;
};

// The record, and how the command line was taken.
struct SettingsResult {
  Settings settings;
  varnik::CommandLine line;  // line.problem is empty when the settings are good
};

// What -help and -version print.
const varnik::ProgramInfo& program_info();

// Fills the settings from argv, with the library's options, and checks them.
SettingsResult settings_from_arguments(int argc, char** argv);

// The first check that the settings fail, as its message, or "".
std::string settings_problem(const Settings& settings);

// settings_from_arguments, carried out by the library: -help and -version
// end the run, and so does a refused command line, with its message.
Settings parse_command_line(int argc, char** argv);

// The maxval the output declares: the given one, else 255 for one byte per
// sample and 65535 for two.
std::uint32_t output_maxval(const Settings& settings);

// What is added to every stored sample, in its stored width: for signed
// samples (maxval + 1) / 2 of the output maxval, so that the smallest becomes
// 0 and their order is kept; else 0.
std::uint32_t sample_offset(const Settings& settings);
