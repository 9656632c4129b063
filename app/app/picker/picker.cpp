#include "app/app/picker/picker.h"

#include <imgui.h>

#include <array>
#include <utility>

#include "app/app/arrange/arrange_state.h"
#include "app/app/picker/scan.h"
#include "app/app/sounds/sound_library.h"
#include "ui/actions/picker_model.h"

namespace app::picker {

}  // namespace app::picker
