/*
 * Implements the Breaker sampler's commands and registers them with their schemas in command_list.
 * What a Breaker plays is held in one encoded state string on the track's instrument, which
 * State::parse and encode translate, so a change to a Breaker comes down to rewriting that string
 * inside commands::edit. Pad, mic, mix and save commands first resolve the track to an id and look
 * it up again inside the edit, because it may have gone in between. Downloads, decoding,
 * conversion and waiting for samples run while no engine state is held. After a kit load or a pad
 * edit the new state is read back and the sample load it asks for is requested.
 */
#include "engine/modules/breaker/breaker_cmds.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>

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
#include "engine/net/address.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/rounding.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace commands::breaker {
namespace br = dsp::breaker;
namespace lib = dsp::breaker::library;

namespace {

// Starts with a space because it is appended straight onto an error sentence. It has to be turned
// into a std::string at each use, since a string and a string_view do not concatenate with +.
constexpr std::string_view k_no_breaker_hint = " (breaker_kit_load puts one there)";

// Paths go through valid_text before they enter a reply or a state: a file name can hold bytes
// that are not UTF-8, and nlohmann json throws when it dumps such a string.
std::string text_of(const std::filesystem::path& p) { return dsp::breaker::library::valid_text(p.string()); }

// Starts the kit load a Breaker state asks for, in the background.
void preload(const std::optional<std::string>& state, double rate) {
  // A state for which spec_for gives no spec has nothing to load, so the call does nothing. The
  // result of request is dropped on purpose: nobody waits here, and progress is read later through
  // kit::status.
  const auto st = br::state::State::parse(state);
  if (auto spec = br::spec_for(st, rate)) (void)br::kit::request(*spec);
}

// What lookup hands back. Both are copies, not pointers into the project, because the state they
// were read from is released when lookup returns.
struct Found {
  std::string id;
  std::string name;
};

// Track lookup under the lock: the resolved id and the track's name.
util::Result<Found> lookup(engine::Engine& engine, const Json& args) {
  // A missing track argument and a reference that resolves to nothing are separate errors, and
  // each is passed on with its own text.
  const auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  const auto st = engine.read_state();
  const auto id = resolve_track(st->project, *ref);
  if (!id) return util::fail(id.error());
  // Id and name come from the same held state, so they belong together. Once this returns the
  // project may change, which is why callers search for the id again and handle a track that is no
  // longer there.
  return Found{*id, st->project.track(*id)->name};
}

// Runs `fn` on the track's Breaker inside the project edit wrapper.
CmdResult on_breaker(engine::Engine& engine, const std::string& track_id, bool hint,
                     const std::function<CmdResult(model::Plugin&, const std::string&)>& fn) {
  // The checks run inside the edit, on the project as it is at that moment. What the caller saw
  // when it resolved the id may be out of date.
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Track* track = st.project.track_mut(track_id);
    // The id was resolved before this edit began, so another command may have deleted the track
    // since.
    if (track == nullptr) return util::fail("track vanished");
    if (breaker_of(track->instrument) == nullptr)
      return util::fail("track '" + track->name + "' has no Breaker" +
                        (hint ? std::string(k_no_breaker_hint) : ""));
    // breaker_of serves here just as a test and returns a const pointer. The callback gets the
    // mutable plugin itself, which the test has shown to be present and a Breaker.
    return fn(*track->instrument, track->name);
  });
}

// The listing entry of an installed kit. Sizes are divided by 1048576 and rounded to one decimal,
// so 52428800 bytes become 50.0. The memory_mb field is not set here; kits adds it when the kit is
// loaded.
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
              {"disk_mb", util::round_to(static_cast<double>(k.bytes) / 1048576.0, 1)}};
}

// An absent error or path is written as null instead of being left out, so a reader finds the same
// keys at every stage of an install.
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
  // The plain kit's key goes first: no samples of its own, no muted mics, at the engine's current
  // sample rate. The rate is part of the spec, so a load made for another rate is looked up under
  // its own spec.
  std::vector<uint64_t> keys{br::kit::LoadSpec{dir, {}, {}, st.sample_rate}.key()};
  // A Breaker with its own samples or muted mics loads under a different key, so those keys are
  // collected too. Folders are compared after lexical normalisation, which makes kits/a/../b equal
  // to kits/b but does not look at the disk, so two links to one folder stay different.
  for (const model::Track& t : st.project.tracks)
    if (const model::Plugin* dev = breaker_of(t.instrument))
      if (auto spec = br::spec_for(br::state::State::parse(dev->state), st.sample_rate);
          spec && spec->dir.lexically_normal() == dir.lexically_normal())
        keys.push_back(spec->key());
  // The first key that is ready decides the answer. When the same kit is in memory under several
  // keys, this is the size of one of those loads, not their sum.
  for (const uint64_t key : keys) {
    const br::kit::Status s = br::kit::status(key);
    // The pointer from get_if points into s, so the status has to be kept in a named local while
    // it is read.
    if (const auto* ready = std::get_if<br::kit::Ready>(&s)) return ready->kit->bytes;
  }
  // Nothing ready under the collected keys: not loaded, or still loading.
  return std::nullopt;
}

