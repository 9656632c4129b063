#pragma once
// Self-update as this build has it: there is no update site, so nothing is ever checked or
// downloaded; the menu's update actions answer so in the status line. On Linux new versions
// come through the package manager or a new build.

#include <string>

namespace app::cloud {

// The answer to "Check for Updates…".
std::string check_answer();
// Automatic checks never fall due without an update site.
bool auto_check_due();

}  // namespace app::cloud
