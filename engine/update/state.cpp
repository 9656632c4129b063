/*
 * Carries an update from the check through offer and download to the install kept for quit.
 * Detached workers get copies of the endpoint and channel and answer by message; `update_frame`
 * takes the messages and passes them to the apply functions, which move the status on. Functions
 * that change the preferences hand back a copy for the caller to save. The mutex is not recursive,
 * so a body run by `with_state` must not call another function here that takes it.
 */
#include "engine/update/state.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/update/version.h"
#include "engine/util/unicode.h"

namespace update {
namespace {

struct UpdateState {
  // The caller's time at the first `auto_check_due`; the wait before an automatic check counts
  // from it.
  std::optional<double> first_seen;
  // Shared with the workers, so one that outlives this state can still send. A replacing state has
  // a new channel and does not see those messages.
  std::shared_ptr<UpdateChannel> channel = std::make_shared<UpdateChannel>();
  UpdateEndpoint endpoint;
  Prefs prefs;
  // The version last reported as newly offered, so that finding it again in this run adds no
  // second Available fact.
  std::optional<std::string> announced;
  std::optional<WhatsNew> whats_new;
  std::optional<PreparedInstall> pending_install;
  UpdateStatus status = status::Idle{};
  // `hidden` puts the card away while the status stays; `card_open` records that it has been
  // opened. `checking` is true from `begin_check` until the outcome is applied.
  bool test_run = false, hidden = false, card_open = false, checking = false;
};

struct Shared {
  std::mutex lock;
  std::optional<UpdateState> state;
};

Shared& shared() {
  static Shared s;
  return s;
}

// Runs `f` on the state under the lock; none without a state.
template <class F>
auto with_state(F&& f) -> std::optional<decltype(f(std::declval<UpdateState&>()))> {
  // Where `f` itself returns an optional the result is nested: the outer one is empty without a
  // state, the inner one is the answer of `f`. Callers flatten the two.
  Shared& s = shared();
  std::lock_guard hold(s.lock);
  if (!s.state) return std::nullopt;
  return f(*s.state);
}

// A separate form for bodies without a result, as there is no `std::optional<void>`; false means
// there was no state.
template <class F>
bool with_state_void(F&& f) {
  Shared& s = shared();
  std::lock_guard hold(s.lock);
  if (!s.state) return false;
  f(*s.state);
  return true;
}

// The pointer leads into `st`, so copy the offer before the lock is released or the status
// changes. Downloading and Ready give null, which keeps a second click from starting another
// download.
const UpdateOffer* offer_of(const UpdateStatus& st) {
  if (const auto* a = std::get_if<status::Available>(&st)) return &a->offer;
  if (const auto* f = std::get_if<status::Failed>(&st); f != nullptr && f->offer) return &*f->offer;
  return nullptr;
}

}  // namespace

std::uint64_t unix_seconds() {
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string sentence(std::string text) {
  // The first character in upper case by the full mapping (one letter may become two).
  std::size_t first = 0;
  // Moves `first` past the whole first character, so a letter of several bytes is not split.
  if (!text.empty()) (void)util::next_code_point(text, first);
  text = util::unicode_upper(std::string_view(text).substr(0, first)) + text.substr(first);
  if (!text.ends_with('.')) text += '.';
  return text;
}

// Compares versions before taking the lock, then replaces the state as a whole. With last_run 1.2,
// pending 1.3 and running 1.3 it reports Installed; with running 1.2 it reports a failed install
// instead. A test run skips all this and has nothing to save.
UpdateStartup create_update_state(const Prefs& loaded, bool test_run, std::string_view running,
                                  UpdateEndpoint endpoint) {
  UpdateStartup out;
  UpdateState st;
  st.endpoint = std::move(endpoint);
  st.test_run = test_run;
  if (!test_run) {
    st.prefs = loaded;
    if (auto found = just_updated(loaded, running)) {
      if (const auto* u = std::get_if<just::Updated>(&*found)) {
        out.facts.push_back(UpdateFact{UpdateFact::Kind::Installed, u->from, u->to});
        out.line = StatusLine{"Tembrix is now " + u->to + ".", false};
        out.notes = u->to;
      } else {
        const auto& n = std::get<just::NotInstalled>(*found);
        out.facts.push_back(UpdateFact{UpdateFact::Kind::Failed, {}, {}, UpdateFact::Stage::Install});
        out.line =
            StatusLine{"The update to Tembrix " + n.version +
                           " did not finish. Help \xe2\x96\xb8 Check for Updates\xe2\x80\xa6 to try again.",
                       true};
      }
    }
    // Moving last_run on and clearing pending makes each report appear once, provided the caller
    // saves. An absent last_run also differs from `running`, so a first start writes the record
    // without reporting an update.
    if (st.prefs.last_run != running || st.prefs.pending) {
      st.prefs.last_run = std::string(running);
      st.prefs.pending.reset();
      out.save = st.prefs;
    }
  }
  Shared& s = shared();
  std::lock_guard hold(s.lock);
  s.state = std::move(st);
  return out;
}

void drop_update_state() {
  Shared& s = shared();
  std::lock_guard hold(s.lock);
  s.state.reset();
}

// The first call starts the wait and so answers NotDue. Any status but Idle holds automatic checks
// back, including an offer that was put away.
Due auto_check_due(double now, std::optional<std::uint64_t> secs_now) {
  const auto due = with_state([&](UpdateState& s) {
    if (!s.first_seen) s.first_seen = now;
    if (s.test_run || s.checking) return Due::NotDue;
    if (!std::holds_alternative<status::Idle>(s.status)) return Due::NotDue;
    const double waited = now - *s.first_seen;
    if (!(waited >= 6.0)) return Due::NotDue;  // a not-a-number time waits too
    const std::uint64_t secs = secs_now.value_or(unix_seconds());
    if (!s.prefs.automatic) return Due::NotDue;
    // A last check in the future, as after the clock was set back, is due at once; this also keeps
    // the unsigned subtraction below from wrapping.
    if (s.prefs.last_check == 0 || s.prefs.last_check > secs) return Due::Due;
    // With a last check at 1000000, 1086399 is still too early and 1086400 is due.
    return secs - s.prefs.last_check >= 86400 ? Due::Due : Due::NotDue;
  });
  return due.value_or(Due::NoState);
}

// Does not test `checking` or the test-run flag itself; `auto_check_due` and `check_now` do so
// before a check is started. The flag stays set until `apply_check_outcome` runs.
std::optional<std::pair<UpdateEndpoint, std::shared_ptr<UpdateChannel>>> begin_check() {
  return with_state([](UpdateState& s) {
    s.checking = true;
    return std::pair{s.endpoint, s.channel};
  });
}

void spawn_update_check(const Repaint& repaint, bool manual) {
  auto started = begin_check();
  if (!started) return;
  // The thread is detached, so it captures copies and touches nothing of the state but the shared
  // channel.
  spawn_detached("tembrix-update-check", [endpoint = started->first, out = started->second, repaint, manual] {
    update_check_worker(out, repaint, endpoint, manual);
  });
}

void spawn_whats_new_notes(const Repaint& repaint, const std::string& version) {
  const auto started = with_state(
      [](UpdateState& s) -> std::optional<std::pair<UpdateEndpoint, std::shared_ptr<UpdateChannel>>> {
        if (s.test_run) return std::nullopt;
        return std::pair{s.endpoint, s.channel};
      });
  if (!started || !*started) return;
  spawn_detached(nullptr, [endpoint = (*started)->first, out = (*started)->second, repaint, version] {
    whats_new_notes_worker(out, repaint, endpoint, version);
  });
}

// Brings back a card that was put away. A download or prepared install is shown rather than
// checked over, and a check already running gets no second worker.
std::optional<StatusLine> check_now(const Repaint& repaint) {
  enum class Next { Nothing, TestRun, Check };
  const auto next = with_state([](UpdateState& s) {
    s.hidden = false;
    if (std::holds_alternative<status::Downloading>(s.status) ||
        std::holds_alternative<status::Ready>(s.status)) {
      s.card_open = true;
      return Next::Nothing;
    }
    if (s.checking) return Next::Nothing;
    return s.test_run ? Next::TestRun : Next::Check;
  });
  if (!next || *next == Next::Nothing) return std::nullopt;
  if (*next == Next::TestRun) return StatusLine{"Update checks are off in test runs.", false};
  spawn_update_check(repaint, true);
  return StatusLine{"Checking for updates\xe2\x80\xa6", false};
}

std::optional<CheckApplied> apply_check_outcome(const CheckOutcome& outcome, bool manual,
                                                std::string_view running,
                                                std::optional<std::uint64_t> secs_now) {
  return with_state([&](UpdateState& s) {
    CheckApplied out;
    s.checking = false;
    const std::uint64_t secs = secs_now.value_or(unix_seconds());
    // Used when nothing is offered, and also for an offer that is not newer or was skipped; an
    // automatic check then ends without a line.
    const auto newest = [&] {
      s.prefs.last_check = secs;
      if (manual) out.line = StatusLine{"Tembrix " + std::string(running) + " is the newest version.", false};
    };
    // A failed manual check leaves last_check alone. A failed automatic one sets it 23 hours back:
    // at 1000000 it becomes 917200, so the next is due at 1003600.
    if (const auto* p = std::get_if<outcome::Problem>(&outcome)) {
      if (manual) {
        out.line = StatusLine{"Couldn't check for updates: " + p->message + ".", true};
      } else {
        // The next automatic check comes an hour later.
        s.prefs.last_check = secs > 82800 ? secs - 82800 : 0;
      }
    } else if (std::holds_alternative<outcome::Nothing>(outcome)) {
      newest();
    } else {
      const UpdateOffer& offer = std::get<outcome::Offer>(outcome).offer;
      // Skipping binds automatic checks alone: with 1.4 skipped, a manual check still offers 1.4,
      // and an automatic one offers 1.5.
      const bool skipped = !manual && s.prefs.skip && *s.prefs.skip == offer.version;
      if (!is_newer_version(offer.version, running) || skipped) {
        newest();
      } else {
        s.prefs.last_check = secs;
        if (s.announced != offer.version) {
          s.announced = offer.version;
          out.newly_offered = offer.version;
        }
        // A manual check opens the card at once. An automatic one leaves the opening to
        // `update_card_visible`, and does not bring back an Available card that was put away.
        if (manual) {
          s.hidden = false;
          s.card_open = true;
        } else if (!std::holds_alternative<status::Available>(s.status)) {
          s.hidden = false;
        }
        // A download the user started while the check ran, or its prepared install, stays.
        if (!std::holds_alternative<status::Downloading>(s.status) &&
            !std::holds_alternative<status::Ready>(s.status))
          s.status = status::Available{offer};
      }
    }
    out.prefs = s.prefs;
    return out;
  });
}

// Answers for Available, and for Failed if it kept its offer; the copies let the caller work
// without the lock.
std::optional<std::tuple<UpdateEndpoint, UpdateOffer, std::shared_ptr<UpdateChannel>>> download_request() {
  auto r = with_state(
      [](UpdateState& s)
          -> std::optional<std::tuple<UpdateEndpoint, UpdateOffer, std::shared_ptr<UpdateChannel>>> {
        const UpdateOffer* offer = offer_of(s.status);
        if (offer == nullptr) return std::nullopt;
        return std::tuple{s.endpoint, *offer, s.channel};
      });
  return r ? *r : std::nullopt;
}

// The status keeps a copy of the progress that the worker also gets; `cancel_download` reaches the
// worker through its cancel pointer.
std::optional<bool> begin_download(const UpdateOffer& offer, const DownloadProgress& progress) {
  return with_state([&](UpdateState& s) {
    s.status = status::Downloading{offer, progress};
    return s.test_run;
  });
}

std::vector<UpdateFact> start_download(const Repaint& repaint) {
  auto request = download_request();
  if (!request) return {};
  auto [endpoint, offer, out] = std::move(*request);
  DownloadProgress progress;
  // The status must be Downloading before a result is applied, or the result is ignored. In a test
  // run the status changes too, but no thread starts.
  const std::optional<bool> test_run = begin_download(offer, progress);
  if (test_run && !*test_run) {
    spawn_detached("tembrix-update-download",
                   [out = out, repaint, endpoint = endpoint, offer = offer, progress] {
                     update_download_worker(out, repaint, endpoint, offer, progress);
                   });
  }
  return {UpdateFact{UpdateFact::Kind::Clicked, {}, {}, UpdateFact::Stage::Check}};
}

DownloadApplied apply_download_result(const std::variant<PreparedInstall, DownloadFailure>& result) {
  const auto applied = with_state([&](UpdateState& s) {
    const auto* d = std::get_if<status::Downloading>(&s.status);
    if (d == nullptr) return DownloadApplied::Ignored;  // a late answer after Cancel
    // Copied because `d` points into the status, which the assignments below overwrite.
    UpdateOffer offer = d->offer;
    if (const auto* install = std::get_if<PreparedInstall>(&result)) {
      s.status = status::Ready{std::move(offer), *install};
      return DownloadApplied::Done;
    }
    const DownloadFailure& f = std::get<DownloadFailure>(result);
    if (f.kind == FailureKind::Cancelled) {
      s.status = status::Available{std::move(offer)};
      return DownloadApplied::Cancelled;
    }
    // Keeping the offer lets `download_request` serve another try; clearing `hidden` shows the
    // failure even if the card was put away during the download.
    s.status = status::Failed{sentence(f.message), std::move(offer)};
    s.hidden = false;
    return f.kind == FailureKind::Transfer ? DownloadApplied::FailedTransfer
                                           : DownloadApplied::FailedRejected;
  });
  return applied.value_or(DownloadApplied::NoState);
}

std::optional<Prefs> skip_offered_version() {
  return with_state([](UpdateState& s) {
    // Must come before the status is reset, which destroys the offer. In other statuses no version
    // is recorded, and the card just closes.
    if (const auto* a = std::get_if<status::Available>(&s.status)) s.prefs.skip = a->offer.version;
    s.status = status::Idle{};
    s.card_open = false;
    return s.prefs;
  });
}

std::optional<std::pair<PreparedInstall, std::string>> ready_install() {
  auto r = with_state([](UpdateState& s) -> std::optional<std::pair<PreparedInstall, std::string>> {
    if (const auto* ready = std::get_if<status::Ready>(&s.status))
      return std::pair{ready->install, ready->offer.version};
    return std::nullopt;
  });
  return r ? *r : std::nullopt;
}

// The install stays in memory for quit, while the version goes into the preferences. The caller
// must save them, or the next start cannot tell that the install did not finish.
std::optional<Prefs> set_pending_install(const PreparedInstall& install, const std::string& version) {
  return with_state([&](UpdateState& s) {
    s.pending_install = install;
    s.prefs.pending = version;
    return s.prefs;
  });
}

std::optional<PreparedInstall> take_pending_install() {
  // Empties the slot, so a second call gets none. `prefs.pending` stays for the comparison at the
  // next start.
  auto r = with_state([](UpdateState& s) { return std::exchange(s.pending_install, std::nullopt); });
  return r ? *r : std::nullopt;
}

void fail_update(const std::string& text) {
  // Without an offer `download_request` finds nothing to retry. The text is shown as given,
  // without `sentence`.
  with_state_void([&](UpdateState& s) { s.status = status::Failed{text, std::nullopt}; });
}

// Idle drops the offer, makes a late download result ignored and lets automatic checks run again.
void dismiss_update_card() {
  with_state_void([](UpdateState& s) {
    s.status = status::Idle{};
    s.card_open = false;
  });
}

void hide_update_card() {
  with_state_void([](UpdateState& s) { s.hidden = true; });
}

void cancel_download() {
  with_state_void([](UpdateState& s) {
    // Only raises the flag; the status stays Downloading until the worker's result is applied.
    if (const auto* d = std::get_if<status::Downloading>(&s.status)) d->progress.cancel->store(true);
  });
}

std::optional<bool> updates_test_run() {
  return with_state([](UpdateState& s) { return s.test_run; });
}

std::optional<WhatsNew> whats_new() {
  auto r = with_state([](UpdateState& s) { return s.whats_new; });
  return r ? *r : std::nullopt;
}

void set_whats_new(WhatsNew w) {
  with_state_void([&](UpdateState& s) { s.whats_new = std::move(w); });
}

void clear_whats_new() {
  with_state_void([](UpdateState& s) { s.whats_new.reset(); });
}

std::optional<UpdateView> update_view() {
  // A full copy, so the card can be drawn without holding the lock.
  return with_state([](UpdateState& s) {
    return UpdateView{s.status, s.prefs, s.card_open, s.hidden, s.checking};
  });
}

std::optional<bool> update_card_visible(bool playing, bool recording) {
  return with_state([&](UpdateState& s) {
    const bool something = !std::holds_alternative<status::Idle>(s.status);
    // Opening is remembered: an offer that arrives during playback waits for the stop, then stays
    // visible when playback resumes. Recording hides it without closing it, so it returns
    // afterwards.
    if (something && !s.hidden && !s.card_open && !playing && !recording) s.card_open = true;
    return something && !s.hidden && s.card_open && !recording;
  });
}

std::optional<Prefs> set_automatic_checks(bool on) {
  return with_state([&](UpdateState& s) {
    s.prefs.automatic = on;
    return s.prefs;
  });
}

void save_update_settings(std::map<std::string, nlohmann::ordered_json, std::less<>>& members,
                          const Prefs& prefs) {
  auto json = prefs_to_json(prefs);
  // On failure the existing "updates" member stays as it was.
  if (!json) {
    std::fprintf(stderr, "tembrix: update settings: %s\n", json.error().c_str());
    return;
  }
  members["updates"] = std::move(*json);
}

UpdateFrame update_frame(double now, std::string_view running, const Repaint& repaint) {
  UpdateFrame frame;
  std::shared_ptr<UpdateChannel> channel;
  // Only the pointer is fetched under the lock, since the apply functions in the loop take the
  // lock themselves.
  with_state_void([&](UpdateState& s) { channel = s.channel; });
  if (!channel) return frame;
  while (std::optional<UpdateMsg> m = channel->try_receive()) {
    if (auto* check = std::get_if<msg::CheckDone>(&*m)) {
      if (auto applied = apply_check_outcome(check->outcome, check->manual, running)) {
        if (applied->newly_offered)
          frame.facts.push_back(
              UpdateFact{UpdateFact::Kind::Available, std::string(running), *applied->newly_offered});
        if (applied->line) frame.lines.push_back(*applied->line);
        // A later check in the same frame may overwrite this; its copy comes from the same state
        // and includes the earlier changes.
        frame.save = applied->prefs;
      }
    } else if (auto* done = std::get_if<msg::DownloadDone>(&*m)) {
      const DownloadApplied a = apply_download_result(done->result);
      // Ignored, Done and Cancelled produce no fact.
      if (a == DownloadApplied::FailedTransfer || a == DownloadApplied::FailedRejected)
        frame.facts.push_back(UpdateFact{
            UpdateFact::Kind::Failed,
            {},
            {},
            a == DownloadApplied::FailedTransfer ? UpdateFact::Stage::Download : UpdateFact::Stage::Verify});
    } else {
      auto& notes = std::get<msg::WhatsNewNotes>(*m);
      set_whats_new(WhatsNew{notes.version, notes.notes});
    }
  }
  // Comes after the loop, so an outcome received in this frame has already cleared `checking` and
  // updated last_check.
  if (auto_check_due(now) == Due::Due) spawn_update_check(repaint, false);
  return frame;
}

}  // namespace update
