#include "engine/analytics/client.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <variant>

#include "engine/analytics/crash_line.h"
#include "engine/net/fetch.h"
#include "engine/util/json_depth.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace analytics {
namespace detail {

struct EventMsg {
  Event event;
  std::chrono::system_clock::time_point when;
};
struct FlushMsg {
  std::shared_ptr<std::promise<void>> reply;
};
struct StopMsg {};
struct ForgetMsg {
  std::uint64_t generation;  // the client's generation once it forgot
};
using WorkerMsg = std::variant<EventMsg, FlushMsg, StopMsg, ForgetMsg>;

// Unbounded, many senders, one receiver (the worker).
struct Channel {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<WorkerMsg> messages;
  bool closed = false;

  void send(WorkerMsg m) {
    {
      std::lock_guard hold(lock);
      messages.push_back(std::move(m));
    }
    ready.notify_one();
  }
  // A message, or none after the time-out; closed with nothing left: none and `gone` set.
  std::optional<WorkerMsg> receive(std::chrono::steady_clock::duration within, bool& gone) {
    std::unique_lock hold(lock);
    ready.wait_for(hold, within, [&] { return !messages.empty() || closed; });
    if (messages.empty()) {
      gone = closed;
      return std::nullopt;
    }
    WorkerMsg m = std::move(messages.front());
    messages.pop_front();
    return m;
  }
  void close() {
    {
      std::lock_guard hold(lock);
      closed = true;
    }
    ready.notify_one();
  }
};

}  // namespace detail

namespace {

using detail::Channel;
using detail::WorkerMsg;
using Clock = std::chrono::steady_clock;

struct WorkerArgs {
  Options options;
  std::shared_ptr<Transport> transport;
  std::string install_id;
  std::shared_ptr<Channel> channel;
  std::shared_ptr<std::atomic<bool>> held;
  // The client's worker generation; this worker owns the files only while it is `mine`. A
  // worker told to forget, or replaced, may still be finishing a send when its successor
  // starts; it must then neither rewrite nor delete the successor's queue.
  std::shared_ptr<std::atomic<std::uint64_t>> generation;
  std::uint64_t mine = 0;
  std::shared_ptr<std::mutex> folder_lock;
  bool owner() const { return generation->load(std::memory_order_acquire) == mine; }
};

// Nothing leaves the machine while the first-run notice waits for its answer.
bool send_allowed(const WorkerArgs& a) { return !a.held->load(std::memory_order_acquire); }

void worker_loop(WorkerArgs a) {
  const fs::path queue = queue_path(a.options);
  const std::function<bool()> owner = [&a] { return a.owner(); };
  bool pending = false;
  Clock::time_point dirty_since = Clock::now(), last_daily = Clock::now();
  // No retry pause while `retry_at` is the clock's zero.
  Clock::time_point retry_at{};
  const auto tick = std::clamp<Clock::duration>(a.options.flush_after, 20ms, 5s);
  Clock::duration wait = tick;
  // A worker can begin after its client has moved on (sharing turned off, or another install
  // id started, at once): it then writes nothing here, and below it reads its messages only for
  // the forget.
  {
    std::lock_guard folder(*a.folder_lock);
    if (a.owner()) {
      // Crashes of earlier runs join the queue first.
      std::vector<nlohmann::json> crashes;
      for (const std::string& line : read_lines(crash_prev_path(a.options.dir))) {
        nlohmann::json v = util::read_json(line);
        if (!v.is_discarded()) crashes.push_back(std::move(v));
      }
      queue_append(queue, crashes, a.options.max_queue);
      std::error_code ec;
      fs::remove(crash_prev_path(a.options.dir), ec);
      // What earlier runs left (their events and crash entries) goes out on the first tick, at
      // once: a run that ends before `flush_after` (killed, or crashing again) would otherwise
      // never send it.
      const bool left_over = !read_lines(queue).empty();
      const bool daily = check_daily_active(a.options, a.install_id, std::chrono::system_clock::now());
      pending = daily || left_over;
      if (left_over) {
        dirty_since = Clock::time_point{};
        wait = Clock::duration::zero();
      }
    }
  }
  for (;;) {
    bool gone = false;
    std::optional<WorkerMsg> m = a.channel->receive(std::exchange(wait, tick), gone);
    if (gone) return;
    if (m) {
      if (std::holds_alternative<detail::StopMsg>(*m)) return;
      if (const auto* forget = std::get_if<detail::ForgetMsg>(&*m)) {
        // Again, for what this worker wrote after the caller's deletion, unless a new worker
        // has started on the folder since.
        std::lock_guard folder(*a.folder_lock);
        if (a.generation->load(std::memory_order_acquire) == forget->generation)
          remove_local_data(a.options.dir);
        return;
      }
      // Moved on: what was sent before the forget is dropped, and the forget still read.
      if (!a.owner()) continue;
      if (auto* f = std::get_if<detail::FlushMsg>(&*m)) {
        if (send_allowed(a)) {
          const bool sent = send_queue(a.options, *a.transport, owner);
          if (sent) {
            retry_at = {};
            pending = false;
          }
        }
        f->reply->set_value();
        continue;
      }
      auto& e = std::get<detail::EventMsg>(*m);
      queue_append(queue, {envelope(e.event, a.install_id, a.options.app_version, e.when)},
                   a.options.max_queue);
      if (!pending) dirty_since = Clock::now();
      pending = true;
    }
    const Clock::time_point now = Clock::now();
    if (now - last_daily > 3600s) {
      last_daily = now;
      if (check_daily_active(a.options, a.install_id, std::chrono::system_clock::now())) pending = true;
    }
    if (!pending) continue;
    if (now - dirty_since < a.options.flush_after) continue;
    if (retry_at != Clock::time_point{} && now < retry_at) continue;
    if (!send_allowed(a)) continue;
    if (!a.owner()) return;
    retry_at = {};
    if (send_queue(a.options, *a.transport, owner)) {
      pending = false;
    } else {
      retry_at = now + a.options.retry_after;
    }
  }
}

// The de-duplication key of a feature_used event: equal exactly when feature, detail and route are.
std::optional<std::string> feature_key(const Event& event) {
  const auto* f = std::get_if<events::FeatureUsed>(&event.kind());
  if (f == nullptr) return std::nullopt;
  std::string key;
  key += static_cast<char>('A' + static_cast<int>(f->feature.kind));
  key += static_cast<char>('0' + static_cast<int>(f->via));
  key += static_cast<char>('0' + static_cast<int>(f->feature.detail.index()));
  std::visit(
      [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, TideCategory> || std::is_same_v<D, StudioTool>) {
          key += d.word;
        } else if constexpr (!std::is_same_v<D, std::monostate>) {
          key += static_cast<char>('0' + static_cast<int>(d));
        }
      },
      f->feature.detail);
  return key;
}