// A kit passes the search when it has the searched category (if one is asked for) and its
// search text, lower-cased, contains every query word.
bool kit_matches(const std::optional<std::string>& category, const std::vector<std::string>& words,
                 const std::string& kit_category, const std::string& search) {
  // The category is compared exactly, so the caller lower-cases the asked-for one beforehand.
  if (category && kit_category != *category) return false;
  // The words must already be lower case, since just the text is lowered here. They match as
  // substrings and all have to occur: "fun tight" finds a kit tagged tight and funk, while "funk
  // loose" does not. With no words all_of is true and the category alone decides.
  const std::string lower = util::unicode_lower(search);
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}

// Lists what is installed, what could be downloaded, what is being installed and what is in
// memory. The pack list, the folder scan and the memory report are gathered before the engine
// state is taken, so a slow network or disk does not hold it.
CmdResult kits(engine::Engine& engine, const Json& args) {
  const auto root = lib::kits_root();
  const std::string base = content::kits::packs_url();
  const bool online = arg_bool(args, "online").value_or(false);
  std::optional<std::string> note;
  auto index = content::kits::pack_index(root, base, online);
  // A pack list that cannot be had is no reason to hide the installed kits, so the error becomes a
  // note in the reply and the list is asked for again without going online. If that fails as well,
  // the list of packs is just empty.
  if (!index) {
    note = "could not fetch the pack list: " + index.error();
    index = content::kits::pack_index(root, base, false);
  }
  const std::vector<content::kits::PackInfo> packs = index ? *index : std::vector<content::kits::PackInfo>{};
  const auto words = dsp::lowercase_words(arg_str(args, "query").value_or(""));
  const auto category = arg_str(args, "category");
  const std::optional<std::string> cat =
      category ? std::optional<std::string>(util::unicode_lower(*category)) : std::nullopt;
  const auto installed = lib::installed(root);
  const auto report = br::kit::report();
  // Held until the reply is built, because loaded_bytes walks the project's tracks for each listed
  // kit.
  const auto state = engine.read_state();
  Json inst = Json::array();
  for (const auto& k : installed) {
    const std::string search = join({k.id, k.name, k.category, join(k.tags, " "), k.about}, " ");
    // Asking for "user" finds user kits whatever their own category is. With any other category a
    // user kit is judged by its own, so a saved acoustic kit turns up under both "user" and
    // "acoustic".
    if (!kit_matches(cat, words, k.user && cat == "user" ? "user" : k.category, search)) continue;
    Json e = kit_entry(k);
    // memory_mb appears just for kits that are loaded; a missing field means not in memory, which
    // is not the same as 0.
    if (const auto bytes = loaded_bytes(*state, k.path))
      e["memory_mb"] = util::round_to(static_cast<double>(*bytes) / 1048576.0, 1);
    inst.push_back(std::move(e));
  }
  Json down = Json::array();
  for (const auto& p : packs) {
    // A pack counts as installed when either the kit's id or its folder name equals the pack id.
    // The folder name catches a kit whose manifest carries another id than the pack it came from.
    const bool have = std::any_of(installed.begin(), installed.end(), [&](const lib::KitInfo& k) {
      return k.id == p.id || k.path.filename().string() == p.id;
    });
    if (have) continue;
    const std::string search = join({p.id, p.name, p.category, join(p.tags, " "), p.about}, " ");
    if (!kit_matches(cat, words, util::unicode_lower(p.category), search)) continue;
    down.push_back({{"id", p.id},
                    {"name", p.name},
                    {"category", p.category},
                    {"tags", p.tags},
                    {"about", p.about},
                    {"license", p.license},
                    {"credit", p.credit},
                    {"download_mb", util::round_to(static_cast<double>(p.bytes) / 1048576.0, 1)}});
  }
  Json installing = Json::array();
  // Finished installs drop out here because the folder scan above covers them. Every other stage
  // is passed on with its error and missing fields, so a caller that started an install with wait:
  // false can follow it.
  for (const auto& s : lib::install_status())
    if (s.stage != "done") installing.push_back(status_json(s));
  Json memory = Json::array();
  for (const auto& row : report)
    memory.push_back({{"kit", row.name},
                      {"mb", util::round_to(static_cast<double>(row.bytes) / 1048576.0, 1)},
                      {"users", row.users}});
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

// Both outputs leave through out, captured by reference, because the edit callback can return
// nothing but a CmdResult. They are handed on just when the edit succeeded. The second one stays
// empty when the track had no instrument or already had a Breaker.
util::Result<std::pair<std::string, std::optional<std::string>>> set_instrument(
    engine::Engine& engine, const Json& args, const br::kit::Manifest& manifest,
    const std::filesystem::path& dir, bool keep) {
  std::pair<std::string, std::optional<std::string>> out;
  auto r = commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Track* track = nullptr;
    // The reference is resolved inside the edit, so the lookup and the change see the same
    // project.
    if (const auto ref = arg_str(args, "track")) {
      const auto id = resolve_track(st.project, *ref);
      if (!id) return util::fail(id.error());
      track = st.project.track_mut(*id);
      if (track == nullptr) return util::fail("track vanished");
    } else {
      // The third argument is evaluated before the push, so in a project with three tracks the new
      // one gets 3. The pointer is taken after the push, since growing the vector can move the
      // tracks and leave an earlier pointer dangling.
      st.project.tracks.push_back(
          model::Track::new_(model::TrackKind::instrument, manifest.name, st.project.tracks.size()));
      track = &st.project.tracks.back();
    }
    // Matters for a track named by the caller, which may be of another kind; the track made just
    // above passes by construction.
    if (track->kind != model::TrackKind::instrument)
      return util::fail("Breaker goes on an instrument track (track_add kind=instrument)");
    // A Breaker that is already there stays in place, so its old state is still at hand for
    // kit_state below. Replacing it here would leave keep nothing to keep.
    if (breaker_of(track->instrument) == nullptr) {
      // The name has to be copied before the assignment below overwrites the old instrument.
      if (track->instrument) out.second = track->instrument->name;
      auto made = engine::builtin_plugin(st, "breaker");
      if (!made) return util::fail(made.error());
      track->instrument = std::move(made->record);
    }
    // Old state in, new state out: kit_state gets the state of the existing Breaker, or that of
    // the one just made, and keep says whether its shaping should survive the change of kit.
    track->instrument->state = kit_state(track->instrument->state, dir, manifest, keep);
    out.first = track->id;
    return Json::object();
  });
  if (!r) return util::fail(r.error());
  return out;
}

