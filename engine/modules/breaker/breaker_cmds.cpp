#include "engine/modules/breaker/breaker_cmds.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <mutex>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/content/packs.h"
#include "engine/content/user_kit.h"
#include "engine/dsp/breaker/kit/table.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/words.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/media/decode.h"
#include "engine/model/project.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::breaker {
namespace br = dsp::breaker;
namespace lib = dsp::breaker::library;

namespace {

constexpr std::string_view k_no_breaker_hint = " (breaker_kit_load puts one there)";

std::string text_of(const std::filesystem::path& p) { return dsp::breaker::library::valid_text(p.string()); }

double mib(double bytes) { return std::round(bytes / 1048576.0 * 10) / 10; }

// Starts the kit load a Breaker state asks for, in the background.
void preload(const std::optional<std::string>& state, double rate) {
  const auto st = br::state::State::parse(state);
  if (auto spec = br::spec_for(st, rate)) (void)br::kit::request(*spec);
}

struct Found {
  std::string id;
  std::string name;
};

// Track lookup under the lock: the resolved id and the track's name.
util::Result<Found> lookup(engine::Engine& engine, const Json& args) {
  const auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  const auto st = engine.read_state();
  const auto id = resolve_track(st->project, *ref);
  if (!id) return util::fail(id.error());
  return Found{*id, st->project.track(*id)->name};
}

// Runs `fn` on the track's Breaker inside the project edit wrapper.
CmdResult on_breaker(engine::Engine& engine, const std::string& track_id, bool hint,
                     const std::function<CmdResult(model::Plugin&, const std::string&)>& fn) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Track* track = st.project.track_mut(track_id);
    if (track == nullptr) return util::fail("track vanished");
    if (breaker_of(track->instrument) == nullptr)
      return util::fail("track '" + track->name + "' has no Breaker" +
                        (hint ? std::string(k_no_breaker_hint) : ""));
    return fn(*track->instrument, track->name);
  });
}

Json kit_entry(const lib::KitInfo& k) {
  return Json{{"id", k.id},
              {"name", k.name},
              {"category", k.category},
              {"about", k.about},
              {"license", k.license},
              {"credit", k.credit},
              {"source", k.source},
              {"tags", k.tags},
              {"mics", k.mics},
              {"pads", k.pads},
              {"user", k.user},
              {"path", text_of(k.path)},
              {"disk_mb", mib(static_cast<double>(k.bytes))}};
}

Json status_json(const lib::InstallStatus& s) {
  return Json{{"id", s.id},
              {"stage", s.stage},
              {"bytes", s.bytes},
              {"total", s.total},
              {"error", s.error ? Json(*s.error) : Json(nullptr)},
              {"path", s.path ? Json(*s.path) : Json(nullptr)},
              {"name", s.name},
              {"missing", s.missing}};
}

// The memory of the kit in `dir` as loaded for this engine, if it is: by the loads' keys (the
// plain kit, and each Breaker playing it with its own samples and muted mics), never by
// name, since another folder may hold a kit of the same name.
std::optional<uint64_t> loaded_bytes(const engine::EngineState& st, const std::filesystem::path& dir) {
  std::vector<uint64_t> keys{br::kit::LoadSpec{dir, {}, {}, st.sample_rate}.key()};
  for (const model::Track& t : st.project.tracks)
    if (const model::Plugin* dev = breaker_of(t.instrument))
      if (auto spec = br::spec_for(br::state::State::parse(dev->state), st.sample_rate);
          spec && spec->dir.lexically_normal() == dir.lexically_normal())
        keys.push_back(spec->key());
  for (const uint64_t key : keys) {
    const br::kit::Status s = br::kit::status(key);
    if (const auto* ready = std::get_if<br::kit::Ready>(&s)) return ready->kit->bytes;
  }
  return std::nullopt;
}

