// videz_presets, videz_preset_save and videz_audition: factory and user sounds, saving a
// track's sound as a user preset, and hearing a sound on the preview voice without changing
// the project.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tide/catalogues.h"
#include "engine/dsp/videz/describe.h"
#include "engine/dsp/videz/edits.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/dsp/videz/presets.h"
#include "engine/dsp/words.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/modules/videz/support.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::videz {

namespace {

namespace vp = dsp::videz::patch;

// The parameters worth saving: those the map holds that differ from their row's default.
using vp::changed_params;

// A preset passes when each word occurs somewhere in its name, about text, category or tags. The
// match is on substrings, so "bas" finds "bass". The words must already be lowercase, because only
// the preset's text is lowered here. An empty word list accepts every preset.
bool preset_matches(const fx_presets::UserPreset& p, const std::vector<std::string>& words) {
  const std::string text = util::unicode_lower(p.name + " " + p.about + " " + p.category + " " +
                                               fmt::format("{}", fmt::join(p.tags, " ")));
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
}

// A user preset's entry in the listing, the same for every device's presets.
using dsp::tide::patch::user_preset_json;

// A missing category lets all categories through. A given one must equal the preset's whole
// category, ignoring ASCII case, while the words may match anywhere.
Json user_presets_json(const std::optional<std::string>& category, const std::vector<std::string>& words) {
  Json out = Json::array();
  for (const fx_presets::UserPreset& p : fx_presets::list("videz")) {
    if (category && !util::ascii_equal_ci(p.category, *category)) continue;
    if (!preset_matches(p, words)) continue;
    out.push_back(user_preset_json(p));
  }
  return out;
}

// Trims and ignores ASCII case, so with "Rubber Funk" in the factory table, " rubber funk " counts
// as taken too.
bool is_factory_name(std::string_view name) {
  const std::string_view trimmed = util::trim_ascii(name);
  const auto& list = dsp::videz::presets::all();
  return std::any_of(list.begin(), list.end(), [&](const dsp::videz::presets::Preset& p) {
    return util::ascii_equal_ci(p.name, trimmed);
  });
}

// Turns a failed lookup into null, for a caller to whom an unknown name is no error.
const dsp::videz::presets::Preset* factory_preset(std::string_view name) {
  auto found = dsp::videz::presets::find(name);
  return found ? found.value() : nullptr;
}

}  // namespace

CmdResult presets_command(const Json& args) {
  // Arguments that are not an object become an empty one, which lists everything.
  const Json a = args.is_object() ? args : Json::object();
  std::optional<std::string> category = arg_str(a, "category");
  const std::optional<std::string> query = arg_str(a, "query");
  const auto words = dsp::lowercase_words(query.value_or(""));
  // "user" is answered here because it selects where presets come from, not a category stored in
  // them. That is why the category filter is dropped and user presets of every category are
  // listed.
  if (category && util::ascii_equal_ci(*category, "user")) {
    const Json users = user_presets_json(std::nullopt, words);
    Json out = {{"count", users.size()}, {"presets", Json::object()}};
    if (!users.empty()) out["presets"]["user"] = users;
    return out;
  }
  const Json users = user_presets_json(category, words);
  auto factory = vp::presets_json(category, query);
  if (!factory) return util::fail(factory.error());
  Json out = std::move(factory.value());
  // The factory count must be read before it is overwritten with the sum: 12 factory and 3 user
  // presets give 15. A count that is absent or not an unsigned number is taken as 0.
  const std::size_t own = out["count"].is_number_unsigned() ? out["count"].get<std::size_t>() : 0;
  out["count"] = own + users.size();
  if (!users.empty()) out["presets"]["user"] = users;
  return out;
}

