// For tests of the library's failures: where the run would end, an
// exception that carries the exit status instead.
#pragma once

#include <stdexcept>

#include "varnik/message.h"

struct ExitCalled : std::runtime_error {
  explicit ExitCalled(int s) : std::runtime_error("exit"), status(s) {}
  int status;
};

// Makes pm_exit throw ExitCalled; pm_set_exit_hook(nullptr) undoes it.
inline void throw_on_exit() {
  varnik::pm_set_exit_hook([](int status) { throw ExitCalled(status); });
}
