/*
 * Both writers go through library::change_settings: one changes nothing in the record, the other
 * lets store_consent update it.
 */
#include "app/app/settings_files.h"

#include "app/kit/app/consent.h"
#include "engine/library/settings_store.h"

namespace app::app {

util::Status save_settings(library::Host& host) {
  return library::change_settings(host, [](library::Settings&) {});
}

util::Status save_settings_and_consent(library::Host& host) {
  return library::change_settings(host, store_consent);
}

}  // namespace app::app