// Collects the sound from the read state and writes the preset file, then names the preset in the
// device through a separate edit. A failed save returns before the project is touched.
CmdResult preset_save_command(engine::Engine& engine, const Json& args) {
  fx_presets::UserPreset preset;
  std::string device_id;
  std::filesystem::path file;
  {
    const auto st = engine.read_state();
    auto found = find_videz(st->project, args, false);
    if (!found) return util::fail(found.error());
    const model::Plugin* device = found.value().device;
    auto name = req_str(args, "name");
    if (!name) return util::fail(name.error());
    // Loading and auditioning look among user presets first, so a user preset with a factory name
    // would hide the factory one.
    if (is_factory_name(name.value()))
      return util::fail("'" + name.value() + "' is a factory preset; save yours under another name");
    preset.name = std::string(util::trim_ascii(name.value()));
    preset.type = "videz";
    preset.category = util::ascii_lower(arg_str(args, "category").value_or(""));
    preset.about = arg_str(args, "about").value_or("");
    if (const auto it = args.find("tags"); it != args.end() && it->is_array())
      preset.tags = json_strings(*it);
    // Holds just the differences from the defaults, so whoever loads the preset has to merge it
    // over defaults(), as audition_command and videz_patch do.
    preset.params = changed_params(device->params);
    auto saved = fx_presets::save(preset);
    if (!saved) return util::fail(saved.error());
    file = saved.value();
    // Copied as a string because `device` points into the read state, which goes out of scope with
    // this block.
    device_id = device->id;
  }
  // Names the new preset in the device's state, as its own undo step; the file stands either way.
  (void)edit_state(engine, device_id, preset.name);
  // A path may hold bytes that are not valid UTF-8, which the JSON library refuses to serialise,
  // so they are mended first.
  return Json{{"saved", preset.name}, {"type", "videz"}, {"file", util::mended_utf8(file.string())}};
}

CmdResult audition_command(engine::Engine& engine, const Json& args) {
  auto& preview = engine.shared().preview;
  // Handled before any lookup, so stopping needs neither a preset nor a track.
  if (args.is_object() && arg_bool(args, "stop") == true) {
    preview.stop();
    return Json{{"stopped", true}};
  }
  dsp::ParamMap params;
  std::string category, name;
  double bpm = 120, rate = 48000;
  {
    const auto st = engine.read_state();
    // The phrase uses the tempo at second 0, whatever tempo changes follow in the project.
    bpm = tempo::map_of(st->project).bpm_at_sec(0);
    rate = st->sample_rate;
    if (const auto preset = arg_str(args, "preset")) {
      if (const auto user = fx_presets::find("videz", *preset)) {
        // Start from the defaults, since a saved preset lacks the parameters that equal them.
        params = dsp::videz::defaults();
        if (auto m = dsp::videz::merge(params, user->params); !m) return util::fail(m.error());
        category = user->category;
        name = user->name;
      } else {
        auto found = dsp::videz::presets::find(*preset);
        if (!found) return util::fail(found.error());
        params = found.value()->params;
        category = found.value()->category;
        name = found.value()->name;
      }
    } else {
      if (!arg_str(args, "track")) return util::fail("give a preset or a track");
      auto found = find_videz(st->project, args, false);
      if (!found) return util::fail(found.error());
      const model::Plugin* device = found.value().device;
      const auto named = state_preset(*device);
      const auto* factory = named ? factory_preset(*named) : nullptr;
      // The category steers the choice of phrase. A device that names no factory preset, for
      // example one naming a user preset, is played as a lead.
      category = factory ? factory->category : "lead";
      name = named.value_or("current sound");
      params = device->params;
    }
  }
  std::optional<std::uint8_t> root;
  // Clamped before the narrowing so that the value fits a byte: 60.9 gives 60, -3 gives 0 and 200
  // gives 127. Without a note, `root` stays empty and audition_phrase gets no root.
  if (const auto note = arg_f64(args, "note")) root = std::uint8_t(std::trunc(std::clamp(*note, 0.0, 127.0)));
  const auto phrase = vp::audition_phrase(params, category, root);
  double seconds = 0;
  // Notes can overlap, so the latest end counts, not the sum: notes at 0 for 0.5 s and at 0.25 for
  // 1 s end at 1.25 s. The 1.2 s added below make that 2.45 s, leaving room for the sound to die
  // away.
  for (const auto& n : phrase) seconds = std::max(seconds, n.start + n.length);
  seconds += 1.2;
  auto audio = vp::render(params, phrase, float(rate), bpm, seconds);
  // Tested after the render, so a count-in that began while rendering is noticed too and the new
  // audio is dropped.
  if (preview.count_in.load(std::memory_order_acquire)) return util::fail("a count-in is running");
  auto buf = std::make_shared<sounds::preview::Buf>();
  buf->left = std::move(audio.left);
  buf->right = std::move(audio.right);
  preview.start(std::move(buf), false);
  return Json{{"playing", name}, {"seconds", seconds}};
}

}  // namespace commands::videz
