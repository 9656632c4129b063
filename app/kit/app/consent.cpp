#include "app/kit/app/consent.h"

#include <mutex>

#include "engine/analytics/client.h"
#include "engine/analytics/sharing.h"
#include "engine/cloud/cloud_call.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/usage/usage_state.h"

namespace app::app {
namespace {

namespace ta = analytics;

struct ConsentMirror {
  std::mutex lock;
  ta::Consent record;
  ConsentState state;
  bool test_run = false;  // a screenshot or benchmark run: choices change only the mirror
};

ConsentMirror& mirror() {
  // Process-wide: this computer's consent record, which cloud calls read on any thread.
  static ConsentMirror m;
  return m;
}

// Stores the record for the privacy card and the dialogs, with whether the first-run notice
// waits for an answer. Sharing is on only with an install id: without one nothing can be
// sent, and the card offers to turn it on. Cloud calls carry the install id only once the
// notice was answered with sharing on.
void set_privacy_card_state(const ta::Consent& record, bool notice_due) {
  {
    ConsentMirror& m = mirror();
    std::lock_guard hold(m.lock);
    m.record = record;
    m.state.sharing = record.enabled.value_or(false) && record.install_id.has_value();
    m.state.show_notice = notice_due;
  }
  ::cloud::set_install_id(ta::cloud_install_id(record));
}

}  // namespace

ConsentState consent() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  return m.state;
}

ta::Consent consent_record() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  return m.record;
}

bool load_consent(const library::Settings& settings, bool ask) {
  const ta::Consent stored = ta::Consent::read(settings.extra);
  const ta::SharingStart start = ta::begin_usage_sharing(ta::global_client(), stored, !ask);
  {
    ConsentMirror& m = mirror();
    std::lock_guard hold(m.lock);
    m.test_run = !ask;
  }
  set_privacy_card_state(start.consent, start.notice_due);
  return start.save;
}

void load_test_consent(const ta::Consent& record, bool notice) {
  {
    ConsentMirror& m = mirror();
    std::lock_guard hold(m.lock);
    m.test_run = true;
    m.state.show_privacy = false;
  }
  set_privacy_card_state(record, notice);
}

util::Status save_settings_and_consent(library::Host& host, const ta::Consent& record) {
  return library::change_settings(host, [&record](library::Settings& s) { record.write(s.extra); });
}

void request_privacy() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.show_privacy = true;
}

void clear_privacy_request() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.show_privacy = false;
}

util::Status save_usage_sharing(library::Host& host, bool on, std::optional<std::string_view> heard_from) {
  const bool test_run = [] {
    ConsentMirror& m = mirror();
    std::lock_guard hold(m.lock);
    return m.test_run;
  }();
  const ta::Consent next = ta::choose_usage_sharing(test_run ? nullptr : ta::global_client(),
                                                    consent_record(), on, on ? heard_from : std::nullopt);
  set_privacy_card_state(next, false);
  if (test_run) return {};
  // What the window recorded before the choice goes out now, in the order recorded.
  if (on) usage::flush_usage_events();
  return save_settings_and_consent(host, next);
}

void reset_consent() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.record = {};
  m.state = {};
  m.test_run = false;
}

}  // namespace app::app
