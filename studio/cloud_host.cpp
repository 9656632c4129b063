/*
 * Serves a studio turn by posting to the cloud service or by trading values with the window
 * through StudioShared. The record's mutex is held for reading or changing its fields, never
 * during a cloud call or a sleep, so the window is not kept waiting for the network. view_panel is
 * the one two-way exchange: it leaves a request in the record and polls for the reply. The
 * submission workers stand apart from the host: each makes one post, then reports the outcome and
 * clears busy under one lock.
 */
#include "studio/cloud_host.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/base64/base64.h"
#include "engine/cloud/cloud_call.h"
#include "engine/cloud/session.h"
#include "engine/platform/regular_file.h"

namespace studio {

using nlohmann::json;
using Kind = StudioLine::Kind;

namespace {

constexpr auto k_cloud_limit = std::chrono::seconds(280);
constexpr auto k_submit_limit = std::chrono::seconds(120);

// The inner scope releases the mutex before the repaint, so the callback runs without it. An empty
// callback is allowed.
void add_to(StudioShared& shared, const Repaint& repaint, StudioLine line) {
  {
    std::lock_guard lock(shared.mutex);
    shared.lines.push_back(std::move(line));
  }
  if (repaint) repaint();
}

}  // namespace

StudioHost::StudioHost(cloud::Stored credentials, std::shared_ptr<StudioShared> shared, Repaint repaint)
    : credentials_(std::move(credentials)), shared_(std::move(shared)), repaint_(std::move(repaint)) {}

void StudioHost::add_line(StudioLine line) { add_to(*shared_, repaint_, std::move(line)); }
void StudioHost::say(const std::string& text) { add_line({Kind::assistant, text}); }
void StudioHost::status(const std::string& text) { add_line({Kind::progress, text}); }

util::Result<json> StudioHost::build(const std::string& source, const json& settings) {
  // Null, an empty list or any other non-object is sent as {}, so the service gets an object every
  // time.
  const json set = settings.is_object() && !settings.empty() ? settings : json::object();
  auto got = cloud::studio_post(credentials_, "/v1/build", {{"set", set}, {"source", source}}, k_cloud_limit);
  // Only a failed call is an error here. A reply saying that the source did not build is returned
  // as a value, and build_and_listen reads its "ok".
  if (!got) return util::fail(got.error().message);
  return std::move(got->first);
}

util::Result<std::vector<std::uint8_t>> StudioHost::make_art(
    const std::string& kind, const std::string& description, const std::optional<std::string>& size,
    const std::optional<std::filesystem::path>& from) {
  // Without a size the field is still sent, as null.
  json body = {{"description", description}, {"kind", kind}, {"size", size ? json(*size) : json()}};
  if (from) {
    // The size itself is thrown away. The call is made for its error code, so a missing file is
    // reported in the system's words before a read is tried.
    std::error_code ec;
    (void)std::filesystem::file_size(*from, ec);
    if (ec) return util::fail(from->string() + ": " + ec.message());
    const util::Result<std::string> read = platform::read_regular_file(*from);
    if (!read) return util::fail(from->string() + ": " + read.error());
    const std::string& data = *read;
    body["from"] = base64::encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  }
  auto got = cloud::studio_post(credentials_, "/v1/art", body, k_cloud_limit);
  if (!got) return util::fail(got.error().message);
  {
    std::lock_guard lock(shared_->mutex);
    // Added before the reply is judged, so a picture that was refused or cannot be decoded still
    // counts towards the turn.
    shared_->turn_cost += got->second;
  }
  const json& reply = got->first;
  // value() throws on anything but an object, hence the test before it. Only a real boolean true
  // passes; 1 or "true" does not.
  if (reply.is_object() && reply.value("ok", json()) == json(true)) {
    const json png = reply.value("png", json());
    std::optional<std::vector<std::uint8_t>> bytes =
        base64::decode(png.is_string() ? png.get_ref<const std::string&>() : std::string());
    if (!bytes) return util::fail("The picture the service sent is not valid base64.");
    return std::move(*bytes);
  }
  if (reply.is_object())
    if (auto it = reply.find("error"); it != reply.end() && it->is_string())
      return util::fail(it->get<std::string>());
  return util::fail("The image could not be made.");
}

// Blocks the worker until the window has answered or the attempts run out; 300 rounds of 50 ms
// make about 15 seconds.
util::Result<std::vector<std::uint8_t>> StudioHost::view_panel(const std::filesystem::path&,
                                                               const json& settings) {
  {
    std::lock_guard lock(shared_->mutex);
    // An answer left from an earlier request that timed out would otherwise be taken for this one.
    // Clearing it and posting the request under one lock leaves no moment in between.
    shared_->panel_view_reply = std::monostate{};
    shared_->panel_view = settings;
  }
  for (int attempt = 0; attempt < 300; ++attempt) {
    // Asked for in each round, since the answer has to come from the window.
    if (repaint_) repaint_();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Taken after the sleep and released at the end of each round, `continue` included, which lets
    // the window store its reply between rounds.
    std::lock_guard lock(shared_->mutex);
    if (std::holds_alternative<std::monostate>(shared_->panel_view_reply)) continue;
    // Puts the empty state back so that an answer is used once. What remains is either the
    // picture's bytes or a text saying why there is none.
    PanelReply got = std::exchange(shared_->panel_view_reply, std::monostate{});
    if (auto* png = std::get_if<std::vector<std::uint8_t>>(&got)) return std::move(*png);
    return util::fail(std::get<std::string>(got));
  }
  std::lock_guard lock(shared_->mutex);
  // Withdraws the request, as nobody waits for the picture any more.
  shared_->panel_view.reset();
  return util::fail("The panel is not on screen. Keep Plugin Studio open while I work.");
}

// Credentials and body are taken by value and the record by shared pointer, so the thread does not
// depend on the lifetime of whoever started it.
void submit_worker(cloud::Stored credentials, json body, std::shared_ptr<StudioShared> shared,
                   Repaint repaint) {
  cloud::set_request_via("studio");
  auto got = cloud::studio_post(credentials, "/v1/submit", body, k_submit_limit);
  {
    std::lock_guard lock(shared->mutex);
    if (got)
      shared->lines.push_back(
          {Kind::assistant,
           "Sent for review. We open every plugin, listen to it and read its code before it goes "
           "in the gallery; you'll get an email either way. It keeps working here in your Tembrix "
           "meanwhile."});
    else
      shared->lines.push_back({Kind::note, "It could not be submitted: " + got.error().message});
    // Cleared under the same lock that adds the line, so a reader holding the mutex sees the
    // outcome and the end of the work together.
    shared->busy = false;
    if (repaint) repaint();
  }
}

// Like submit_worker, but the result also goes to the agent: `reply` is called exactly once, on
// success or failure.
void agent_submit_worker(Reply reply, cloud::Stored credentials, json body,
                         std::shared_ptr<StudioShared> shared, Repaint repaint) {
  cloud::set_request_via("agent");
  auto got = cloud::studio_post(credentials, "/v1/submit", body, k_submit_limit);
  {
    std::lock_guard lock(shared->mutex);
    shared->busy = false;
    if (got) {
      shared->lines.push_back(
          {Kind::assistant, "Sent for review by your agent. You'll get an email either way."});
      reply(json{{"content", json::array({{{"type", "text"},
                                           {"text",
                                            "Sent for review. Tembrix opens it, listens to it and reads its "
                                            "code before it goes in the gallery; the person gets an email "
                                            "either way."}}})}});
    } else {
      // A failure is told to the agent alone; no line is added for the person.
      reply(commands::error("It could not be submitted: " + got.error().message));
    }
    if (repaint) repaint();
  }
}

}  // namespace studio
