/*
 * Answers the update actions with constants: a fixed text, and false for the automatic check.
 */
#include "app/cloud/update.h"

namespace app::cloud {

std::string check_answer() {
  return "This build has no update site, so nothing was checked: install newer versions of Tembrix with your "
         "package manager or build them from source.";
}

bool auto_check_due() { return false; }

}  // namespace app::cloud
