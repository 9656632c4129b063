/*
 * Keeps one locked copy of the consent record and the state drawn from it, so readers need not go
 * to the settings. Loading and answering both pass through the analytics library, which returns
 * the record to keep, and then through apply_record, which updates the mirror and the cloud calls'
 * install id together. The mutex is not recursive, so it is held just for the copying and released
 * before other code is called.
 */
#include "app/app/consent.h"

#include <mutex>

#include "engine/analytics/client.h"
#include "engine/analytics/sharing.h"
#include "engine/cloud/cloud_call.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"

namespace app::app {
namespace {

namespace ta = tembrix_analytics;

struct ConsentMirror {
  std::mutex lock;
  ta::Consent record;
  ConsentState state;
  // Kept apart from the pointer so that a null client can be given on purpose: it then stands,
  // instead of falling back to the global one.
  bool client_given = false;
  ta::Client* client = nullptr;
};

ConsentMirror& mirror() {
  // Made on first use, and the language makes that first use sound from several threads at once.
  static ConsentMirror m;
  return m;
}

ta::Client* chosen_client() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  return m.client_given ? m.client : ta::global_client();
}

// Cloud calls carry the install id only once the notice was answered with sharing on.
void apply_record(const ta::Consent& record, bool notice_due) {
  {
    ConsentMirror& m = mirror();
    std::lock_guard hold(m.lock);
    m.record = record;
    // No recorded answer counts as sharing off.
    m.state.sharing = record.enabled.value_or(false);
    m.state.notice_due = notice_due;
  }
  // Outside the block above, so the lock is already free during this call.
  tembrix_assistant::set_install_id(ta::cloud_install_id(record));
}

}  // namespace

ConsentState consent() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  // Returns a copy made under the lock; later changes do not reach it.
  return m.state;
}

ta::Consent consent_record() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  return m.record;
}

void use_analytics_client(ta::Client* client) {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.client_given = true;
  m.client = client;
}

bool load_consent(const library::Settings& settings, bool ask) {
  const ta::Consent stored = ta::Consent::read(settings.extra);
  const ta::SharingStart start = ta::begin_usage_sharing(chosen_client(), stored, !ask);
  apply_record(start.consent, start.notice_due);
  return start.save;
}

void store_consent(library::Settings& settings) { consent_record().write(settings.extra); }

void request_privacy() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.privacy_requested = true;
}

void clear_privacy_request() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.privacy_requested = false;
}

util::Status save_usage_sharing(library::Host& host, bool on, std::optional<std::string_view> heard_from) {
  // Both helpers take the lock themselves, so it must not be held here. The heard_from answer is
  // passed on only when sharing is turned on.
  const ta::Consent next =
      ta::choose_usage_sharing(chosen_client(), consent_record(), on, on ? heard_from : std::nullopt);
  // The mirror changes before the write, so the choice holds for this run even if the write
  // returns an error.
  apply_record(next, false);
  return library::change_settings(host, [&next](library::Settings& s) { next.write(s.extra); });
}

void reset_consent() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  // Record and state go back to their defaults; a client given earlier stays in place.
  m.record = {};
  m.state = {};
}

}  // namespace app::app
