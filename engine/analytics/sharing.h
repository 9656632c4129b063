#pragma once
// What the usage-sharing choice sets in motion, for the application's start-up and its privacy
// notice and settings. Sharing is on unless the user turns it off, but nothing leaves the
// machine before the first-run notice has been answered: until then events wait in the bounded
// queue on disk, and cloud requests carry no install id. Turning sharing off deletes the queue.
// Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "engine/analytics/consent.h"

namespace analytics {

class Client;

struct SharingStart {
  Consent consent;          // the record to keep in memory
  bool save = false;        // the record changed and settings.json should be written
  bool notice_due = false;  // the first-run notice should open
};

// At start-up with the stored record: on the first run sharing is recorded as on with a new
// install id; while it is on the client starts (held until the notice is answered) and records
// app_launched (and first_run on the first run). A test run changes and starts nothing.
SharingStart begin_usage_sharing(Client* client, const Consent& stored, bool test_run);

// The user's answer (the notice, the Privacy dialog, the settings card): on keeps or makes an
// install id and releases sending (recording app_launched when sharing was off, and heard_from
// with a listed answer); off deletes the id and everything not yet sent. Returns the record to
// save. `client` may be null (no analytics in this process).
Consent choose_usage_sharing(Client* client, const Consent& current, bool on,
                             std::optional<std::string_view> heard_from = std::nullopt);

// The install id that cloud requests may carry: only while sharing is on and the notice was
// answered.
std::optional<std::string> cloud_install_id(const Consent& consent);

}  // namespace analytics