// Finds the kit, reads its manifest, puts it on the track through set_instrument, starts the
// sample load and answers with describe. The engine state is taken afresh between these steps, so
// each later step has to cope with a track that changed in the meantime.
CmdResult kit_load(engine::Engine& engine, const Json& args) {
  const auto kit = req_str(args, "kit");
  if (!kit) return util::fail("missing 'kit'");
  const auto root = lib::kits_root();
  const auto found = lib::find_installed(root, *kit);
  // An empty library and a wrong name get different errors: the first points to the downloadable
  // packs, the second lists each installed kit as "name (id)", so that the caller can pick one
  // without another command.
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
  // Read before the project is touched, so a kit with an unreadable manifest fails here and leaves
  // the track as it was.
  auto manifest = br::kit::Manifest::read(found->path);
  if (!manifest) return util::fail(manifest.error());
  auto placed =
      set_instrument(engine, args, *manifest, found->path, arg_bool(args, "keep_shaping").value_or(false));
  if (!placed) return util::fail(placed.error());
  const std::string track_id = placed->first;
  double rate = engine.read_state()->sample_rate;
  // Without wait the load is merely started, through preload. With wait the same request is made
  // here directly, because the spec's key is needed to wait on it.
  if (arg_bool(args, "wait").value_or(false)) {
    std::optional<std::string> state;
    bool present = false;
    {
      // The state string is copied out and the read handle dropped at the end of this block, so
      // the wait below, which may last up to 120 seconds, does not hold the engine state.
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
    // If the Breaker has gone since the edit, the state is still empty here and preload gets no
    // kit to ask for.
    preload(state, rate);
  }
  // Taken again for the reply, and kept until describe has run, because dev points into it.
  const auto st = engine.read_state();
  const model::Track* t = st->project.track(track_id);
  if (t == nullptr) return util::fail("track vanished");
  // Another command may have taken the Breaker off the track since the load.
  const model::Plugin* dev = breaker_of(t->instrument);
  if (dev == nullptr) return util::fail("no Breaker");
  auto d = describe(*dev, t->name, std::nullopt, st->sample_rate);
  if (!d) return d;
  // describe knows nothing of how the Breaker got there, so the id, which the caller needs when
  // the track is new, is added here. "replaced" is set just when another instrument had to make
  // way.
  d.value()["track_id"] = track_id;
  if (placed->second) d.value()["replaced"] = *placed->second;
  return d;
}

// Passes hint as false, so the error for a track without a Breaker comes without the pointer to
// breaker_kit_load.
CmdResult on_track(engine::Engine& engine, const std::string& track_id, const Json& args) {
  return on_breaker(engine, track_id, false, [&](model::Plugin& device, const std::string& track_name) {
    return mix(args, device, track_name);
  });
}

// Points the track at a kit just saved from it. The state is parsed again inside the edit instead
// of reusing the copy the kit was made from, so changes made to the Breaker during the conversion
// are not overwritten. Kit, id and samples are replaced; the other fields stay as parsed.
CmdResult edit_state(engine::Engine& engine, const std::string& track_id, const std::filesystem::path& dir,
                     const br::kit::Manifest& manifest) {
  return commands::edit(engine, [&](engine::EngineState& state) -> CmdResult {
    model::Track* t = state.project.track_mut(track_id);
    if (t == nullptr) return util::fail("track vanished");
    if (!t->instrument) return util::fail("no instrument");
    br::state::State now = br::state::State::parse(t->instrument->state);
    now.kit = text_of(dir);
    now.kit_id = manifest.id;
    now.samples.clear();  // the samples are the kit's own now
    t->instrument->state = now.encode();
    return Json::object();
  });
}

namespace {

// Blocks until the pack is unpacked, unless told otherwise, then reads the new manifest to report
// the kit's own name, credit and licence.
CmdResult pack_install(engine::Engine& engine, const Json& args) {
  const auto id = req_str(args, "id");
  if (!id) return util::fail("missing 'id'");
  const auto root = lib::kits_root();
  const std::string base = content::kits::packs_url();
  // Compared with an explicit false, so leaving wait out means blocking. This is the reverse of
  // breaker_kit_load, where value_or(false) makes a missing wait return at once.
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
  // The lock ended with the block above, so this read from disk does not hold it.
  auto m = br::kit::Manifest::read(*done);
  if (!m) return util::fail(m.error());
  return Json{
      {"installed", m->name}, {"id", m->id}, {"path", *done}, {"credit", m->credit}, {"license", m->license}};
}

// Works in three steps: copy the Breaker's state while the engine state is held, convert that copy
// to a kit on disk without holding it, then switch the track over in an edit of its own.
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
    // The parsed state is a value of its own, so it outlives the read handle that ends with this
    // block.
    st = br::state::State::parse(dev->state);
  }
  const auto name = req_str(args, "name");
  if (!name) return util::fail("missing 'name'");
  // The conversion takes seconds: it runs without the engine lock.
  auto saved = content::kits::save_user_kit(lib::kits_root(), st, *name, arg_str(args, "category"));
  if (!saved) return util::fail(saved.error());
  auto m = br::kit::Manifest::read(*saved);
  if (!m) return util::fail(m.error());
  // By now the kit is on disk. If the track or its instrument has gone meanwhile, that error is
  // returned, and the saved kit stays in the library.
  if (auto switched = edit_state(engine, found->id, *saved, *m); !switched) return switched;
  return Json{{"saved", m->name}, {"id", m->id}, {"path", text_of(*saved)}, {"pads", m->pads.size()}};
}

