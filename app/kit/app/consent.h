#pragma once
// The window's view of the usage-sharing record (analytics::Consent, kept under
// "analytics" in settings.json), mirrored process-wide behind one mutex, with what the frame
// loop needs beside it: whether the first-run notice is open and whether the Privacy dialog
// was asked for. What a choice sets in motion (the client, its held queue, the install id of
// cloud calls) is the analytics library's; this file only applies it to the window and the
// settings. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "engine/analytics/consent.h"
#include "engine/util/result.h"

namespace library {
class Host;
struct Settings;
}  // namespace library

namespace app::app {

struct ConsentState {
  bool sharing = false;       // usage sharing is on
  bool show_notice = false;   // the first-run notice waits for an answer
  bool show_privacy = false;  // the Privacy dialog was asked for (menu, settings)
  bool operator==(const ConsentState&) const = default;
};

ConsentState consent();
analytics::Consent consent_record();
// Takes the stored record (a record of the older form is read once into the current one). A
// normal run (`ask`) records the first run's choice, starts the client held until the notice
// is answered and opens the notice; a test or capture run changes nothing. True when the
// record changed and should be written back (save_settings_and_consent).
bool load_consent(const library::Settings& settings, bool ask);
// A test run's state (screenshots): `record` as given, the first-run notice open when `notice`;
// later choices change only the mirror, like those of any test run.
void load_test_consent(const analytics::Consent& record, bool notice);
// Writes `record` under "analytics" and saves settings.json. Errors: the settings write's.
util::Status save_settings_and_consent(library::Host& host, const analytics::Consent& record);
void request_privacy();
void clear_privacy_request();
// Saves an answer of the notice, the Privacy dialog or the settings card: the client is
// released or stopped with its queue deleted, cloud calls get the install id (none when off)
// and settings.json gets the record. A heard-from word goes with an "on" answer only. After a
// test run's load it changes the mirror only: nothing is written and the client is left alone.
// Errors: the settings write's.
util::Status save_usage_sharing(library::Host& host, bool on,
                                std::optional<std::string_view> heard_from = std::nullopt);
// Forgets the mirror (tests).
void reset_consent();

}  // namespace app::app
