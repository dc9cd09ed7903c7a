/*
 * Lets a run end by unwinding, its exit status kept in Ended.
 */
#include "fuzz/harness.h"

#include "varnik/message.h"

namespace fuzz {

void end_runs_by_throwing() {
  varnik::pm_set_exit_hook([](int status) { throw Ended{status}; });
}

}  // namespace fuzz