// One handler body for the pad, mic and sample commands, with the kind of edit fixed at compile
// time. It has the handler signature itself, including the unused string_view, so it is registered
// directly, while the two-argument functions go through call<>.
template <PadEdit Which>
CmdResult edit_command(engine::Engine& engine, std::string_view, const Json& args) {
  const auto found = lookup(engine, args);
  if (!found) return util::fail(found.error());
  // A new sample is decoded once up front and the audio thrown away, so a missing or unreadable
  // file fails before the project is touched. Taking samples off with remove: true needs no file,
  // so the check is skipped then.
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
  // A new sample or a changed mic mute can alter which load the Breaker needs, so the state is
  // read back after the edit and its load is started at once. The read handle is dropped before
  // preload runs.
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

// Gives the pad as text, whether it was sent as a name or as a note number: "Kick" stays "Kick"
// and 36 becomes "36". A negative number, a fraction or any other type counts as no pad given.
std::optional<std::string> pad_arg(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("pad");
  if (it == args.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  // nlohmann json keeps unsigned and signed integers apart: a parsed 36 is unsigned, while one
  // built from an int is signed. Both are accepted, and the sign is checked before the conversion
  // to uint64_t, which would turn -1 into a huge number.
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0))
    return std::to_string(it->get<uint64_t>());
  return std::nullopt;
}

