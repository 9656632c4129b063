/*
 * Answers audio and MIDI requests on the io side and offers the calls that commands use to send
 * them. A call puts a promise into a request and waits; the server handles the request with its
 * IoState and fulfils the promise. After a new audio setup the calling side, not the server,
 * adapts the project to the rate that was really opened. The engine's state lock is taken only
 * once the answer has arrived, so it is not held while devices open.
 */
#include "engine/io/io_thread.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <nlohmann/json.hpp>

#include "engine/commands/plugin_states.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io/io_state.h"
#include "engine/io/kontrol_link.h"
#include "engine/io_driver/io_fail.h"

namespace io {
namespace {

using nlohmann::json;

class IoServer final : public Server {
 public:
  IoServer(std::shared_ptr<Shared> shared, std::shared_ptr<kontrol::Link> link)
      : link_(link), state_(std::move(shared), std::move(link)) {
    // Connects the sources already present, so MIDI is heard before the first request or tick.
    state_.sync_midi();
  }

  // Returns false for Stop alone, which tells the caller that serving is over.
  bool serve(Request& request) override {
    return std::visit(
        [this](auto& r) {
          using T = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<T, Stop>) {
            // The keyboard hears its goodbye before the streams stop.
            if (link_) link_->detach();
            state_.stop_streams();
            return false;
          } else if constexpr (std::is_same_v<T, Configure>) {
            r.reply.set_value(configure(r.config));
          } else if constexpr (std::is_same_v<T, Devices>) {
            r.reply.set_value(state_.devices_json());
          } else if constexpr (std::is_same_v<T, MidiDevices>) {
            // Syncs without asking whether something changed, so the reply reflects the sources of
            // this moment.
            state_.sync_midi();
            r.reply.set_value(state_.midi_json());
          } else {
            // Whatever message type has no branch above lands here, so a new one needs its own
            // branch.
            r.reply.set_value(util::fail(std::string(io_driver::io_fail::k_no_control_panel)));
          }
          return true;
        },
        request.message);
  }

  // A keyboard plugged in, unplugged or plugged in again is heard or let go of within a tick.
  void tick() override { state_.poll_midi(); }

 private:
  // A failed reconfiguration reopens the previous devices when it can, and says so.
  commands::CmdResult configure(const AudioConfig& config) {
    const json previous = state_.current();
    util::Result<json> result = state_.configure(config);
    // Without an earlier success there is nothing to go back to, and the error is returned as it
    // is.
    if (result || previous.is_null()) return result;
    AudioConfig restore;
    if (previous["driver"].is_string()) restore.driver = previous["driver"].get<std::string>();
    if (previous["output"].is_string()) restore.output = previous["output"].get<std::string>();
    // "none" must be spelled out: an absent input would make IoState open the default input,
    // although none was running before.
    restore.input =
        previous["input"].is_string() ? previous["input"].get<std::string>() : std::string("none");
    if (previous["sample_rate"].is_number_unsigned())
      restore.sample_rate = previous["sample_rate"].get<std::uint32_t>();
    if (previous["buffer_size"].is_number_unsigned())
      restore.buffer_size = previous["buffer_size"].get<std::uint32_t>();
    // Even a successful return to the old devices is reported as a failure, carrying the first
    // error, because the request itself was not met. If reopening fails as well, the first error
    // is returned.
    if (state_.configure(restore)) return util::fail(io_driver::io_fail::kept_previous(result.error()));
    return result;
  }

  // Must stay declared before state_: the constructor copies the link into this member and then
  // moves it into state_.
  std::shared_ptr<kontrol::Link> link_;
  IoState state_;
};

// Blocks until the server replies, so it must not be called from the io thread, which would wait
// for itself. An unsent request gives an empty object.
template <class Message>
json ask_json(const RequestSender& io) {
  std::promise<json> reply;
  std::future<json> answer = reply.get_future();
  if (!io.send(Request{Message{std::move(reply)}})) return json::object();
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return json::object();
  }
}

}  // namespace

ServerFactory server_factory(engine::Engine& engine) {
  // Both pointers are fetched now and owned by the factory, so making the server later does not
  // touch the engine reference.
  return [shared = engine.shared_ptr(), link = kontrol::link_of(engine)]() -> std::unique_ptr<Server> {
    return std::make_unique<IoServer>(shared, link);
  };
}

commands::CmdResult configure_audio(engine::Engine& engine, const AudioConfig& config) {
  // Playback stops before the request and is not resumed here, not even when the request fails.
  engine.shared().playing.store(false, std::memory_order_release);
  commands::CmdResult answer = configure(engine.io(), config);
  if (!answer) return answer;
  double rate = 48000;
  if (answer->is_object()) {
    auto it = answer->find("sample_rate");
    if (it != answer->end() && it->is_number()) rate = it->get<double>();
  }
  engine::StateGuard state = engine.lock_state();
  // Half a hertz of tolerance ignores rounding: 48000 against 48000 keeps everything, while 44100
  // against 48000 rebuilds it.
  if (std::abs(rate - state->sample_rate) > 0.5) {
    // Every device and every decoded asset is made again at the new rate. Hosted plugins
    // restart from their state texts, so what they hold now is written there first.
    commands::capture_plugin_states(*state);
    state->sample_rate = rate;
    state->project.sample_rate = rate;
    state->nodes.clear();
    state->ext.clear();
    state->audio.clear();
  }
  // Runs even at an unchanged rate; after a change it starts from the emptied maps. The lock is
  // held through the listener call.
  engine::sync_graph(*state, engine.shared());
  engine.notify_listener(*state);
  return answer;
}

json devices(engine::Engine& engine) { return ask_json<Devices>(engine.io()); }

json midi_devices(engine::Engine& engine) {
  json answer = ask_json<MidiDevices>(engine.io());
  auto connected = answer.find("connected");
  // An empty answer from a failed request is passed on without a "missing" list.
  if (connected == answer.end() || !connected->is_array()) return answer;
  // The inputs tracks listen to that are not there: a keyboard unplugged, or not yet back.
  json missing = json::array();
  engine::StateGuard state = engine.lock_state();
  for (const auto& track : state->project.tracks) {
    if (!track.midi_in) continue;
    const json name = *track.midi_in;
    // The second search prevents duplicates: two tracks listening to an absent "Keys 2" give one
    // entry.
    if (std::find(connected->begin(), connected->end(), name) == connected->end() &&
        std::find(missing.begin(), missing.end(), name) == missing.end())
      missing.push_back(name);
  }
  answer["missing"] = std::move(missing);
  return answer;
}

commands::CmdResult audio_control_panel(engine::Engine& engine) { return control_panel(engine.io()); }

}  // namespace io
