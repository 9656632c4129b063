/*
 * Turns the stored consent or a new answer into calls on the client and returns a changed copy of
 * the record, which the caller must store. Where the client is started, hold_sending comes before
 * start and track, so the hold is settled before the first event.
 */
#include "engine/analytics/sharing.h"

#include "engine/analytics/client.h"

namespace analytics {

SharingStart begin_usage_sharing(Client* client, const Consent& stored, bool test_run) {
  SharingStart s{stored, false, false};
  if (test_run) return s;
  // A stored false is an earlier refusal, not a first run.
  const bool first = !stored.enabled.has_value();
  if (first) {
    s.consent.enabled = true;
    if (!s.consent.install_id) s.consent.install_id = new_install_id();
    s.save = true;
  }
  s.notice_due = *s.consent.enabled && !s.consent.notice_seen;
  // A record that is on but has no id starts nothing.
  if (*s.consent.enabled && s.consent.install_id && client != nullptr) {
    client->hold_sending(!s.consent.notice_seen);
    client->start(*s.consent.install_id);
    client->track(events::AppLaunched{});
    if (first) client->track(events::FirstRun{});
  }
  return s;
}

Consent choose_usage_sharing(Client* client, const Consent& current, bool on,
                             std::optional<std::string_view> heard_from) {
  // Worked out before the client is touched: answering "on" while it already runs must not record
  // a second AppLaunched.
  const bool was_on = current.enabled.value_or(false) && current.install_id && client != nullptr &&
                      client->running() && client->enabled();
  Consent next = current;
  next.notice_seen = true;
  if (!on) {
    next.enabled = false;
    next.install_id.reset();
    if (client != nullptr) client->stop_and_forget();
    return next;
  }
  next.enabled = true;
  if (!next.install_id) next.install_id = new_install_id();
  if (client == nullptr) return next;
  client->hold_sending(false);
  if (!was_on) {
    client->start(*next.install_id);
    client->track(events::AppLaunched{});
  }
  if (heard_from) client->track(events::HeardFrom{std::string(*heard_from)});
  return next;
}

std::optional<std::string> cloud_install_id(const Consent& consent) {
  if (consent.enabled.value_or(false) && consent.notice_seen) return consent.install_id;
  return std::nullopt;
}

}  // namespace analytics
