#include "probe/lag_profile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// A stride is alike only as near bytes are where no shorter lag differs
// more: a page whose differences grow along the row, lag by lag, shows no
// rows at its least stride, however alike that lag's bytes are against
// the lags in general.
TEST(AlikeOnlyAsNearBytes, ByTheDifferencesAtShorterLags) {
  struct Case {
    std::vector<double> difference;  // from lag 0
    std::size_t lag;
    bool expected;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5}, 5, true},     // growing unlike along the row
      {{0, 2, 2}, 2, true},              // as unlike as the nearer lag
      {{0, 1, 3, 4, 2.5, 5}, 4, false},  // rows: more alike than lags 2 and 3
      {{0, 1, 5, 4}, 3, false},          // a little more alike than lag 2
      {{0, 3, 1}, 2, false},             // pairs of bytes: more alike than lag 1
      {{0, 1, 2}, 1, false},             // no shorter lag to compare with
      {{0, 1, 2}, 3, false},             // past the lags looked at
  };
  for (const Case& c : cases) {
    LagProfile profile;
    profile.difference = c.difference;
    EXPECT_EQ(alike_only_as_near_bytes(profile, c.lag), c.expected)
        << "lag " << c.lag << " of " << c.difference.size() << " lags";
  }
}

}  // namespace