// The one test for "is this a Breaker": present, built in, and of type "breaker". The result
// points into the caller's optional, so it holds just as long as that instrument is neither
// replaced nor released with the engine state it came from.
const model::Plugin* breaker_of(const std::optional<model::Plugin>& instrument) {
  if (!instrument || instrument->kind != model::PluginKind::builtin || instrument->type != "breaker")
    return nullptr;
  return &*instrument;
}

namespace {

// lookup has let go of its state by the time this takes its own, hence the second search for the
// track and the null check. With no usable pad argument, describe gets nullopt and covers the
// whole kit.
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
  return on_track(engine, found->id, args);
}

}  // namespace

namespace {

using nlohmann::json;

// Shared by the schemas below, so that the same argument is described in the same words in each
// command that takes it.
constexpr std::string_view k_track =
    "Instrument track id or name with a Breaker (breaker_kit_load puts one there).";
constexpr std::string_view k_pad =
    "Pad: its name in the kit (\"Kick\", \"Open Hat\"), a short form (kick, snare, hat, oh, ride, crash, "
    "tom), or a MIDI note number (36 kick, 38 snare, 42 closed hat, 46 open hat ...).";

json p(std::string_view type, std::string_view d) { return schema_prop(type, d); }

// Builds the properties object of a schema. It starts as an explicit object, since a default json
// is null and an empty list would then give null instead of {}. nlohmann json sorts its keys, so
// the order written in the calls does not survive.
json props(std::initializer_list<std::pair<std::string_view, json>> list) {
  json out = json::object();
  for (const auto& [name, schema] : list) out[std::string(name)] = schema;
  return out;
}

}  // namespace

