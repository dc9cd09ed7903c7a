// What the probe prints: each candidate as a ready gravlin command line with
// its confidence and reason, or all of them as one JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe/layout.h"

// The word for the shell: as it is when it is plainly safe, else in single
// quotes; a name that starts with a dash is given a ./ so it is not an option.
std::string shell_quoted(const std::string& word);

// The gravlin command line that converts `file` ("-" for standard input,
// which then is not named) with `layout`.
std::string gravlin_command(const Layout& layout, const std::string& file);

// One line a candidate: the command, two spaces, "# 0.97: reason".
std::string command_lines(const std::vector<Layout>& candidates, const std::string& file);

// The JSON object with the file, its size and the candidates.
std::string json_report(const std::vector<Layout>& candidates, const std::string& file,
                        std::uint64_t size);
