#include "app/app/picker/scan.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "app/app/browser/plugin_browser.h"
#include "app/app/views/shared_views.h"

namespace app::picker {

}  // namespace app::picker
