/*
 * Puts Plugin Studio into a fixed state for a screenshot, chosen by one word. The empty screen
 * gets two small plugin folders on disk, the chat is filled in memory over a loaded session, and
 * the plugin word just loads a session by its folder name. Apart from the conversation lines and
 * the busy flag, which are set under a mutex, the state is written directly.
 */
#include "program/capture/studio_fixture.h"

#include <cstdlib>
#include <fstream>

#include "app/app/app.h"
#include "app/app/studio/studio_app.h"
#include "app/features/studio/studio_ui.h"
#include "community/host.h"
#include "studio/pictures.h"

namespace app::capture {

namespace fs = std::filesystem;
using Kind = tembrix_studio::StudioLine::Kind;

namespace {

// Existing files of these names are overwritten, and a folder or file that cannot be written is
// passed over silently. The name goes into the JSON text unescaped, so it must contain no quote or
// backslash.
void made_before(const std::string& slug, const std::string& name) {
  const fs::path folder = community::plugins_dir() / slug;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream(folder / "studio.json") << R"({"messages":[]})";
  std::ofstream(folder / "plugin.json") << R"({"name":")" + name + R"(","kind":"effect"})";
}

// A plain picture of 64 by 40 pixels at four bytes each, 10240 bytes all set to 200, encoded as a
// real PNG.
studio_ui::Attachment attachment(const char* name) {
  tembrix_studio::Picture p{64, 40, std::vector<std::uint8_t>(64 * 40 * 4, 200)};
  return {tembrix_studio::encode_png(p), name};
}

}  // namespace

bool apply_studio_fixture(::app::app::App& app, std::string_view word) {
  if (!word.starts_with("studio-")) return false;
  studio_ui::StudioState& s = studio_ui::studio_state(app);
  if (word == "studio-empty") {
    made_before("dust-chorus", "Dust Chorus");
    made_before("bass-creature", "Bass Creature");
    s.open = true;
  } else if (word == "studio-chat") {
    // The session is loaded first, so the name, composer and attachments set below replace
    // whatever it brought in.
    studio_ui::load_studio_session(app, "tape-wobble");
    s.name = "Tape Wobble";
    s.composer = "";
    s.attachments = {attachment("sketch.png"), attachment("knob.png")};
    // The guard lasts to the end of this branch, so the lines and the busy flag change together
    // for anyone who takes the same mutex.
    std::lock_guard lock(s.shared->mutex);
    tembrix_studio::StudioLine user{Kind::user, "A tape wobble with a warm **saturation** knob"};
    user.pictures = 1;
    s.shared->lines = {user,
                       {Kind::assistant, "I'll make it a **slow** wow with a flutter on top."},
                       {Kind::progress, "Building the plugin and listening to it"},
                       {Kind::note, "The new build could not be loaded: no track"},
                       {Kind::cost, "", 0, 0.4912, 2, 1}};
    s.shared->busy = true;  // the Working row under the lines
  } else if (word == "studio-plugin") {
    // Only an unset variable falls back to "my-plugin"; an empty one is passed on as it is.
    const char* slug = std::getenv("TEMBRIX_STUDIO_SLUG");
    studio_ui::load_studio_session(app, slug != nullptr ? slug : "my-plugin");
  } else {
    // An unknown word with the studio prefix is reported as not applied, just like a word without
    // the prefix.
    return false;
  }
  return true;
}

}  // namespace app::capture
