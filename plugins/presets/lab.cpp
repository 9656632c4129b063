/*
 * Opens installed plugins for the preset lab, each through a link to a helper process, and turns
 * whatever goes wrong with one into a reason in plain words. Lab::open first asks refused, which
 * reads the scan list, the skip rules and the crash log, then loads the plugin and wraps its link
 * in an Instance. From then on the Instance forwards rendering, parameters, state and editor
 * requests over that link. A plugin stopped from this side keeps the reason it was stopped for,
 * while a helper that ended by itself goes into the crash log the Lab shares with its Instances.
 */
#include "plugins/presets/lab.h"

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <variant>

#include "engine/plugdrive/editor_driver.h"
#include "engine/util/unicode.h"
#include "host/isolate/client.h"
#include "host/scan/cache.h"
#include "host/sys/unix.h"
#include "plugins/crashlog.h"
#include "plugins/hosted.h"

namespace plugins::presets {
namespace {

namespace client = host::isolate::client;
using Json = nlohmann::json;

// A lab render is offline: a round may take this long before the plugin counts as stuck.
constexpr std::int64_t k_render_deadline_ns = 20'000'000'000;

// None when the process has no descendants. Otherwise their names are joined into one sentence:
// two descendants "a" and "b" give "it started another program (a, b), ...".
std::optional<std::string> started_programs(pid_t pid) {
  std::vector<host::sys::unix::Descendant> children;
  host::sys::unix::descendants(children, pid);
  if (children.empty()) return std::nullopt;
  std::string names;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i > 0) names += ", ";
    names += children[i].name;
  }
  return "it started another program (" + names + "), most likely a licence or activation prompt";
}