// Builds the table of commands: each entry pairs a schema with the function that runs it. The list
// before the last flag names the required arguments. The last flag is true for breaker_kits,
// breaker_describe and breaker_audition and false for the rest.
CommandList command_list() {
  // The pack server's host name, from the configured base address.
  const std::string host = net::host_of(content::kits::packs_url());
  ::commands::CommandList out;
  // Nothing is required: with no arguments kits returns everything, using the pack list without
  // going online. The category "user" in the text is the special case handled there.
  out.push_back(
      {.spec = schema_object(
           "breaker_kits",
           "List drum kits for the Breaker sampler: installed kits (id, name, category "
           "acoustic/electronic/percussion/lofi/hybrid/user, tags, one-line about, licence and credit, mics, "
           "pads, size on disk, memory when loaded) and packs that can be downloaded (breaker_pack_install). "
           "Pick a kit by category and tags for the song (\"tight dry funk kit\" -> acoustic + dry/funk "
           "tags; \"808 trap\" -> electronic + 808). online: true refreshes the downloadable list from " +
               host + " (one small download); otherwise the last fetched list is shown.",
           props({{"query", p("string", "Words to match in names, tags and descriptions")},
                  {"category", p("string", "acoustic, electronic, percussion, lofi, hybrid, user")},
                  {"online", p("boolean", "Fetch the current pack index first")}}),
           {}, true),
       .handler = &call<&kits>});
  // Only kit is required, because a missing track is a meaningful choice here: it makes a new one.
  out.push_back(
      {.spec = schema_object(
           "breaker_kit_load",
           "Load a drum kit into the Breaker sampler on a track, one undo step. If the track has another "
           "instrument, Breaker replaces it (the MIDI stays: GM drum notes play the same drums). Without "
           "track, makes a new instrument track named after the kit. Samples load in the background (the "
           "call returns at once; wait: true blocks until they are in memory). Pad shaping and the mic mixer "
           "start from the kit's own settings unless keep_shaping. Returns the kit description.",
           props(
               {{"track", p("string", k_track)},
                {"kit", p("string", "Installed kit id or name (breaker_kits), or a kit folder path")},
                {"keep_shaping",
                 p("boolean",
                   "Keep the current per-pad and mic settings (by note and mic name) instead of the kit's")},
                {"wait", p("boolean", "Wait until the samples are loaded")}}),
           {"kit"}, false),
       .handler = &call<&kit_load>});
  out.push_back({.spec = schema_object(
                     "breaker_describe",
                     "Describe the Breaker on a track: the kit (name, category, licence and credit), load "
                     "state and memory, mics with their mixer settings, kit-wide settings, and every pad "
                     "with its note, velocity layers, round robins, choke group and whatever has been "
                     "shaped. With pad, that pad in full: every control's value and range, each layer's "
                     "velocity range and round robins, its sample files. Read this before shaping.",
                     props({{"track", p("string", k_track)}, {"pad", p("string", k_pad)}}), {"track"}, true),
                 .handler = &call<&describe_command>});
  // An array schema also has to state the type of its elements, which p() has no parameter for, so
  // this one is completed before it goes into the entry below.
  json pads = p("array", "Several pads at once, or [\"all\"]");
  pads["items"] = {{"type", "string"}};
  // Neither pad nor pads is required in the schema, since either can name the target. set is a
  // free object because its fields take a number or a string such as "+2", so one type per field
  // would not fit.
  out.push_back(
      {.spec = schema_object(
           "breaker_pad_set",
           "Shape one or more Breaker pads in one undo step. set holds any of: level_db, pan, tune_st, "
           "cents, start_ms, attack_ms, hold_ms, decay_ms (10000 = off, the sample's own tail), release_ms, "
           "gated (0 one-shot, 1 stops with the note), lowpass_hz (20000 = off), highpass_hz (20 = off), "
           "resonance, vel_sens, reverse, choke (-1 kit's, 0 none, 1-16 group), mute, solo, room (0-1 share "
           "of the room send); and the pad's processing chain (EQ -> compressor -> transient -> saturation): "
           "eq_low_hz/eq_low_db (shelf), eq_mid1_hz/_db/_q and eq_mid2_hz/_db/_q (bells), "
           "eq_high_hz/eq_high_db (shelf), comp_threshold_db, comp_ratio (1 = off), comp_attack_ms, "
           "comp_release_ms, comp_makeup_db, trans_attack_db, trans_sustain_db, drive (saturation amount), "
           "sat_type (soft, tape, tube, hard); hit (0 cycle the round robins, 1-8 always play that hit: "
           "programmed beats want one sample). Values apply on top of the kit's selected mix (breaker_mix); "
           "the chain is bypassed in Raw. A number sets the value; a string \"+2\" / \"-3\" moves it. Studio "
           "shorthand: punchier kick = trans_attack_db +3-5, eq_mid2_hz 3500 +2-3 dB (click), comp ratio 4 "
           "attack 15-25 ms, decay_ms 350-500; fatter kick = eq_low_db +3 at 60-80 Hz; less boxy = eq_mid1 "
           "-3 dB at 350-450 Hz; tighter snare = decay_ms 180-260 (+ start_ms 2-5 to soften the flam); "
           "deeper/fatter = tune_st -1 to -3; brighter/smaller = tune_st +1 to +3; darker = lowpass_hz "
           "4000-7000; less boom = highpass_hz 60-120; more room = room 1 on the pad (and fx_set room on the "
           "kit). reset: true removes your edits from the pads (back to the mix) first.",
           props({{"track", p("string", k_track)},
                  {"pad", p("string", k_pad)},
                  {"pads", pads},
                  {"set",
                   p("object",
                     "Field -> value, e.g. { \"tune_st\": -2, \"decay_ms\": 300, \"drive\": \"+0.1\" }")},
                  {"reset", p("boolean", "Back to the kit's settings before applying set")}}),
           {"track"}, false),
       .handler = &edit_command<PadEdit::pad>});
  out.push_back(
      {.spec = schema_object("breaker_mic_set",
                             "Set the Breaker's mic mixer for a multi-mic kit (applies to every pad), one "
                             "undo step: level_db, pan, mute per mic (close, overhead, room ...). \"More "
                             "room\" on an acoustic kit = room mic up 3-6 dB; \"drier/tighter\" = room mic "
                             "down or muted; \"wider\" = overheads up. breaker_describe lists the mics.",
                             props({{"track", p("string", k_track)},
                                    {"mic", p("string", "Mic name from the kit, or \"all\"")},
                                    {"level_db", p("number", "-60 to +12")},
                                    {"pan", p("number", "-1 to 1")},
                                    {"mute", p("boolean", "")}}),
                             {"track", "mic"}, false),
       .handler = &edit_command<PadEdit::mic>});
  // Completed separately for the same reason as pads. It holds two velocities, low then high:
  // [100,127] makes a layer that answers to the hardest hits.
  json vel = p("array", "add_layer: [low, high] velocity");
  vel["items"] = {{"type", "integer"}};
  // file is left out of the required list because remove: true works without it; edit_command
  // checks for it in the other case.
  out.push_back(
      {.spec = schema_object(
           "breaker_sample_assign",
           "Put an audio file (WAV, FLAC, AIFF, MP3 ...) on a Breaker pad, one undo step: mode replace "
           "(default: the pad becomes this one sample), layer (replace one velocity layer's sounds), rr (add "
           "it as another round robin), add_layer (a new velocity layer over vel, e.g. [100,127]). A note "
           "number with no pad in the kit adds a new pad there. remove: true takes the user samples off the "
           "pad again. breaker_kit_save keeps the result as a kit.",
           props({{"track", p("string", k_track)},
                  {"pad", p("string", k_pad)},
                  {"file", p("string", "Path to the audio file")},
                  {"mode", json{{"type", "string"}, {"enum", {"replace", "layer", "rr", "add_layer"}}}},
                  {"layer", p("integer", "Velocity layer, from 1 (softest); default the loudest")},
                  {"vel", vel},
                  {"mic", p("string", "Which mic channel it goes on (default the first)")},
                  {"name", p("string", "New pad name")},
                  {"remove", p("boolean", "Remove the user samples from this pad")}}),
           {"track", "pad"}, false),
       .handler = &edit_command<PadEdit::sample>});
  // category is optional and reaches save_user_kit as an empty optional when left out.
  out.push_back({.spec = schema_object(
                     "breaker_kit_save",
                     "Save the Breaker's current kit, with your samples, pad shaping and mic mixer, as a "
                     "user kit in Kits/user (shared kit format, samples as 24-bit FLAC), and switch the "
                     "track to it. Saving under an existing user kit name replaces it.",
                     props({{"track", p("string", k_track)},
                            {"name", p("string", "Kit name")},
                            {"category", p("string", "acoustic, electronic, percussion, lofi, hybrid")}}),
                     {"track", "name"}, false),
                 .handler = &call<&kit_save>,
                 .files = Files::outside});
  out.push_back(
      {.spec = schema_object("breaker_pack_install",
                             "Download a kit pack listed by breaker_kits (downloadable) from " + host +
                                 ", check its sha256, and unpack it into the kit library. Blocks until done "
                                 "unless wait: false (then breaker_kits shows progress).",
                             props({{"id", p("string", "Pack id")}, {"wait", p("boolean", "Default true")}}),
                             {"id"}, false),
       .handler = &call<&pack_install>,
       .files = Files::outside});
  out.push_back(
      {.spec = schema_object(
           "breaker_mix",
           "Pick how a Breaker kit is produced, one undo step. Kits ship with mixes (e.g. acoustic: Punchy, "
           "Vintage, Tight; electronic: Club, Warm, Clean): pad EQ, compression, transient shaping and "
           "saturation, mic balance and a kit bus (EQ, parallel compression, glue, clipper, room). mix: a "
           "mix by name (the first is the default). raw: true = the samples as recorded (no pad processing, "
           "no bus, no mix mic balance; only the kit's calibration level); raw: false goes back to the mix. "
           "Your own pad, mic and kit edits stay on top through any switch. bus: kit-wide values as you want "
           "to hear them with this mix (glue, parallel, bus_drive, bus_low_db, bus_mid_db, bus_presence_db, "
           "bus_air_db, room, room_size, room_decay_s, level_db); numbers or \"+x\"/\"-x\".",
           props(
               {{"track", p("string", k_track)},
                {"mix", p("string", "Mix name (breaker_describe lists them)")},
                {"raw", p("boolean", "Raw samples (true) or the mix (false)")},
                {"bus", p("object", "Kit bus values as heard, e.g. { \"glue\": 0.5, \"room\": \"+0.1\" }")}}),
           {"track"}, false),
       .handler = &call<&mix_command>});
  // Either kit or all chooses what is measured, so neither is required alone. By the rule in the
  // text, a kit measuring -24 LUFS with a true peak of -3 dBTP would need +6 dB to reach -18, but
  // the -1 ceiling leaves room for +2, so it ends at -22.
  out.push_back(
      {.spec = schema_object(
           "breaker_kit_calibrate",
           "Level-match installed kits by rendering the standard beat (4 bars at 96 bpm of kick, snare, hats "
           "and a crash per bar; the first four pads in an even pattern for kits without kick, snare or "
           "hats) through Breaker at its default settings. Writes the kit's level_db so Raw plays at "
           "target_lufs (default -18), capped so it never true-peaks over ceiling_dbtp (default -1; peaky "
           "acoustic kits then sit lower in Raw), then each mix's own output trim so every mix plays at "
           "target_lufs under the same cap. Returns before/after per state. write: false only measures.",
           props({{"kit", p("string", "Installed kit id or name, or a kit folder")},
                  {"all", p("boolean", "Every installed kit")},
                  {"target_lufs", p("number", "Default -18")},
                  {"ceiling_dbtp", p("number", "Default -1")},
                  {"write", p("boolean", "Default true")}}),
           {}, false),
       .handler = &call<&calibrate_command>});
  // The source is either clip or file, so the schema requires neither. start and end are read on
  // different clocks depending on which one is given, as their description says.
  out.push_back(
      {.spec = schema_object(
           "breaker_extract",
           "Make a playable Breaker kit out of a recording: a drum loop, a break, a drum stem or a whole "
           "song. The drum splitter takes the drums apart into kick, snare, toms, hats, cymbals and "
           "percussion, Breaker finds each one's cleanest hits (where it had the mix to itself and rang out "
           "before the next hit), groups hits that sound alike into pads (closed / open hat, crash / ride, "
           "each tom), and keeps up to 4 round robins and a soft layer per pad. hits: auto (default) makes a "
           "pad play its best hit only when the song repeats one sample (programmed beats: EDM, trap, "
           "hip-hop) and cycle its round robins when a drummer played it; one or cycle sets every pad "
           "(breaker_pad_set hit changes a pad later). The kit is saved in Kits/user and loaded into a "
           "Breaker (on track, or a new track named after the kit). Source: clip (an audio clip id) or file "
           "(a path), optionally only start..end seconds. Runs in the background (about 20-60 s for a song; "
           "the first use downloads the splitter, 17 MB); wait: false returns at once and "
           "breaker_extract_status shows progress and lands the kit when it is done. Only use recordings the "
           "user has the rights to sample.",
           props({{"clip", p("string", "Audio clip id")},
                  {"file", p("string", "Path to an audio file")},
                  {"start", p("number", "Seconds (timeline for a clip, file time for a file)")},
                  {"end", p("number", "Seconds")},
                  {"name", p("string", "Kit name (default: the source's name + \" Kit\")")},
                  {"track", p("string", "Instrument track to load the kit on (default: a new track)")},
                  {"hits", p("string",
                             "auto (default), one (every pad plays its best hit) or cycle (every pad cycles "
                             "its round robins)")},
                  {"wait", p("boolean", "Default true: block until the kit is made and loaded")}}),
           {}, false),
       .handler = &call<&extract>});
  // Not flagged like the other reporting commands: asking for the status can also load the
  // finished kit on its track, which changes the project.
  out.push_back(
      {.spec = schema_object("breaker_extract_status",
                             "Progress of the kit being made by breaker_extract (stage, progress 0-1), its "
                             "result when done (the pads made, how many hits each had, how clean they are); "
                             "loads the finished kit on its track if that has not happened yet.",
                             json::object(), {}, false),
       .handler = &call<&extract_status>});
  // Takes no arguments, which is written as an empty object so that the schema still has a
  // properties object.
  out.push_back({.spec = schema_object("breaker_extract_cancel",
                                       "Stop the kit being made by breaker_extract; nothing is written.",
                                       json::object(), {}, false),
                 .handler = &call<&extract_cancel>});
  out.push_back(
      {.spec = schema_object(
           "breaker_audition",
           "Play one Breaker pad through the preview output (nothing in the project changes), with its "
           "current shaping.",
           props({{"track", p("string", k_track)},
                  {"pad", p("string", k_pad)},
                  {"velocity", p("integer", "1-127, default 100")},
                  {"hit",
                   p("integer", "Hear this round robin (1 = the first) instead of the pad's own choice")}}),
           {"track", "pad"}, true),
       .handler = &call<&audition>});
  return out;
}

}  // namespace commands::breaker
