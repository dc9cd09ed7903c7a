// One row of the end-to-end table: arguments and standard-input bytes, then
// the expected standard output, standard error and exit status.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Cli : public testing::TestWithParam<Case> {};

inline const std::string kNoOutput;

// The second line of a refusal by the option parser.
inline const std::string kHint =
    "gravlin: Try 'gravlin -help' for the options and their forms.\n";
