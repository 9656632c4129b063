#include "program/capture/reference_fixture.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app/app.h"
#include "app/app/reference/reference_panel.h"
#include "app/app/view_sink.h"
#include "app/kit/layout/layout_rules.h"
#include "engine/engine/engine.h"
#include "headless/demo/demo_song.h"

namespace app::capture {

namespace {

namespace ru = ::app::reference_ui;

// The reference panel's record, through the view the application holds.
ru::ReferencePanel* panel_of(::app::app::App& app) {
  auto* view = app.view_table.find<ru::ReferenceView>(views::Slot::lower_reference);
  return view != nullptr ? &view->record() : nullptr;
}

void on_fixture_add_reply(::app::app::App& app, const commands::CmdResult& r, views::CommandSink& sink,
                          views::AppRequests& requests) {
  ru::ReferencePanel* panel = panel_of(app);
  if (panel == nullptr) return;
  ru::ReferencePanel& s = *panel;
  s.reference_busy.reset();
  if (!r) return sink.show_status(r.error(), true);
  // The loud part of the demo song, with the section left off.
  (void)app.engine->command("reference_set",
                            {{"loop_start", 8.0}, {"loop_end", 20.0}, {"loop_enabled", false}});
  const std::string fixture = s.fixture.value_or("");
  if (fixture == "reference-ab") {
    s.flip_after_compare = true;
    if (ru::song_has_content(*app.project)) ru::start_compare(requests, s, *app.project);
  } else if (fixture == "reference-match") {
    // The match measures the mix in the loop range when one is on: the same loud part instead
    // of the whole song, which it would render over and over.
    (void)app.engine->command("transport_set",
                              {{"loop_start", 8.0}, {"loop_end", 20.0}, {"loop_enabled", true}});
    s.match_amount = 80;
    ru::match_reference(requests, s);
  } else if (ru::song_has_content(*app.project)) {
    ru::start_compare(requests, s, *app.project);
  }
}

}  // namespace

void start_reference_fixture(::app::app::App& app, std::string_view fixture) {
  if (!fixture.starts_with("reference")) return;
  app.panels.lower_tab = layout::LowerTab::reference;
  app.panels.lower_collapsed = false;
  ru::ReferencePanel* panel = panel_of(app);
  if (panel == nullptr) return;
  ru::ReferencePanel& s = *panel;
  s.fixture = std::string(fixture);
  std::string path;
  if (fixture == "reference-bad") {
    // A file that claims to be audio and is not.
    const util::Result<std::filesystem::path> folder = ::app::demo::demo_folder();
    if (!folder) return app.show_status(folder.error(), true);
    const std::filesystem::path bad = *folder / "not-audio.wav";
    std::ofstream(bad) << "this is not a wave file";
    path = bad.string();
  } else {
    const util::Result<std::string> song = ru::demo_reference_song();
    if (!song) return app.show_status(song.error(), true);
    path = *song;
  }
  s.reference_busy = ru::k_measuring_reference;
  ::app::app::AppRequestSink requests(app);
  requests.send_requesting(
      "reference_add", {{"path", path}, {"name", "Finished song (synthesized)"}},
      [&app](views::CommandSink& sink, views::AppRequests& replying, const commands::CmdResult& r) {
        on_fixture_add_reply(app, r, sink, replying);
      },
      true);
}

}  // namespace app::capture
