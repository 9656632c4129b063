// Every test program (and every program a test starts) runs with the edit wrapper's reach
// check on, unless the caller already chose otherwise.

#include <cstdlib>

namespace {

const bool reach_check_on = [] {
  setenv("TEMBRIX_CHECK_REACH", "1", 0);
  return true;
}();

}  // namespace
