/*
 * Builds a take group out of synthesised singing, entirely through engine commands. run_takes_demo
 * clears the verse on the vocal track, then writes and imports four passes, collects their clip
 * ids and hands them to the grouping command. The id that comes back is the target for naming,
 * comping and rating. The steps depend on each other in this order, and the first failure ends the
 * run without undoing what was already done.
 */
#include "program/capture/takes_demo.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/takes/synth.h"
#include "engine/util/utf8.h"
#include "headless/demo/demo_song.h"

namespace app::capture {

util::Result<std::filesystem::path> takes_demo_folder() {
  return ::app::demo::private_temp_folder("tembrix-demo-takes", "the takes demo folder");
}

}  // namespace app::capture

namespace app::takes_ui {

std::string command_error(std::string_view command, std::string_view message) {
  return std::string(command) + ": " + std::string(message);
}

util::Status run_takes_demo(engine::Engine& engine, const std::optional<std::string>& vocal,
                            const std::filesystem::path& folder) {
  if (!vocal) return util::fail("demo has no vocal track");
  // A local copy of the project: `track` and the loop over its clips stay valid while clip_delete
  // changes the engine's own. Clips are chosen by their start alone, so one at 8.0 goes and one at
  // 24.0 stays.
  const model::Project project = engine.project();
  const model::Track* track = nullptr;
  // The search does not stop at a match, so the last track whose name or id fits is used.
  for (const model::Track& t : project.tracks)
    if (t.name == *vocal || t.id == *vocal) track = &t;
  // Puts the command's name in front of the engine's message, so a failure tells which step it
  // came from.
  auto run = [&](std::string_view name, nlohmann::json args) -> util::Result<nlohmann::json> {
    commands::CmdResult r = engine.command(name, std::move(args));
    if (!r) return util::fail(command_error(name, r.error()));
    return *r;
  };
  // The verse's own clips make room for the passes.
  if (track != nullptr)
    for (const model::Clip& c : track->clips)
      if (c.start >= 7.95 && c.start < 23.95)
        if (auto r = run("clip_delete", {{"clip", c.id}}); !r) return util::fail(r.error());
  const ::takes::synth::Song song = ::takes::synth::Song::verse(static_cast<float>(project.bpm));
  const auto rate = static_cast<std::uint32_t>(project.sample_rate);
  using ::takes::synth::FlawKind;
  // One entry for each pass, in pass order: pass 1 takes the late flaw and pass 4 the missed note.
  // The loop below indexes this list with n - 1, so its bound and the list's length must change
  // together.
  const ::takes::synth::Flaw flaws[] = {{2, FlawKind::late, 0.09f},
                                        {3, FlawKind::click, 0},
                                        {1, FlawKind::pitch, -31},
                                        {0, FlawKind::missed_note, 0}};
  nlohmann::json clips = nlohmann::json::array();
  // When no track matched, the given text itself is passed on, and the import command decides what
  // becomes of it.
  const std::string target = track != nullptr ? track->name : *vocal;
  for (int n = 1; n <= 4; ++n) {
    const std::vector<float> sung =
        ::takes::synth::sing(song, rate, static_cast<std::uint32_t>(n + 10), {flaws[n - 1]});
    const std::filesystem::path file = folder / ("verse_pass_" + std::to_string(n) + ".wav");
    // The span only refers to `sung`, a single channel, which therefore has to outlive the write.
    const std::span<const float> channels[] = {sung};
    if (util::Status written = media::write_wav(file, channels, 24, rate); !written)
      return util::fail(written.error());
    // The same start for all four passes is what stacks them. The path is mended to valid UTF-8
    // because nlohmann::json throws when it serialises a string that is not.
    auto made =
        run("clip_import", {{"track", target}, {"path", util::mended_utf8(file.string())}, {"start", 8.0}});
    if (!made) return util::fail(made.error());
    if (!made->is_object() || !made->contains("id") || !(*made)["id"].is_string())
      return util::fail("no clip id");
    // Ids are collected in pass order, and the group command receives them in that order.
    clips.push_back((*made)["id"]);
  }
  auto group = run("takes_from_clips", {{"clips", clips}});
  if (!group) return util::fail(group.error());
  // Checked before the conversion to a string below, which would throw on a reply of any other
  // shape.
  if (!group->is_object() || !group->contains("clip") || !(*group)["clip"].is_string())
    return util::fail("no group");
  const std::string clip = (*group)["clip"];
  if (auto r = run("clip_set", {{"clip", clip}, {"name", "Lead Vox verse"}}); !r)
    return util::fail(r.error());
  if (auto r = run("takes_comp_auto", {{"target", clip}}); !r) return util::fail(r.error());
  if (auto r = run("take_set", {{"target", clip}, {"take", 2}, {"rating", 4}}); !r)
    return util::fail(r.error());
  return {};
}

}  // namespace app::takes_ui