// One opened plugin: its helper link, and the crash log it answers to.
class Instance final : public ::presets::LabPlugin,
                       public plugdrive::EditorDriver,
                       public std::enable_shared_from_this<Instance> {
 public:
  Instance(std::shared_ptr<client::RemotePlugin> link, std::string uid,
           std::shared_ptr<crashlog::CrashLog> crashes)
      : link_(std::move(link)), uid_(std::move(uid)), crashes_(std::move(crashes)) {}

  bool is_instrument() const override { return link_->info().is_instrument; }

  util::Status process(std::span<float> left, std::span<float> right,
                       std::span<const dsp::MidiEvent> events) override {
    // After a stop the first reason is repeated here, and the killed helper is not asked again.
    if (auto reason = stopped()) return util::fail(*reason);
    std::vector<AhMidiEvent> midi;
    midi.reserve(events.size());
    for (const dsp::MidiEvent& e : events) {
      midi.push_back(
          AhMidiEvent{static_cast<std::int32_t>(e.offset), {e.data[0], e.data[1], e.data[2]}, e.len});
    }
    // Stopped at the start of a 4/4 bar at 120 beats per minute, every position 0.
    AhTransport t{};
    t.tempo = 120;
    t.sig_num = 4;
    t.sig_den = 4;
    // Unprocessed counts as success just like Processed. Late means the deadline passed, so the
    // helper is killed and later calls fail with the same reason. Gone leaves the switch and
    // reports how the process ended.
    switch (link_->process(left, right, midi, t, k_render_deadline_ns)) {
      case client::ProcessOutcome::Processed:
      case client::ProcessOutcome::Unprocessed:
        return {};
      case client::ProcessOutcome::Late:
        return util::fail(stop("it stopped answering while rendering"));
      case client::ProcessOutcome::Gone:
        break;
    }
    return util::fail(crash_text());
  }

  // The answer is dropped, since this call has no way to report one; a helper that is gone shows
  // up at the next process() or trouble().
  void reset() override { (void)link_->request("reset", Json::object(), {}, std::chrono::seconds(5)); }

  util::Result<std::vector<float>> param_values() override {
    auto params = link_->params();
    if (!params) return util::fail(params.error());
    // Callers get bare values, so their order is all that ties them to parameters: indexes 2, 0, 1
    // come out as 0, 1, 2. A gap closes up, so with indexes 0 and 5 the second value belongs to
    // index 5.
    std::stable_sort(params->begin(), params->end(),
                     [](const host::ParamInfo& a, const host::ParamInfo& b) { return a.index < b.index; });
    std::vector<float> out;
    out.reserve(params->size());
    for (const host::ParamInfo& p : *params) out.push_back(p.value);
    return out;
  }

  void set_param(std::uint32_t index, float value) override { link_->set_param(index, value); }
  util::Result<std::vector<std::uint8_t>> get_state() override { return link_->get_state(); }
  util::Status set_state(std::span<const std::uint8_t> bytes) override { return link_->set_state(bytes); }

  util::Result<::presets::LabPrograms> programs() override {
    auto p = link_->programs();
    if (!p) return util::fail(p.error());
    return ::presets::LabPrograms{p->current, std::move(p->names)};
  }

  util::Status set_program(std::uint32_t index) override { return link_->set_program(index); }

  // Asks in order of certainty: a stop already made, then a helper that is gone, then signs of a
  // prompt. Only the last kind leads to a kill here, so calling this can end the plugin.
  std::optional<std::string> trouble() override {
    if (auto reason = stopped()) return reason;
    if (link_->is_gone()) return crash_text();
    std::optional<std::string> reason;
    // Once the editor has been asked for, a window of the process is no longer a bad sign in
    // itself. The count in stray_windows would blame the editor, so the helper's window list goes
    // to plugdrive::stray instead. A list that cannot be fetched gives no reason.
    if (opened_quietly_.load()) {
      reason = started_programs(link_->pid());
      if (!reason) {
        auto windows = this->windows();
        if (windows) reason = plugdrive::stray(*windows);
      }
    } else {
      reason = stray_windows(link_->pid());
    }
    if (reason) return stop(*reason);
    return std::nullopt;
  }

  // shared_from_this needs an Instance owned by a shared_ptr, which is how Lab::open makes it. The
  // returned pointer shares that ownership, so the link lives as long as the driver is held.
  std::shared_ptr<plugdrive::EditorDriver> editor_driver() override { return shared_from_this(); }

  // The editor requests go to the helper as they are; its answer, or its error, unchanged.
  util::Status open_quiet(std::string_view title) override {
    // Set before the request, so that a trouble() running meanwhile does not take the opening
    // editor for a stray window. It stays set after the editor is closed.
    opened_quietly_.store(true);
    return link_->editor_open_quiet(title);
  }

  void close_quiet() override {
    (void)link_->request("editor_close_quiet", Json::object(), {}, std::chrono::seconds(10));
  }

  util::Result<plugdrive::Shot> capture(bool text_wanted, double scale) override {
    auto r = link_->editor_capture(scale, text_wanted);
    if (!r) return util::fail(r.error());
    return to_drive_shot(std::move(r->shot), std::move(r->texts));
  }

  util::Result<Json> input(const Json& gesture) override { return link_->editor_input(gesture); }

  util::Result<Json> windows() override { return link_->editor_windows(); }

 private:
  // Kills the helper for `reason`, which from then on stands for its end: a plugin this side
  // stopped did not crash.
  std::string stop(std::string reason) {
    // The reason is stored before the kill and under the same lock. A thread that then finds the
    // helper gone reads this reason in crash_text() and logs no crash. When two stops meet, the
    // first reason wins and both callers get it.
    std::lock_guard lock(crash_mutex_);
    if (!stopped_) stopped_ = std::move(reason);
    link_->kill_quietly();
    return *stopped_;
  }

  // Why this side stopped the plugin, when it did.
  std::optional<std::string> stopped() {
    std::lock_guard lock(crash_mutex_);
    return stopped_;
  }

  // The helper is gone: how it ended, recorded in the crash log once for this instance.
  std::string crash_text() {
    // Checked again because a stop may have come between the caller's own check and this one.
    // stopped() takes crash_mutex_ itself, so it has to run before the lock below.
    if (auto reason = stopped()) return *reason;
    const auto exit = link_->exit_info();
    const std::string how = exit ? exit->text : "ended";
    {
      std::lock_guard lock(crash_mutex_);
      if (!crash_recorded_) {
        crash_recorded_ = true;
        // The false marks a crash after loading; Lab::open passes true for one during the load.
        crashes_->record_crash(uid_, false, how);
      }
    }
    return "it crashed: its process " + how;
  }

  std::shared_ptr<client::RemotePlugin> link_;
  std::string uid_;
  std::shared_ptr<crashlog::CrashLog> crashes_;
  // Not recursive: stop(), stopped() and crash_text() each lock it, so none may be called with it
  // held.
  std::mutex crash_mutex_;  // guards crash_recorded_ and stopped_
  bool crash_recorded_ = false;
  std::optional<std::string> stopped_;
  std::atomic<bool> opened_quietly_{false};
};

}  // namespace