CmdResult kits(engine::Engine& engine, const Json& args) {
  const auto root = lib::kits_root();
  const std::string base = content::kits::packs_url();
  const bool online = arg_bool(args, "online").value_or(false);
  std::optional<std::string> note;
  auto index = content::kits::pack_index(root, base, online);
  if (!index) {
    note = "could not fetch the pack list: " + index.error();
    index = content::kits::pack_index(root, base, false);
  }
  const std::vector<content::kits::PackInfo> packs = index ? *index : std::vector<content::kits::PackInfo>{};
  const auto words = dsp::lowercase_words(arg_str(args, "query").value_or(""));
  const auto category = arg_str(args, "category");
  const std::optional<std::string> cat =
      category ? std::optional<std::string>(util::unicode_lower(*category)) : std::nullopt;
  auto passes = [&](const std::string& item_category, const std::string& search) {
    if (cat && item_category != *cat) return false;
    const std::string lower = util::unicode_lower(search);
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return lower.find(w) != std::string::npos; });
  };
  const auto installed = lib::installed(root);
  const auto report = br::kit::report();
  const auto state = engine.read_state();
  Json inst = Json::array();
  for (const auto& k : installed) {
    const std::string search = join({k.id, k.name, k.category, join(k.tags, " "), k.about}, " ");
    if (!passes(k.user && cat == "user" ? "user" : k.category, search)) continue;
    Json e = kit_entry(k);
    if (const auto bytes = loaded_bytes(*state, k.path)) e["memory_mb"] = mib(static_cast<double>(*bytes));
    inst.push_back(std::move(e));
  }
  Json down = Json::array();
  for (const auto& p : packs) {
    const bool have = std::any_of(installed.begin(), installed.end(), [&](const lib::KitInfo& k) {
      return k.id == p.id || k.path.filename().string() == p.id;
    });
    if (have) continue;
    const std::string search = join({p.id, p.name, p.category, join(p.tags, " "), p.about}, " ");
    if (!passes(util::unicode_lower(p.category), search)) continue;
    down.push_back({{"id", p.id},
                    {"name", p.name},
                    {"category", p.category},
                    {"tags", p.tags},
                    {"about", p.about},
                    {"license", p.license},
                    {"credit", p.credit},
                    {"download_mb", mib(static_cast<double>(p.bytes))}});
  }
  Json installing = Json::array();
  for (const auto& s : lib::install_status())
    if (s.stage != "done") installing.push_back(status_json(s));
  Json memory = Json::array();
  for (const auto& row : report)
    memory.push_back({{"kit", row.name}, {"mb", mib(static_cast<double>(row.bytes))}, {"users", row.users}});
  Json out{{"installed", inst},
           {"downloadable", down},
           {"installing", installing},
           {"in_memory", memory},
           {"folder", text_of(root)}};
  if (note) out["note"] = *note;
  return out;
}

// Makes the track's instrument a Breaker playing the kit (a new instrument track without
// "track"); one undo step. The track id and the name of a replaced instrument.
}  // namespace

util::Result<std::pair<std::string, std::optional<std::string>>> set_instrument(
    engine::Engine& engine, const Json& args, const br::kit::Manifest& manifest,
    const std::filesystem::path& dir, bool keep) {
  std::pair<std::string, std::optional<std::string>> out;
  auto r = commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Track* track = nullptr;
    if (const auto ref = arg_str(args, "track")) {
      const auto id = resolve_track(st.project, *ref);
      if (!id) return util::fail(id.error());
      track = st.project.track_mut(*id);
      if (track == nullptr) return util::fail("track vanished");
    } else {
      st.project.tracks.push_back(
          model::Track::new_(model::TrackKind::instrument, manifest.name, st.project.tracks.size()));
      track = &st.project.tracks.back();
    }
    if (track->kind != model::TrackKind::instrument)
      return util::fail("Breaker goes on an instrument track (track_add kind=instrument)");
    if (breaker_of(track->instrument) == nullptr) {
      if (track->instrument) out.second = track->instrument->name;
      auto made = engine::builtin_plugin(st, "breaker");
      if (!made) return util::fail(made.error());
      track->instrument = std::move(made->record);
    }
    track->instrument->state = kit_state(track->instrument->state, dir, manifest, keep);
    out.first = track->id;
    return Json::object();
  });
  if (!r) return util::fail(r.error());
  return out;
}

