#pragma once
// The constant rows behind `app::shortcuts::actions()`.

#include <vector>

#include "ui/actions/actions.h"

namespace app::shortcuts {

const std::vector<Action>& action_rows();

}  // namespace app::shortcuts
