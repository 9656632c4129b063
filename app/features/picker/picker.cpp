#include "app/features/picker/picker.h"

#include <imgui.h>

#include <array>
#include <utility>

#include "app/features/arrange/arrange_state.h"
#include "app/features/picker/scan.h"
#include "app/features/sounds/sound_library.h"
#include "ui/actions/picker_model.h"

namespace app::picker {

}  // namespace app::picker
