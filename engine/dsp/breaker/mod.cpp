/*
 * Merges a kit's manifest and one of its mixes into a `Base`, and ties device states to kit
 * folders on disk. Lookups that start from a state go through resolve_dir, which tries the stored
 * folder first and then the id. When no kit is installed, the new state carries only an id and a
 * download is requested; missing_kit later reports progress under that same id until resolve_dir
 * finds the folder. Nothing is remembered here between calls, so a kit that arrives is picked up
 * by the next call.
 */
#include "engine/dsp/breaker/mod.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/drums/drums.h"
#include "engine/dsp/processor.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::breaker {
namespace fs = std::filesystem;

namespace {

// Overwrites just the rows that `settings` names, so calling it repeatedly on the same values
// stacks layers, the last call winning. Unknown names are skipped, and values are held to the
// row's range: a `tune_st` of 30 becomes 24.
void apply_settings(PadValues& values, const kit::Settings& settings) {
  for (const auto& [name, v] : settings) {
    const auto row = state::field(name);
    if (!row) continue;
    values[*row] = std::clamp(v, PAD_PARAMS[*row].min, PAD_PARAMS[*row].max);
  }
}

void apply_mic(MicValues& values, const kit::Settings& settings) {
  for (const auto& [name, v] : settings)
    if (auto row = row_named(MIC_PARAMS, name)) values[*row] = v;
}

std::string trim_lower(std::string_view text) { return util::unicode_lower(util::unicode_trim(text)); }

std::string normal_name(std::string s) {
  s = util::unicode_lower(s);
  std::replace(s.begin(), s.end(), '-', ' ');
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

// Folds a note onto its near twin for kits that have only one of the two. The mapping goes one
// way: 35 leads to 36, but 36 does not lead to 35.
std::optional<uint8_t> gm_alternate(unsigned n) {
  switch (n) {
    case 35:
      return 36;
    case 40:
      return 38;
    case 43:
      return 41;
    case 44:
      return 42;
    case 47:
      return 45;
    case 50:
      return 48;
    case 53:
      return 51;
    case 57:
      return 49;
    case 59:
      return 51;
    default:
      return std::nullopt;
  }
}

// The path's last name, trailing separators and "." skipped; none when it ends in ".." or
// has no name (the root). ".." is not resolved: "/kits/a/.." names no kit, not "kits".
std::optional<std::string> ordinary_last(const std::string& path) {
  std::string last;
  // A trailing separator yields an empty last part, so "/kits/a/" and "/kits/a/." both give "a".
  for (const fs::path& part : fs::path(path).relative_path())
    if (!part.empty() && part != ".") last = part.string();
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

}  // namespace

// A note the kit does not define reads as all defaults, so callers need not check for it first.
PadValues Base::pad(uint8_t note) const {
  auto it = pads.find(note);
  return it == pads.end() ? pad_defaults() : it->second;
}

// The mix's bus value takes the place of the default, and the user's distance from the default is
// added to it. With `level_db` (default -3), a mix value of -6 and a device value of -1, the
// result is -1 + -6 + 3 = -4. A row the mix leaves alone returns the device value as it is.
double Base::param(const ParamMap& params, std::size_t row) const {
  const ParamSpec& spec = KIT_PARAMS()[row];
  const double v = param_or(params, spec.name, spec.default_value);
  if (!raw)
    if (auto it = bus.find(std::string(spec.name)); it != bus.end())
      return std::clamp(v + it->second - spec.default_value, spec.min, spec.max);
  return v;
}

// Solves param() for the device value: for the example there, -4 + 6 - 3 gives -1 again. The clamp
// limits what can be reached: with `glue` at 0.3 in the mix, a wanted 0 needs -0.3, is held at 0,
// and param() still gives 0.3.
double Base::user_for(std::size_t row, double wanted) const {
  const ParamSpec& spec = KIT_PARAMS()[row];
  if (!raw)
    if (auto it = bus.find(std::string(spec.name)); it != bus.end())
      return std::clamp(wanted - it->second + spec.default_value, spec.min, spec.max);
  return std::clamp(wanted, spec.min, spec.max);
}

// The result points into `manifest` and must not outlive it. A mix name that matches nothing falls
// back to the first mix, whereas a raw state or a kit without mixes gives null.
const kit::MixDef* selected_mix(const state::State& state, const kit::Manifest& manifest) {
  if (state.raw || manifest.mixes.empty()) return nullptr;
  if (state.mix)
    for (const kit::MixDef& m : manifest.mixes)
      if (util::ascii_equal_ci(m.name, *state.mix)) return &m;
  return &manifest.mixes.front();
}

// Builds from general to specific: row defaults, the kit's own pad and mic settings, then the
// selected mix. User overrides are not included; callers such as spec_for add them.
Base base(const state::State& state, const kit::Manifest& manifest) {
  Base b;
  b.raw = state.raw;
  for (const kit::PadDef& p : manifest.pads) {
    PadValues v = pad_defaults();
    apply_settings(v, p.settings);
    b.pads[p.note] = v;
  }
  for (const auto& [mic, settings] : manifest.mix) {
    // Starts from level 0, pan 0 and unmuted, the same as the defaults in MIC_PARAMS.
    MicValues v = b.mics.count(mic) ? b.mics[mic] : MicValues{0, 0, 0};
    apply_mic(v, settings);
    b.mics[mic] = v;
  }
  const kit::MixDef* mix = selected_mix(state, manifest);
  // Without a mix, `mix_name` and `bus` stay empty, so param() returns the device values
  // unchanged.
  if (mix == nullptr) return b;
  b.mix_name = mix->name;
  auto apply_to = [&](uint8_t note, const kit::Settings& s) {
    auto [it, fresh] = b.pads.try_emplace(note, pad_defaults());
    apply_settings(it->second, s);
  };
  // Three passes make the narrower key win whatever order the mix lists them in: "all" first, then
  // "group:...", then single pads. If "all" sets `level_db` to -6 and "snare" sets it to -2, the
  // snare ends at -2 and the others at -6.
  for (int pass = 1; pass <= 3; ++pass) {
    for (const auto& [raw_key, settings] : mix->pads) {
      const std::string key = trim_lower(raw_key);
      const bool all = key == "all", group = key.starts_with("group:");
      if (pass == 1 && all) {
        for (const kit::PadDef& p : manifest.pads) apply_to(p.note, settings);
      } else if (pass == 2 && group) {
        const std::string g = key.substr(6);
        for (const kit::PadDef& p : manifest.pads)
          if (util::ascii_equal_ci(p.group, g)) apply_to(p.note, settings);
      } else if (pass == 3 && !all && !group) {
        // Keys that name no pad of this kit are ignored.
        if (auto note = pad_note(manifest, key)) apply_to(*note, settings);
      }
    }
  }
  for (const auto& [mic, settings] : mix->mics) {
    MicValues v = b.mics.count(mic) ? b.mics[mic] : MicValues{0, 0, 0};
    apply_mic(v, settings);
    b.mics[mic] = v;
  }
  b.bus = mix->bus;
  return b;
}

std::optional<std::string> kit_id_of(const state::State& state) {
  if (state.kit_id) return state.kit_id;
  if (state.kit) return ordinary_last(*state.kit);
  return std::nullopt;
}

std::optional<fs::path> resolve_dir(const state::State& state) {
  std::error_code ec;
  // The error_code overload turns an unreadable path into "not here" instead of an exception, and
  // the search goes on by id. That is how a state whose kit folder has moved can still find its
  // kit.
  if (state.kit && fs::is_regular_file(fs::path(*state.kit) / "kit.json", ec)) return fs::path(*state.kit);
  const auto id = kit_id_of(state);
  if (!id) return std::nullopt;
  auto found = library::find_installed(library::kits_root(), *id);
  if (!found) return std::nullopt;
  return found->path;
}

std::optional<kit::LoadSpec> spec_for(const state::State& state, double sample_rate) {
  const auto dir = resolve_dir(state);
  if (!dir) return std::nullopt;
  auto m = kit::manifest(*dir);
  if (!m) return std::nullopt;
  const Base view = base(state, **m);
  kit::LoadSpec spec;
  spec.dir = *dir;
  spec.samples = state.samples;
  spec.sample_rate = sample_rate;
  for (const std::string& mic : (*m)->mics) {
    auto it = view.mics.find(mic);
    // The user's override goes over the kit and mix value before the mute row is read, so a user
    // can unmute a mic that the mix mutes.
    const MicValues v = state.mic_over(mic, it == view.mics.end() ? MicValues{0, 0, 0} : it->second);
    if (v[2] > 0.5) spec.muted_mics.push_back(mic);
  }
  return spec;
}

// Tries the strictest reading first: note number, full pad name, the general drum names, then a
// name fragment or group. Within a step the manifest's pad order decides.
std::optional<uint8_t> pad_note(const kit::Manifest& manifest, std::string_view text) {
  const std::string t = trim_lower(text);
  auto has = [&](unsigned n) {
    return std::any_of(manifest.pads.begin(), manifest.pads.end(),
                       [&](const kit::PadDef& p) { return p.note == n; });
  };
  std::string_view digits = t;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Leading zeros do not make a number longer ("036" and "0036" are 36).
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // At most three digits reach stoul, so it cannot overflow. Numbers from 256 to 999 fall through
  // to the name search.
  if (!digits.empty() && digits.size() <= 3 &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const unsigned n = static_cast<unsigned>(std::stoul(std::string(digits)));
    if (n <= 255) {
      if (has(n)) return static_cast<uint8_t>(n);
      if (auto alt = gm_alternate(n); alt && has(*alt)) return *alt;
      // A plain note number that the kit lacks ends here, so "38" is never matched against digits
      // inside a pad's name.
      return std::nullopt;
    }
  }
  // Full names are compared before fragments so that "snare" finds "Snare" even when "Snare Rim"
  // is listed earlier. Dashes and underscores count as blanks, making "open-hat" equal to "Open
  // Hat".
  const std::string key = normal_name(t);
  for (const kit::PadDef& p : manifest.pads)
    if (normal_name(p.name) == key) return p.note;
  if (auto row = drums::pad_named(t); row && has(drums::PADS[*row].note)) return drums::PADS[*row].note;
  for (const kit::PadDef& p : manifest.pads)
    if (normal_name(p.name).find(key) != std::string::npos || p.group == key) return p.note;
  return std::nullopt;
}

std::optional<kit::Manifest> effective_kit(std::optional<std::string_view> state_text) {
  const state::State s = state::State::parse(state_text);
  const auto dir = resolve_dir(s);
  if (!dir) return std::nullopt;
  auto m = kit::Manifest::read(*dir);
  if (!m) return std::nullopt;
  return kit::effective(*m, s.samples);
}

// An empty list can mean either that no kit was found or that the kit has no pads.
std::vector<std::pair<uint8_t, std::string>> pads_of(std::optional<std::string_view> state_text) {
  const std::optional<kit::Manifest> kit = effective_kit(state_text);
  if (!kit) return {};
  std::vector<std::pair<uint8_t, std::string>> out;
  for (const kit::PadDef& p : kit->pads) out.emplace_back(p.note, p.name);
  return out;
}

namespace {

std::string state_text_for(const library::KitInfo& k) {
  state::State s;
  // A path with invalid UTF-8 is altered by this and may no longer lead to the folder; the id
  // stored beside it lets resolve_dir find the kit anyway.
  s.kit = library::valid_text(k.path.string());
  s.kit_id = k.id;
  return *s.encode();
}

}  // namespace

// Prefers the first acoustic kit that is not a user kit, then any other such kit, then a user kit.
// With none installed it requests the starter kit and names it by id alone.
std::string default_state() {
  const auto kits = library::installed(library::kits_root());
  const library::KitInfo* pick = nullptr;
  for (const auto& k : kits)
    if (!pick && k.category == "acoustic" && !k.user) pick = &k;
  for (const auto& k : kits)
    if (!pick && !k.user) pick = &k;
  if (!pick && !kits.empty()) pick = &kits.front();
  if (pick) return state_text_for(*pick);
  library::ensure_download("boom-room");
  state::State s;
  s.kit_id = "boom-room";
  return *s.encode();
}

// A found kit is stored under its own id, which may differ from the loose text asked for.
std::string state_for_kit(const std::string& id) {
  if (auto k = library::find_installed(library::kits_root(), id)) return state_text_for(*k);
  library::ensure_download(id);
  state::State s;
  s.kit_id = id;
  return *s.encode();
}

bool has_installed_kits() { return !library::installed(library::kits_root()).empty(); }

// A `to` beyond the table is cut to its end, and an empty range gives an empty list.
std::vector<std::pair<std::string, double>> kit_level_param(const Base& view, const ParamMap& params,
                                                            std::size_t from, std::size_t to) {
  std::vector<std::pair<std::string, double>> out;
  for (std::size_t i = from; i < to && i < kKitRows; ++i)
    out.emplace_back(std::string(KIT_PARAMS()[i].name), std::round(view.param(params, i) * 100.0) / 100.0);
  return out;
}

std::optional<MissingKit> missing_kit(const state::State& state) {
  // The disk is asked before the install table, so a kit that is present is not reported missing
  // because of an old failed install.
  if (resolve_dir(state)) return std::nullopt;
  const auto id = kit_id_of(state);
  if (!id) return std::nullopt;
  MissingKit m;
  m.id = *id;
  m.starter = *id == "boom-room";
  const auto st = library::status_of(*id);
  // No install has been recorded under this id, so a readable name is made from the id itself:
  // "boom-room" shows as "Boom Room".
  if (!st) {
    m.stage = "waiting";
    m.name = library::name_from_id(*id);
  } else if (st->missing) {
    m.stage = "unavailable";
    m.name = st->name;
    m.error = st->error;
  } else {
    // The stage is passed on as the installer reports it, including "failed" with its error text.
    m.stage = st->stage;
    m.name = st->name;
    m.error = st->error;
    m.bytes = st->bytes;
    m.total = st->total;
  }
  return m;
}

}  // namespace dsp::breaker