std::atomic<Client*> g_client{nullptr};

}  // namespace

util::Status Http::post(const std::string& url, const std::string& body) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"content-type", "application/json"}};
  request.body = body;
  request.timeout = limit_;
  auto reply = net::exchange(request);
  if (!reply) return util::fail(reply.error());
  if (reply->status >= 400) return util::fail("HTTP " + std::to_string(reply->status));
  return {};
}

Client::Client(Options options, std::shared_ptr<Transport> transport)
    : options_(std::move(options)),
      started_(Clock::now()),
      transport_(std::move(transport)),
      held_(std::make_shared<std::atomic<bool>>(false)),
      generation_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      folder_lock_(std::make_shared<std::mutex>()) {}

Client::~Client() {
  std::lock_guard hold(worker_lock_);
  if (worker_) worker_->channel->send(detail::StopMsg{});
}

bool Client::running() const {
  std::lock_guard hold(worker_lock_);
  return worker_.has_value();
}

void Client::publish_crash_target(const std::string* install_id) {
  // A prepared record is never freed: a crash handler on another thread may be reading it.
  // One is made per start and per change of screen, so the few kept are bounded by the user's
  // choices.
  const detail::PreparedCrash* next = install_id == nullptr
                                          ? nullptr
                                          : new detail::PreparedCrash(detail::prepare_crash(
                                                options_.dir.string(), *install_id, options_.app_version));
  prepared_.store(next, std::memory_order_release);
}

void Client::refresh_crash_context() {
  std::lock_guard hold(worker_lock_);
  if (worker_) publish_crash_target(&worker_->install_id);
}

