// What the probe prints: each candidate as a comment line with its confidence
// and reason, then a ready gravlin command line; or all of them as one JSON
// object. Command lines are safe to eval whatever the file's name, and keep
// an option appended to them reaching gravlin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "probe/layout.h"

// The word for the shell: as it is when it is plainly safe, else in single
// quotes, with control characters and bytes that are not UTF-8 made by
// printf so that the line stays readable text; a name that starts with a
// dash is given a ./ so it is not an option.
std::string shell_quoted(const std::string& word);

// The gravlin command line that converts `file` ("-" for standard input,
// which then is not named) with `layout`. A last row whose padding is cut
// short gets the missing bytes fed after the input, so gravlin reads from a
// pipe; gravlin's own arguments always end the line.
std::string gravlin_command(const Layout& layout, const std::string& file);

// The candidate's reason as printed: its own, and what the command cannot
// do for it.
std::string printed_reason(const Layout& layout);

// Two lines a candidate: "# 0.97: reason", then the command.
std::string command_lines(const std::vector<Layout>& candidates, const std::string& file);

// The JSON string for any bytes: valid UTF-8 as it is, control characters
// as \u escapes, each byte that is not UTF-8 as the text \xHH (and a
// backslash that would read as one as \x5c), so that the bytes can be told.
std::string json_string(const std::string& text);

// The JSON object with the file, its size and the candidates.
std::string json_report(const std::vector<Layout>& candidates, const std::string& file,
                        std::uint64_t size);