CmdResult kit_load(engine::Engine& engine, const Json& args) {
  const auto kit = req_str(args, "kit");
  if (!kit) return util::fail("missing 'kit'");
  const auto root = lib::kits_root();
  const auto found = lib::find_installed(root, *kit);
  if (!found) {
    const auto all = lib::installed(root);
    if (all.empty())
      return util::fail(fmt::format(
          "no kit '{}': no kits are installed in {} yet (breaker_kits online:true lists downloadable packs)",
          *kit, text_of(root)));
    std::vector<std::string> names;
    for (const auto& k : all) names.push_back(fmt::format("{} ({})", k.name, k.id));
    return util::fail(fmt::format("no kit '{}'. Installed: {}", *kit, join(names)));
  }
  auto manifest = br::kit::Manifest::read(found->path);
  if (!manifest) return util::fail(manifest.error());
  auto placed =
      set_instrument(engine, args, *manifest, found->path, arg_bool(args, "keep_shaping").value_or(false));
  if (!placed) return util::fail(placed.error());
  const std::string track_id = placed->first;
  double rate = engine.read_state()->sample_rate;
  if (arg_bool(args, "wait").value_or(false)) {
    std::optional<std::string> state;
    bool present = false;
    {
      const auto st = engine.read_state();
      if (const model::Track* t = st->project.track(track_id); t && breaker_of(t->instrument)) {
        state = t->instrument->state;
        present = true;
      }
    }
    if (present)
      if (auto spec = br::spec_for(br::state::State::parse(state), rate)) {
        (void)br::kit::request(*spec);
        (void)br::kit::wait(spec->key(), std::chrono::seconds(120));
      }
  } else {
    std::optional<std::string> state;
    {
      const auto st = engine.read_state();
      if (const model::Track* t = st->project.track(track_id); t && breaker_of(t->instrument))
        state = t->instrument->state;
    }
    preload(state, rate);
  }
  const auto st = engine.read_state();
  const model::Track* t = st->project.track(track_id);
  if (t == nullptr) return util::fail("track vanished");
  const model::Plugin* dev = breaker_of(t->instrument);
  if (dev == nullptr) return util::fail("no Breaker");
  auto d = describe(*dev, t->name, std::nullopt, st->sample_rate);
  if (!d) return d;
  d.value()["track_id"] = track_id;
  if (placed->second) d.value()["replaced"] = *placed->second;
  return d;
}

namespace {

CmdResult pack_install(engine::Engine& engine, const Json& args) {
  const auto id = req_str(args, "id");
  if (!id) return util::fail("missing 'id'");
  const auto root = lib::kits_root();
  const std::string base = content::kits::packs_url();
  if (arg_bool(args, "wait") == std::optional<bool>(false)) {
    content::kits::install_async(root, base, *id);
    return Json{{"installing", *id}, {"note", "breaker_kits shows progress under installing"}};
  }
  auto done = content::kits::install(root, base, *id);
  if (!done) return util::fail(done.error());
  {
    // Breakers that were waiting for this kit find it when the plan hands them their state again.
    auto st = engine.lock_state();
    engine::publish_plan(*st, engine.shared());
  }
  auto m = br::kit::Manifest::read(*done);
  if (!m) return util::fail(m.error());
  return Json{
      {"installed", m->name}, {"id", m->id}, {"path", *done}, {"credit", m->credit}, {"license", m->license}};
}

CmdResult kit_save(engine::Engine& engine, const Json& args) {
  const auto found = lookup(engine, args);
  if (!found) return util::fail(found.error());
  br::state::State st;
  {
    const auto locked = engine.read_state();
    const model::Track* t = locked->project.track(found->id);
    if (t == nullptr) return util::fail("track vanished");
    const model::Plugin* dev = breaker_of(t->instrument);
    if (dev == nullptr) return util::fail("track '" + t->name + "' has no Breaker");
    st = br::state::State::parse(dev->state);
  }
  const auto name = req_str(args, "name");
  if (!name) return util::fail("missing 'name'");
  // The conversion takes seconds: it runs without the engine lock.
  auto saved = content::kits::save_user_kit(lib::kits_root(), st, *name, arg_str(args, "category"));
  if (!saved) return util::fail(saved.error());
  auto m = br::kit::Manifest::read(*saved);
  if (!m) return util::fail(m.error());
  auto switched = commands::edit(engine, [&](engine::EngineState& state) -> CmdResult {
    model::Track* t = state.project.track_mut(found->id);
    if (t == nullptr) return util::fail("track vanished");
    if (!t->instrument) return util::fail("no instrument");
    br::state::State now = br::state::State::parse(t->instrument->state);
    now.kit = text_of(*saved);
    now.kit_id = m->id;
    now.samples.clear();  // the samples are the kit's own now
    t->instrument->state = now.encode();
    return Json::object();
  });
  if (!switched) return switched;
  return Json{{"saved", m->name}, {"id", m->id}, {"path", text_of(*saved)}, {"pads", m->pads.size()}};
}

template <PadEdit Which>
CmdResult edit_command(engine::Engine& engine, std::string_view, const Json& args) {
  const auto found = lookup(engine, args);
  if (!found) return util::fail(found.error());
  if (Which == PadEdit::sample && arg_bool(args, "remove") != std::optional<bool>(true)) {
    const auto file = arg_str(args, "file");
    if (!file) return util::fail("missing 'file'");
    const util::Result<std::string> given = engine::command_path(*file);
    if (!given) return util::fail(given.error());
    const std::string& path = *given;
    if (auto decoded = media::decode(path); !decoded)
      return util::fail("cannot use " + path + ": " + decoded.error());
  }
  const double rate = engine.read_state()->sample_rate;
  auto result =
      on_breaker(engine, found->id, true, [&](model::Plugin& device, const std::string& track_name) {
        return edit(Which, args, device, track_name);
      });
  if (!result) return result;
  std::optional<std::string> state;
  {
    const auto st = engine.read_state();
    if (const model::Track* t = st->project.track(found->id); t && breaker_of(t->instrument))
      state = t->instrument->state;
  }
  preload(state, rate);
  return result;
}

}  // namespace