void Client::start(const std::string& install_id) {
  std::lock_guard hold(worker_lock_);
  if (worker_ && worker_->install_id == install_id) {
    enabled_.store(true, std::memory_order_release);
    return;
  }
  if (worker_) {
    worker_->channel->send(detail::StopMsg{});
    worker_.reset();
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard folder(*folder_lock_);
    generation = generation_->fetch_add(1) + 1;
    std::error_code ec;
    fs::rename(crash_path(options_.dir), crash_prev_path(options_.dir), ec);
  }
  auto channel = std::make_shared<Channel>();
  WorkerArgs args{options_, transport_, install_id, channel, held_, generation_, generation, folder_lock_};
  try {
    std::thread t([args = std::move(args)]() mutable {
      pthread_setname_np(pthread_self(), "tembrix-analyti");  // the kernel keeps 15 characters
      worker_loop(std::move(args));
    });
    t.detach();
  } catch (const std::system_error&) {
    return;  // no worker: events are dropped, as while disabled
  }
  worker_ = Worker{channel, install_id};
  publish_crash_target(&install_id);
  enabled_.store(true, std::memory_order_release);
}

void Client::track(Event event) {
  if (!enabled_.load(std::memory_order_acquire)) return;
  if (std::optional<std::string> key = feature_key(event)) {
    const Clock::time_point now = Clock::now();
    std::lock_guard hold(feature_lock_);
    auto it = feature_times_.find(*key);
    if (it != feature_times_.end() &&
        std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count() <= 9)
      return;
    feature_times_[*key] = now;
  }
  const auto when = std::chrono::system_clock::now();
  std::lock_guard hold(worker_lock_);
  // The entry is built on the worker thread, so a caller on the interface thread pays only
  // for passing the event on.
  if (worker_) worker_->channel->send(detail::EventMsg{std::move(event), when});
}

bool Client::flush(std::chrono::milliseconds limit) {
  std::shared_ptr<Channel> channel;
  {
    std::lock_guard hold(worker_lock_);
    if (!worker_) return true;
    channel = worker_->channel;
  }
  auto reply = std::make_shared<std::promise<void>>();
  std::future<void> answered = reply->get_future();
  channel->send(detail::FlushMsg{std::move(reply)});
  return answered.wait_for(limit) == std::future_status::ready;
}

void Client::shutdown(std::chrono::milliseconds limit) {
  if (!enabled_.load(std::memory_order_acquire)) return;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
  const std::uint64_t minutes = secs < 0 ? 0 : (static_cast<std::uint64_t>(secs) + 30) / 60;
  track(events::AppQuit{minutes});
  flush(limit);
  // The worker ends at the stop; forgetting it here keeps a later flush from waiting its whole
  // limit for an answer that cannot come, and later events from piling up unread.
  std::lock_guard hold(worker_lock_);
  if (worker_) {
    worker_->channel->send(detail::StopMsg{});
    worker_.reset();
  }
}

void Client::stop_and_forget() {
  enabled_.store(false, std::memory_order_release);
  {
    std::lock_guard hold(worker_lock_);
    const std::uint64_t generation = generation_->fetch_add(1) + 1;
    if (worker_) {
      worker_->channel->send(detail::ForgetMsg{generation});
      worker_.reset();
    }
    publish_crash_target(nullptr);
  }
  // Under the folder's lock: a worker that began before the forget finishes its start-up
  // writes first, so none of them lands after the deletion (nor makes the folder again).
  std::lock_guard folder(*folder_lock_);
  remove_local_data(options_.dir);
}

void Client::hold_sending(bool hold) { held_->store(hold, std::memory_order_release); }

void Client::record_panic(const analytics::insight::CrashInfo& info) {
  if (!enabled()) return;
  const detail::PreparedCrash* prepared = prepared_crash();
  if (prepared == nullptr) return;
  detail::append_crash_line(*prepared,
                            CrashView{info.location, info.in_app, info.message, info.thread, info.frames});
}

Client& init_global(Options options, std::shared_ptr<Transport> transport) {
  static std::once_flag once;
  std::call_once(once, [&] {
    // Never destroyed: the crash hook and detached threads may use it until the process ends.
    g_client.store(new Client(std::move(options), std::move(transport)), std::memory_order_release);
  });
  return *g_client.load(std::memory_order_acquire);
}

Client* global_client() { return g_client.load(std::memory_order_acquire); }

}  // namespace analytics
