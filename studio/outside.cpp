/*
 * Carries a tool call from an outside agent's thread to the window's main thread and its answer
 * back. outside_studio_request queues the call under g_mutex, wakes the window and blocks on a
 * future. The main thread drains the queue with take_outside_requests and passes a request to
 * answer_outside_request, which replies on the spot or gives a copy of the reply to a worker.
 * Before set_window and after close_window the caller gets an error without waiting, except for
 * the guide, which needs no window. A reply destroyed unused breaks its promise, which also ends
 * the wait.
 */
#include "studio/outside.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "engine/catalog/args.h"
#include "engine/platform/regular_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/utf8.h"
#include "studio/cloud_host.h"
#include "studio/plugin_files.h"
#include "studio/prompt.h"
#include "studio/session.h"
#include "studio/workers.h"

namespace studio {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = StudioLine::Kind;

namespace {

// Agents call the tools by the names and argument keys written here, so this text has to stay in
// step with the strings compared in answer_outside_request and with the keys read from `args`.
constexpr std::string_view k_preface =
    R"(You are building an audio plugin in Tembrix's Plugin Studio from outside the app. The studio_ tools work on the plugin folder named by `slug` (lower-case letters, digits and dashes); a new slug starts a new plugin.

- studio_write_plugin {slug, source}: compile the whole source file and run the listening test. Free.
- studio_listen {slug, set}: the listening test again with some knobs set. Free.
- studio_add_image {slug, file, path}: bring a PNG or JPEG of this computer (from the home folder or the plugin's folder) into the plugin's assets. Free.
- studio_make_art {slug, kind, description, file, size, from}: a generated picture; costs about 9 cents of the account's credits. Only when the person wants generated art.
- studio_write_panel {slug, panel}: the layout; returns the checker's problems.
- studio_view_panel {slug, set}: a picture of the panel as it is on screen.
- studio_list {}: the plugins made on this computer.
- studio_submit {slug, summary}: hand it in for review for the public gallery. Only when the person asks.

The plugin plays in the open project as soon as it builds, and Plugin Studio shows it on screen meanwhile. In the guide below, write_plugin, listen, make_art, write_panel and view_panel stand for the studio_ tools of the same name; skip `finish`.

)";

// Guards the three variables below. It is held only to read or change them, not while the window's
// callback runs or an agent waits.
std::mutex g_mutex;
std::vector<OutsideRequest> g_queue;
Repaint g_window;       // empty until the first frame
// Kept apart from an empty g_window, because the two cases give different errors: not started yet
// means try again in a moment, gone means k_not_open.
bool g_closed = false;  // the window has gone
constexpr const char* k_not_open = "Plugin Studio did not answer in time. Is the Tembrix window open?";

json studio_list(const fs::path& plugins) {
  json list = json::array();
  std::error_code ec;
  // The error_code overloads turn a missing or unreadable plugins folder into an empty list
  // instead of an exception.
  for (fs::directory_iterator it(plugins, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    // The source file is what makes a folder count as a plugin, so one without a manifest is still
    // listed, with null for name, kind and params.
    if (!file_exists(folder / "source.rs")) continue;
    // A name that is not UTF-8 is listed with its bad bytes replaced, so the reply stays text.
    const std::string slug = util::mended_utf8(folder.filename().string());
    const json manifest = read_json(folder / "plugin.json");
    const auto key = [&](const char* k) {
      return manifest.is_object() && manifest.contains(k) ? manifest[k] : json();
    };
    list.push_back({{"slug", slug},
                    {"name", key("name")},
                    {"kind", key("kind")},
                    {"params", key("params")},
                    {"has_panel", file_exists(folder / "panel.json")}});
  }
  return {{"folder", plugins.string()}, {"plugins", std::move(list)}};
}

// Whether `path` lies inside `folder`, both with every link and ".." resolved.
bool inside(const fs::path& path, const fs::path& folder) {
  // Compares whole path components, not characters: /home/media is not inside /home/me, because
  // "media" and "me" differ, though the text of one begins with the other.
  std::error_code ec;
  // The weak form accepts a folder that does not exist yet, as with a new slug. An empty base is
  // refused, since a loop over no components would otherwise report any path as inside.
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec || base.empty()) return false;
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

// Reads a picture for studio_add_image, only from the person's home folder or the plugin's
// own folder: an outside agent must not copy other files into a plugin it may publish.
commands::CmdResult add_image(const fs::path& folder, const json& args) {
  const std::string given = commands::arg_str(args, "path").value_or("");
  const util::Result<std::string> place = engine::command_path(given);
  if (!place) return commands::error(place.error());
  std::error_code ec;
  // Links are followed before the folder test, so a link in the home folder that points elsewhere
  // is judged by its target. The file has to exist for this to succeed.
  const fs::path real = fs::canonical(*place, ec);
  if (ec) return commands::error(given + ": " + ec.message());
  const char* home = std::getenv("HOME");
  // With HOME unset or empty only the plugin's own folder is accepted.
  if (!(home != nullptr && *home != '\0' && inside(real, home)) && !inside(real, folder))
    return commands::error(
        "studio_add_image reads pictures only from your home folder or the plugin's folder; " + given +
        " is outside both.");
  // The size is tested before reading, so an oversized file is not loaded into memory. A file of
  // exactly 16777216 bytes still passes.
  const auto size = fs::file_size(real, ec);
  if (ec) return commands::error(given + ": " + ec.message());
  if (size > 16u * 1024 * 1024) return commands::error("That picture is over 16 MB.");
  const util::Result<std::string> read = platform::read_regular_file(real);
  if (!read) return commands::error(given + ": " + read.error());
  const std::string& data = *read;
  Session session = Session::open(folder);
  return json{{"content", session.add_image(
                              commands::arg_str(args, "file").value_or(""),
                              std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))}};
}

}  // namespace

std::string outside_guide() { return std::string(k_preface) + system_prompt(); }

commands::CmdResult outside_studio_request(std::string_view name, const json& args) {
  // Counted before any check, so guide calls and refused requests are included.
  count_studio_feature(analytics::FeatureKind::StudioAgentTool, analytics::Via::Agent, std::nullopt, name);
  if (name == "studio_guide")
    return json{{"content", json::array({{{"type", "text"}, {"text", outside_guide()}}})}};
  auto promise = std::make_shared<std::promise<commands::CmdResult>>();
  // Setting a promise twice throws. The flag is shared by the copies of the reply, so the first
  // answer wins and a later one is ignored.
  auto answered = std::make_shared<std::once_flag>();
  std::future<commands::CmdResult> answer = promise->get_future();
  Reply reply = [promise, answered](commands::CmdResult r) {
    std::call_once(*answered, [&] { promise->set_value(std::move(r)); });
  };
  // Only the reply holds the promise: once every copy of it is gone unanswered, the wait ends.
  promise.reset();
  // The callback is copied under the lock and called after it is released, so a callback that
  // reaches take_outside_requests cannot block on g_mutex.
  Repaint window;
  {
    std::lock_guard lock(g_mutex);
    if (g_closed) return commands::error(k_not_open);
    g_queue.push_back({std::string(name), args, std::move(reply)});
    window = g_window;
  }
  if (!window) return commands::error("Tembrix is still starting. Try again in a moment.");
  window();
  // After a timeout a late answer does no harm: the reply still owns the promise, and the value is
  // dropped with it.
  if (answer.wait_for(std::chrono::seconds(320)) != std::future_status::ready)
    return commands::error(k_not_open);
  // A request dropped without its answer (the frame or a worker gave it up) leaves the promise
  // broken: the agent hears the same as after a timeout.
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return commands::error(k_not_open);
  }
}

