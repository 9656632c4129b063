#include "app/features/picker/scan.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "app/features/browser/plugin_browser.h"
#include "app/features/views/shared_views.h"

namespace app::picker {

}  // namespace app::picker
