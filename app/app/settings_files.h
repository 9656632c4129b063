#pragma once
// The application's lasting preferences in settings.json. The engine's library owns the record
// and its file; the application only asks for it to be written in full.

#include "engine/util/result.h"

namespace library {
class Host;
}

namespace app::app {

// Writes the whole settings record (the defaults when none was read) to the settings file in
// use, under the library lock; nothing is written when no file is in use. The record in memory
// stays either way. Any thread.
util::Status save_settings(library::Host& host);
// The same, with this run's usage-sharing choice put into the record first (store_consent).
util::Status save_settings_and_consent(library::Host& host);

}  // namespace app::app
