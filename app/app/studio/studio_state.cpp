// The studio's state: opening a plugin, sending a request, dropped pictures, and the answers
// to outside agents' studio requests.

#include <fstream>
#include <sstream>

#include "app/app/app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/studio/studio_app.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/studio/studio_ui.h"
#include "community/host.h"
#include "engine/assistant/connection.h"
#include "engine/assistant/request.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"
#include "studio/cloud_host.h"
#include "studio/outside.h"
#include "studio/pictures.h"
#include "studio/session.h"
#include "studio/workers.h"

namespace app::studio_ui {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = studio::StudioLine::Kind;

namespace {

// Loads the assistant's settings into its panel record and takes the studio's credentials from
// them. `config` is written only when there is a result; on nullopt the caller's value is
// untouched.
std::optional<::cloud::Stored> account_of(app::App& app, ::cloud::Config* config = nullptr) {
  assistant::AssistantUi& view = assistant::assistant_panel(app.view_table).record();
  view.load(assistant::services_of(app));
  std::optional<::assistant::StudioRequestConfig> got = ::assistant::studio_request_config(view.settings);
  if (!got) return std::nullopt;
  if (config != nullptr) *config = got->config;
  return got->credentials;
}

studio::Repaint repaint_of(app::App& app) {
  // Workers keep this callback and may outlast the window. The weak pointer neither keeps the
  // context alive nor lets a late call reach a destroyed one.
  std::weak_ptr<shell::Context> ui = app.ui;
  return [ui] {
    if (auto u = ui.lock()) u->request_repaint();
  };
}

// The window's studio as an outside agent's request sees it.
class AppScreen final : public studio::StudioScreen {
 public:
  explicit AppScreen(app::App& app) : app_(app) {}
  fs::path plugins_dir() override { return community::plugins_dir(); }
  std::optional<::cloud::Stored> account() override {
    std::optional<::cloud::Stored> got = account_of(app_);
    if (!got || ::assistant::own_credentials(*got)) return std::nullopt;  // the product account only
    return got;
  }
  std::shared_ptr<studio::StudioShared> current() override { return studio_state(app_).shared; }
  std::shared_ptr<studio::StudioShared> show(const std::string& slug) override {
    StudioState& s = studio_state(app_);
    // Loading replaces the whole StudioState, so a plugin already on screen is left as it is and
    // keeps its composer text and pictures.
    if (!s.open || s.slug != slug) load_studio_session(app_, slug);
    // Looked up after the load, because loading brings in a new shared record and the earlier one
    // no longer belongs to the screen.
    return studio_state(app_).shared;
  }
  void mark_submitted() override { studio_state(app_).submitted = true; }
  studio::Repaint repaint() override { return repaint_of(app_); }

