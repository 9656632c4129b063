#include "app/app/settings_files.h"

#include "engine/library/settings_store.h"

namespace app::app {

util::Status save_settings(library::Host& host) {
  return library::change_settings(host, [](library::Settings&) {});
}

}  // namespace app::app