// Also clears g_closed, so a window opened after an earlier one has gone takes requests again.
void set_window(Repaint repaint) {
  std::lock_guard lock(g_mutex);
  g_window = std::move(repaint);
  g_closed = false;
}

void close_window() {
  // Declared outside the locked block so that the requests are destroyed after g_mutex is
  // released.
  std::vector<OutsideRequest> left;
  {
    std::lock_guard lock(g_mutex);
    g_window = {};
    g_closed = true;
    left.swap(g_queue);
  }
  // The requests still waiting go unanswered here, off the lock: each agent hears k_not_open
  // from its broken promise.
}

std::vector<OutsideRequest> take_outside_requests() {
  std::lock_guard lock(g_mutex);
  // Leaves the queue empty, so a request is handed out only once.
  return std::exchange(g_queue, {});
}

// Each path either replies or passes the reply on to a worker. The checks run from cheap to
// costly: the list needs neither slug nor account, and nothing is shown or started until slug,
// account and the busy flag have been checked.
void answer_outside_request(StudioScreen& screen, OutsideRequest request) {
  const std::string& name = request.name;
  const json& args = request.args;
  const fs::path plugins = screen.plugins_dir();
  if (name == "studio_list") return request.reply(studio_list(plugins));
  const std::optional<std::string> slug = commands::arg_str(args, "slug");
  // A slug is accepted only if plugin_slug returns it unchanged. "Tape Wobble" becomes
  // "tape-wobble" and "../x" becomes "x", so both are refused, and `plugins / *slug` stays a
  // direct child of the plugins folder.
  if (!slug || plugin_slug(*slug) != *slug)
    return request.reply(
        commands::error("Give `slug`: the plugin's folder name, in lowercase letters, digits and dashes (for "
                        "example tape-wobble)."));
  const std::optional<cloud::Stored> account = screen.account();
  if (!account)
    return request.reply(commands::error(
        "Sign in to an Tembrix account first (Assistant settings in the app). Plugins are compiled on "
        "Tembrix's side, which needs the account; that is free. Credits are only used by studio_make_art."));
  // Drops the seven characters of "studio_": "studio_listen" becomes "listen".
  const std::string tool = name.substr(7);
  static const std::vector<std::string> k_worker_tools = {"write_plugin", "listen", "make_art", "write_panel",
                                                          "view_panel"};
  const bool known = tool == "submit" || tool == "add_image" ||
                     std::find(k_worker_tools.begin(), k_worker_tools.end(), tool) != k_worker_tools.end();
  {
    // Tested before show, so a request for another plugin does not change the screen while work is
    // running. The block ends the lock before the same record may be locked again below.
    std::shared_ptr<StudioShared> current = screen.current();
    std::lock_guard lock(current->mutex);
    if (current->busy)
      return request.reply(
          commands::error("Plugin Studio is busy with the last request. Wait for it to finish."));
  }
  std::shared_ptr<StudioShared> shared = screen.show(*slug);
  if (!known) return request.reply(commands::error("No Plugin Studio command named studio_" + tool + "."));
  const fs::path folder = plugins / *slug;
  if (tool == "add_image") return request.reply(add_image(folder, args));
  if (tool == "submit") {
    json body = read_plugin_project(folder, *slug, commands::arg_str(args, "summary").value_or(""));
    // read_plugin_project gives an empty source when source.rs is missing or not UTF-8, and a null
    // panel when panel.json is missing or does not parse.
    if (!body["source"].is_string() || body["source"].get_ref<const std::string&>().empty() ||
        body["panel"].is_null())
      return request.reply(
          commands::error("There is nothing to submit yet: the plugin needs code that builds and a panel."));
    {
      std::lock_guard lock(shared->mutex);
      // Set before the worker starts, so the next request is already turned away; it is taken back
      // below if the start fails.
      shared->busy = true;
    }
    screen.mark_submitted();
    Repaint repaint = screen.repaint();
    // The worker gets a copy, which leaves request.reply usable for the error when the start
    // fails.
    Reply reply = request.reply;
    if (!start_detached([reply, account, body = std::move(body), shared, repaint]() mutable {
          agent_submit_worker(reply, *account, std::move(body), shared, repaint);
        })) {
      std::lock_guard lock(shared->mutex);
      shared->busy = false;
      request.reply(commands::error("Plugin Studio could not start its worker."));
    }
    return;
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->busy = true;
    shared->turn_cost = 0;
    std::string words = tool;
    // The progress line reads as words: "write_panel" is shown as "write panel".
    std::replace(words.begin(), words.end(), '_', ' ');
    shared->lines.push_back({Kind::progress, "Your agent: " + words});
  }
  // The job copies the reply for the same reason as in the submit branch: a failed start still has
  // to be answered.
  ToolJob job{request.reply, folder, tool, *account, args, shared, screen.repaint()};
  if (!start_detached([job = std::move(job)]() mutable { agent_tool_worker(std::move(job)); })) {
    std::lock_guard lock(shared->mutex);
    shared->busy = false;
    request.reply(commands::error("Plugin Studio could not start its worker."));
  }
}

}  // namespace studio
