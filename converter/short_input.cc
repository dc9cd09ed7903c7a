/*
 * Builds the text for input that ends early from a position and an errno value; printing it and
 * ending the run are left to the callers. The three messages share one helper for the system's
 * reason.
 */
#include "converter/short_input.h"

#include <cstring>

#include "varnik/message.h"

namespace {

// An error of 0 means the input simply ended, so the message stays as it is.
std::string with_reason(std::string message, int error) {
  if (error != 0) message += std::string(": ") + std::strerror(error);
  return message;
}

}  // namespace

std::string header_cut_short(std::uint64_t byte, int error) {
  return with_reason(varnik::strprintf("EOF / read error reading Byte %llu in the header",
                                       static_cast<unsigned long long>(byte)),
                     error);
}

// The casts match %llu on platforms where the 64-bit type is unsigned long.
std::string sample_missing(std::uint64_t row, std::uint64_t column, int error) {
  return with_reason(varnik::strprintf("EOF / read error at Row %llu Column %llu",
                                       static_cast<unsigned long long>(row),
                                       static_cast<unsigned long long>(column)),
                     error);
}

std::string padding_cut_short(std::int32_t row, int error) {
  // The sentence's full stop gives way to the reason when there is one.
  const std::string message =
      varnik::strprintf("EOF / read error skipping bytes at the end of Row %d", row);
  return error != 0 ? with_reason(message, error) : message + ".";
}