std::optional<std::string> pad_arg(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("pad");
  if (it == args.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0))
    return std::to_string(it->get<uint64_t>());
  return std::nullopt;
}

const model::Plugin* breaker_of(const std::optional<model::Plugin>& instrument) {
  if (!instrument || instrument->kind != model::PluginKind::builtin || instrument->type != "breaker")
    return nullptr;
  return &*instrument;
}

namespace {

CmdResult describe_command(engine::Engine& engine, const Json& args) {
  const auto found = lookup(engine, args);
  if (!found) return util::fail(found.error());
  const auto st = engine.read_state();
  const model::Track* t = st->project.track(found->id);
  if (t == nullptr) return util::fail("track vanished");
  const model::Plugin* dev = breaker_of(t->instrument);
  if (dev == nullptr)
    return util::fail("track '" + t->name + "' has no Breaker" + std::string(k_no_breaker_hint));
  return describe(*dev, t->name, pad_arg(args), st->sample_rate);
}

CmdResult mix_command(engine::Engine& engine, const Json& args) {
  const auto found = lookup(engine, args);
  if (!found) return util::fail(found.error());
  return on_breaker(engine, found->id, false, [&](model::Plugin& device, const std::string& track_name) {
    return mix(args, device, track_name);
  });
}

}  // namespace

CommandList command_list() {
  return routed(specs(), {
                             {"breaker_kits", &call<&kits>},
                             {"breaker_kit_load", &call<&kit_load>},
                             {"breaker_pack_install", &call<&pack_install>, Files::outside},
                             {"breaker_pad_set", &edit_command<PadEdit::pad>},
                             {"breaker_mic_set", &edit_command<PadEdit::mic>},
                             {"breaker_sample_assign", &edit_command<PadEdit::sample>},
                             {"breaker_describe", &call<&describe_command>},
                             {"breaker_mix", &call<&mix_command>},
                             {"breaker_extract", &call<&extract>},
                             {"breaker_extract_status", &call<&extract_status>},
                             {"breaker_extract_cancel", &call<&extract_cancel>},
                             {"breaker_kit_save", &call<&kit_save>, Files::outside},
                             {"breaker_audition", &call<&audition>},
                             {"breaker_kit_calibrate", &call<&calibrate_command>},
                         });
}

}  // namespace commands::breaker
