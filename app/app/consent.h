#pragma once
// The user's choice about sharing usage data, mirrored process-wide (one mutex) from the
// "analytics" section of settings.json: {"consent": true|false}. Without a recorded choice
// sharing is off and the first-run question is due; nothing is shared before the user says yes.
// Any thread.

#include "engine/util/result.h"

namespace library {
class Host;
struct Settings;
}  // namespace library

namespace app::app {

struct ConsentState {
  bool sharing = false;            // the user agreed to share usage data
  bool notice_due = false;         // the first-run question waits for an answer
  bool privacy_requested = false;  // the Privacy dialog was asked for (menu, settings)
  bool operator==(const ConsentState&) const = default;
};

ConsentState consent();
// Takes the choice from the settings record; `ask` allows the first-run question (normal runs).
void load_consent(const library::Settings& settings, bool ask);
void request_privacy();
void clear_privacy_request();
// Saves an answer: the mirror changes, the question is no longer due, and settings.json gets
// {"consent": on} under "analytics" (the other keys stay). Turning sharing on records a
// "consent" usage event. Errors: the settings write's.
util::Status save_usage_sharing(library::Host& host, bool on);
// Forgets the mirror (tests).
void reset_consent();

}  // namespace app::app