 private:
  app::App& app_;
};

}  // namespace

StudioState& studio_state(app::App& app) { return app.view_states.of<StudioState>(); }

// Rebuilds the chat from studio.json and the name from plugin.json, checking the type of each
// value before use. Entries of the wrong shape are skipped, so a damaged file costs some lines of
// chat and not the whole session.
void load_studio_session(app::App& app, const std::string& slug) {
  const fs::path folder = community::plugins_dir() / slug;
  std::vector<studio::StudioLine> lines;
  const json stored = studio::read_json(folder / "studio.json");
  if (stored.is_object() && stored.contains("messages") && stored["messages"].is_array())
    for (const json& m : stored["messages"]) {
      if (!m.is_object() || !m.contains("content") || !m["content"].is_array()) continue;
      // The null default keeps this a comparison of json values: a missing or non-text role
      // compares unequal and does not throw. Every role other than "user" is shown as the
      // assistant.
      const bool person = m.value("role", json()) == "user";
      for (const json& b : m["content"]) {
        if (!b.is_object() || b.value("type", json()) != "text" || !b.value("text", json()).is_string())
          continue;
        std::string text = std::string(util::unicode_trim(b["text"].get_ref<const std::string&>()));
        if (text.empty()) continue;
        lines.push_back({person ? Kind::user : Kind::assistant, std::move(text)});
      }
    }
  // The slug stands in as the name unless the manifest has one that is a string.
  std::string name = slug;
  const json manifest = studio::read_json(folder / "plugin.json");
  if (manifest.is_object() && manifest.contains("name") && manifest["name"].is_string())
    name = manifest["name"];
  StudioState& s = studio_state(app);
  // Starting from a fresh record drops the composer, the attachments and the old shared record. A
  // worker still running for the previous plugin holds its own pointer to that old record, so its
  // lines do not land in this chat.
  s = StudioState{};
  s.slug = slug;
  s.name = std::move(name);
  s.open = true;
  std::lock_guard lock(s.shared->mutex);
  s.shared->lines = std::move(lines);
}

// Checks everything that can refuse the request first, and only then founds the plugin, empties
// the composer and starts the worker. After a refusal the typed text is still there to send again.
void send_studio_request(app::App& app) {
  StudioState& s = studio_state(app);
  const std::string text = std::string(util::unicode_trim(s.composer));
  if (text.empty()) return;
  {
    std::lock_guard lock(s.shared->mutex);
    // One turn at a time: `busy` stays set from the send, or from a submit, until the work is
    // over.
    if (s.shared->busy) return;
  }
  ::cloud::Config config;
  std::optional<::cloud::Stored> credentials = account_of(app, &config);
  if (!credentials) {
    std::lock_guard lock(s.shared->mutex);
    s.shared->lines.push_back(
        {Kind::note, "Connect the assistant first (Assistant settings), with an Tembrix account."});
    return;
  }
  const fs::path plugins = community::plugins_dir();
  if (s.slug.empty()) {
    std::istringstream words(text);
    std::string word, first;
    // The first three words name the folder: "Make a warm tape delay" passes "Make a warm" to
    // plugin_slug.
    for (int i = 0; i < 3 && words >> word; ++i) first += (i == 0 ? "" : " ") + word;
    const std::string base = studio::plugin_slug(first);
    std::string candidate = base;
    // A taken name gets a number, starting at 2: if `base` exists, `base`-2 is tried, then
    // `base`-3, until one is free.
    for (int n = 2; studio::file_exists(plugins / candidate); ++n) candidate = base + "-" + std::to_string(n);
    s.slug = candidate;
    s.name = "New plugin";
  }
  s.submitted = false;
  s.composer.clear();
  std::vector<std::vector<std::uint8_t>> pictures;
  // The PNG bytes are moved out, not copied, so the attachments are hollow until the clear below.
  for (Attachment& a : s.attachments) pictures.push_back(std::move(a.png));
  s.attachments.clear();
  {
    std::lock_guard lock(s.shared->mutex);
    studio::StudioLine line{Kind::user, text};
    line.pictures = static_cast<std::uint32_t>(pictures.size());
    s.shared->lines.push_back(std::move(line));
    // Set before the worker starts, so that a second send is refused at once and the demo run,
    // which waits for `busy` to fall, cannot take the request for finished.
    s.shared->busy = true;
    s.shared->turn_cost = 0;
  }
  studio::count_studio_feature(analytics::FeatureKind::StudioRequest, analytics::Via::Ui);
  // The job owns its text, pictures and credentials; the shared record, guarded by its mutex, is
  // what it has in common with the screen.
  studio::TurnJob job{config,       plugins / s.slug, text,           std::move(pictures),
                      *credentials, s.shared,         repaint_of(app)};
  if (!studio::start_detached(
          [job = std::move(job)]() mutable { studio::agent_turn_worker(std::move(job)); })) {
    std::lock_guard lock(s.shared->mutex);
    // No worker exists to clear the flag, and leaving it set would block every later request in
    // this session.
    s.shared->busy = false;
    s.shared->lines.push_back({Kind::note, "Plugin Studio could not start its worker."});
  }
}

void attach_picture(app::App& app, const fs::path& file) {
  StudioState& s = studio_state(app);
  // The name the user is shown: the file's own when it is an ordinary name in UTF-8.
  std::string name = file.filename().string();
  if (name.empty() || name == "." || name == ".." || util::mended_utf8(name) != name) name = "image";
  // Read as the format the name's extension gives: a file whose contents are another
  // format, or whose extension names none, is refused.
  const std::optional<studio::PictureFormat> format = studio::format_of_name(file);
  // Without a known format the file is not read at all.
  const std::string data = format ? studio::read_file(file).value_or(std::string()) : std::string();
  std::optional<studio::Picture> picture =
      format ? studio::decode_picture_as(
                   std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), *format)
             : std::nullopt;
  if (!picture) {
    app.show_status(name + " is not an image Plugin Studio can read (PNG or JPEG).", true);
    return;
  }
  const auto [w, h] = studio::fit_size(picture->width, picture->height, 1568, true);
  std::vector<std::uint8_t> png =
      studio::encode_png(studio::scale_picture(*picture, w, h, studio::Filter::triangle));
  // At most six pictures wait with a request; a seventh, or one that could not be encoded, is not
  // added.
  if (png.empty() || s.attachments.size() >= 6) return;
  s.attachments.push_back({std::move(png), std::move(name)});
}

void submit_plugin(app::App& app) {
  std::optional<::cloud::Stored> credentials = account_of(app);
  if (!credentials) return;
  StudioState& s = studio_state(app);
  std::string summary;
  {
    std::lock_guard lock(s.shared->mutex);
    // The loop runs to the end on purpose: the last assistant line wins, and the summary stays
    // empty when there is none.
    for (const studio::StudioLine& line : s.shared->lines)
      if (line.kind == Kind::assistant) summary = line.text;
  }
  json body = studio::read_plugin_project(community::plugins_dir() / s.slug, s.slug, summary);
  {
    std::lock_guard lock(s.shared->mutex);
    s.shared->busy = true;
  }
  s.submitted = true;
  studio::count_studio_feature(analytics::FeatureKind::StudioSubmit, analytics::Via::Ui);
  // The worker gets its own reference, so the record lives on even if another plugin is loaded
  // before the upload ends.
  std::shared_ptr<studio::StudioShared> shared = s.shared;
  studio::Repaint repaint = repaint_of(app);
  if (!studio::start_detached([c = *credentials, body = std::move(body), shared, repaint]() mutable {
        studio::submit_worker(std::move(c), std::move(body), shared, repaint);
      })) {
    std::lock_guard lock(shared->mutex);
    shared->busy = false;
  }
}

void toggle_studio(app::App& app) {
  StudioState& s = studio_state(app);
  s.open = !s.open;
  if (!s.open) return;
  studio::count_studio_feature(analytics::FeatureKind::StudioOpened, analytics::Via::Ui);
  // The home screen takes precedence over the studio: studio_screen draws nothing while it shows,
  // so opening has to hide it.
  projects_ui::home_state(app).show_home = false;
}

void window_closed() { studio::close_window(); }

void outside_requests_step(app::App& app) {
  // From the first frame on, outside requests wait for the window's answers.
  studio::set_window(repaint_of(app));
  // Holds no state of its own: each call looks the studio up again, so a request that opens
  // another plugin is seen by the next one in the queue.
  AppScreen screen(app);
  for (studio::OutsideRequest& r : studio::take_outside_requests())
    studio::answer_outside_request(screen, std::move(r));
}

}  // namespace app::studio_ui