std::optional<std::string> stray_windows(pid_t pid) {
  // Started programs are looked for first, because that reason can name them.
  if (auto started = started_programs(pid)) return started;
  if (ah_count_windows_of_pid(static_cast<std::int32_t>(pid)) > 0)
    return std::string("it opened a window by itself, most likely a licence or activation prompt");
  return std::nullopt;
}

Lab::Lab(std::filesystem::path cache, std::vector<std::string> skip,
         std::shared_ptr<crashlog::CrashLog> crashes, std::chrono::milliseconds load_timeout)
    : cache_(std::move(cache)),
      skip_(std::move(skip)),
      crashes_(std::move(crashes)),
      load_timeout_(load_timeout) {}

std::vector<host::PluginInfo> Lab::plugins() {
  std::error_code ec;
  // The time is taken before the file is read. If the file is rewritten in between, the stored
  // time is older than the file's and the next call reads it again.
  std::optional<std::filesystem::file_time_type> now = std::filesystem::last_write_time(cache_, ec);
  if (ec) now.reset();
  std::lock_guard lock(list_mutex_);
  // Both times must be known. While the time cannot be read, list_time_ stays empty and each call
  // loads the file afresh.
  if (list_time_ && now && *list_time_ == *now) return list_;
  list_ = host::scan::Cache::load(cache_).plugins;
  list_time_ = now;
  return list_;
}

std::optional<std::string> Lab::refused(std::string_view uid) {
  std::string name, vendor;
  for (const host::PluginInfo& p : plugins()) {
    if (p.uid == uid) {
      name = p.name;
      vendor = p.vendor;
      break;
    }
  }
  // A uid missing from the scan list leaves name and vendor empty, so the rules are then matched
  // against the uid alone.
  const std::string text = util::unicode_lower(std::string(uid) + " " + name + " " + vendor);
  for (const std::string& rule : skip_) {
    const std::string r = util::unicode_lower(rule);
    // A rule matches anywhere in the text and in any case: "verb" refuses a plugin named "Reverb".
    // An empty rule is passed over because it would be found in every text. The message quotes the
    // rule as the user wrote it.
    if (!r.empty() && text.find(r) != std::string::npos) return "on the user's skip list ('" + rule + "')";
  }
  // One load crash still allows another try; two in a row refuse the plugin.
  if (crashes_->get(uid).load_crashes_in_a_row >= 2)
    return "it crashed while loading the last times it was tried";
  return std::nullopt;
}

util::Result<std::shared_ptr<::presets::LabPlugin>> Lab::open(std::string_view uid, std::uint32_t block,
                                                              double sample_rate) {
  if (auto reason = refused(uid)) return util::fail(*reason);
  // stray_windows goes along as the guard of the load, so a prompt shown while loading is noticed
  // before any Instance exists.
  auto loaded = client::RemotePlugin::load_guarded(uid, block, nullptr, load_timeout_, stray_windows,
                                                   sample_rate, true);
  if (auto* link = std::get_if<std::shared_ptr<client::RemotePlugin>>(&loaded)) {
    crashes_->record_loaded(uid);
    (*link)->set_offline(true);
    return std::shared_ptr<::presets::LabPlugin>(
        std::make_shared<Instance>(*link, std::string(uid), crashes_));
  }
  const client::LoadError& error = std::get<client::LoadError>(loaded);
  // Only a load that ended with an exit of the process is logged as a crash. A timeout or another
  // load error is reported without counting towards the two in refused().
  if (error.exit) {
    crashes_->record_crash(uid, true, error.exit->text);
    return util::fail("it crashed while loading: its process " + error.exit->text);
  }
  std::string message = error.message;
  const std::string prefix = std::string(uid) + ": ";
  // rfind with position 0 matches only at the very start, so the uid is cut off as a prefix and
  // left alone elsewhere in the message.
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  // The timeout is recognised by its wording, so this text must stay in step with the message of
  // the loader. A limit of 40000 ms reads "40 s", one of 2500 ms "2.5 s".
  if (message.find("did not answer") != std::string::npos) {
    return util::fail(fmt::format("it did not finish loading within {:g} s",
                                  static_cast<double>(load_timeout_.count()) / 1000.0));
  }
  return util::fail(message);
}

}  // namespace plugins::presets
