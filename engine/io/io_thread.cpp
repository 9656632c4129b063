#include "engine/io/io_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <variant>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io/io_state.h"
#include "engine/io_driver/io_fail.h"

namespace io {
namespace {

using nlohmann::json;

constexpr const char* k_send_closed = "sending on a closed channel";
constexpr const char* k_receive_closed = "receiving on a closed channel";

struct Configure {
  AudioConfig config;
  std::promise<commands::CmdResult> reply;
};
struct Devices {
  std::promise<json> reply;
};
struct MidiDevices {
  std::promise<json> reply;
};
struct ControlPanel {
  std::promise<commands::CmdResult> reply;
};
struct Stop {};

}  // namespace

using Request = std::variant<Configure, Devices, MidiDevices, ControlPanel, Stop>;

// An unbounded channel with a blocking receive; closed once the thread has ended.
struct Link::Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Request> queue;
  bool closed = false;
  std::thread thread;

  bool send(Request request) {
    {
      std::lock_guard lock(mutex);
      if (closed) return false;
      queue.push_back(std::move(request));
    }
    ready.notify_one();
    return true;
  }
  Request receive() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [this] { return !queue.empty(); });
    Request r = std::move(queue.front());
    queue.pop_front();
    return r;
  }
  // Requests still queued when the thread ends are dropped: their waiters see a closed reply.
  void close() {
    std::deque<Request> left;
    {
      std::lock_guard lock(mutex);
      closed = true;
      left.swap(queue);
    }
  }
};

namespace {

void run(std::shared_ptr<Link::Channel> channel, std::shared_ptr<Shared> shared) {
  IoState state(shared);
  state.sync_midi();
  for (;;) {
    Request request = channel->receive();
    if (auto* c = std::get_if<Configure>(&request)) {
      const json previous = state.current();
      util::Result<json> result = state.configure(c->config);
      if (!result && !previous.is_null()) {
        AudioConfig restore;
        if (previous.contains("driver") && previous["driver"].is_string())
          restore.driver = previous["driver"];
        if (previous.contains("output") && previous["output"].is_string())
          restore.output = previous["output"];
        restore.input = previous.contains("input") && previous["input"].is_string()
                            ? previous["input"].get<std::string>()
                            : std::string("none");
        if (previous.contains("sample_rate") && previous["sample_rate"].is_number_unsigned())
          restore.sample_rate = previous["sample_rate"].get<std::uint32_t>();
        if (previous.contains("buffer_size") && previous["buffer_size"].is_number_unsigned())
          restore.buffer_size = previous["buffer_size"].get<std::uint32_t>();
        if (state.configure(restore)) result = util::fail(io_fail::kept_previous(result.error()));
      }
      c->reply.set_value(std::move(result));
    } else if (auto* d = std::get_if<Devices>(&request)) {
      d->reply.set_value(state.devices_json());
    } else if (auto* m = std::get_if<MidiDevices>(&request)) {
      state.sync_midi();
      m->reply.set_value(state.midi_json());
    } else if (auto* p = std::get_if<ControlPanel>(&request)) {
      p->reply.set_value(util::fail(std::string(io_fail::k_no_control_panel)));
    } else {
      break;
    }
  }
  state.stop_streams();
  channel->close();
}

template <class T, class Make>
T ask(Link::Channel* channel, Make make, T on_send_closed, T on_receive_closed) {
  if (channel == nullptr) return on_send_closed;
  std::promise<T> promise;
  std::future<T> future = promise.get_future();
  if (!channel->send(make(std::move(promise)))) return on_send_closed;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return on_receive_closed;
  }
}

}  // namespace

std::shared_ptr<Link> spawn(std::shared_ptr<Shared> shared) {
  auto channel = std::make_shared<Link::Channel>();
  try {
    channel->thread = std::thread([channel, shared] {
      pthread_setname_np(pthread_self(), "tembrix-io");
      run(channel, shared);
    });
  } catch (const std::system_error&) {
    std::fputs("tembrix: io thread\n", stderr);
    std::abort();
  }
  std::shared_ptr<Link> link(new Link());
  link->channel_ = std::move(channel);
  return link;
}

Link::~Link() { stop(); }

void Link::stop() {
  if (!channel_) return;
  channel_->send(Stop{});
  if (channel_->thread.joinable() && channel_->thread.get_id() != std::this_thread::get_id()) {
    channel_->thread.join();
  }
}

commands::CmdResult Link::configure(const AudioConfig& config) {
  return ask<commands::CmdResult>(
      channel_.get(),
      [&](std::promise<commands::CmdResult> p) {
        return Request(Configure{config, std::move(p)});
      },
      util::fail(k_send_closed), util::fail(k_receive_closed));
}

json Link::devices() {
  return ask<json>(
      channel_.get(), [](std::promise<json> p) { return Request(Devices{std::move(p)}); }, json::object(),
      json::object());
}

json Link::midi_devices() {
  return ask<json>(
      channel_.get(), [](std::promise<json> p) { return Request(MidiDevices{std::move(p)}); }, json::object(),
      json::object());
}

commands::CmdResult Link::control_panel() {
  return ask<commands::CmdResult>(
      channel_.get(), [](std::promise<commands::CmdResult> p) { return Request(ControlPanel{std::move(p)}); },
      util::fail(k_send_closed), util::fail(k_receive_closed));
}

commands::CmdResult configure_audio(engine::Engine& engine, const AudioConfig& config) {
  engine.shared().playing.store(false, std::memory_order_release);
  Link* link = engine.io();
  if (link == nullptr) return util::fail(k_send_closed);
  commands::CmdResult answer = link->configure(config);
  if (!answer) return answer;
  double rate = 48000;
  if (answer->is_object()) {
    auto it = answer->find("sample_rate");
    if (it != answer->end() && it->is_number()) rate = it->get<double>();
  }
  engine::StateGuard state = engine.lock_state();
  if (std::abs(rate - state->sample_rate) > 0.5) {
    // Every device and every decoded asset is made again at the new rate.
    state->sample_rate = rate;
    state->project.sample_rate = rate;
    state->nodes.clear();
    state->ext_ids.clear();
    state->ext.clear();
    state->audio.clear();
  }
  engine::sync_graph(*state, engine.shared());
  engine.notify_listener(*state);
  return answer;
}

json devices(engine::Engine& engine) {
  Link* link = engine.io();
  return link ? link->devices() : json::object();
}

json midi_devices(engine::Engine& engine) {
  Link* link = engine.io();
  return link ? link->midi_devices() : json::object();
}

commands::CmdResult audio_control_panel(engine::Engine& engine) {
  Link* link = engine.io();
  return link ? link->control_panel() : commands::CmdResult(util::fail(k_send_closed));
}

}  // namespace io
