/*
 * Turns a parsed SFZ instrument into a kit manifest and a report of what was used, ignored or
 * skipped. The controller defaults come first, because each region is tested against them;
 * read_region then reduces a region to a UsedRegion or counts why it was dropped. The kept regions
 * are grouped into keyswitch plans, and the plans become articulations. The last steps depend on
 * their order: the key range is read from the articulations, the fret count from that range, and
 * the playing values from the articulations and the profile. One ImportReport is passed through
 * nearly every step and collects the findings.
 */
#include "engine/content/sfz/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "engine/content/sfz/wav_info.h"
#include "engine/content/sfz/zones.h"
#include "engine/dsp/breaker/library/names.h"
#include "engine/dsp/sampled/text.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace dsp::sampled::sfz {
namespace format = dsp::sampled::format;
using dsp::sampled::lossy_utf8;
using dsp::sampled::note_name;
using dsp::sampled::path_text;
using dsp::sampled::valid_utf8;

namespace fs = std::filesystem;

namespace {

// Names stand in the form normalise_name gives, hence "loccN". The set only decides whether
// read_region counts an opcode as used or ignored and does not steer the conversion, so an opcode
// newly read elsewhere has to be added here too.
const std::set<std::string>& honoured() {
  static const std::set<std::string> k_names = {"sample",
                                                "lokey",
                                                "hikey",
                                                "key",
                                                "pitch_keycenter",
                                                "lovel",
                                                "hivel",
                                                "seq_length",
                                                "seq_position",
                                                "lorand",
                                                "hirand",
                                                "trigger",
                                                "sw_last",
                                                "sw_lokey",
                                                "sw_hikey",
                                                "sw_label",
                                                "sw_default",
                                                "group_label",
                                                "master_label",
                                                "global_label",
                                                "region_label",
                                                "tune",
                                                "transpose",
                                                "pitch_keytrack",
                                                "volume",
                                                "amplitude",
                                                "global_volume",
                                                "master_volume",
                                                "group_volume",
                                                "global_amplitude",
                                                "master_amplitude",
                                                "group_amplitude",
                                                "loop_mode",
                                                "loop_start",
                                                "loop_end",
                                                "ampeg_release",
                                                "offset",
                                                "end",
                                                "loccN",
                                                "hiccN"};
  return k_names;
}

// Folds numbered opcodes into one report entry: "locc64" is cut after "locc" and becomes "loccN".
// A name without trailing digits, or made of digits alone, comes back unchanged.
std::string normalise_name(const std::string& name) {
  std::size_t cut = name.size();
  while (cut > 0 && name[cut - 1] >= '0' && name[cut - 1] <= '9') --cut;
  if (cut == name.size() || cut == 0) return name;
  return name.substr(0, cut) + "N";
}

std::string_view trimmed(const std::string& s) { return util::trim_ascii(s); }

// Gives nothing for an absent opcode and for an unreadable one alike, so a caller's value_or
// default covers both cases.
std::optional<double> number(const Opcodes& ops, const char* name) {
  auto it = ops.find(name);
  if (it == ops.end()) return std::nullopt;
  std::string_view s = trimmed(it->second);
  // std::from_chars takes a minus sign but refuses a plus, so "+3" needs its sign removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed: "12dB" parses as 12 but stops at the "d" and is rejected.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  // Decimal notation only: "inf" and "nan" are no numbers.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Points into ops, so the result is valid only while that entry lives. An opcode that is present
// but empty gives a non-null pointer, unlike an absent one.
const std::string* value(const Opcodes& ops, const char* name) {
  auto it = ops.find(name);
  return it == ops.end() ? nullptr : &it->second;
}

// "set_cc64", "locc7": the controller number after the prefix, when whole and at most 127.
std::optional<int> cc_number(const std::string& name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(prefix.size());
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  // Leading zeros do not make another controller: "set_cc007" is controller 7.
  while (rest.size() > 1 && rest.front() == '0') rest.remove_prefix(1);
  // Checked before std::stoi, which throws on numbers too large for an int. At most 999 gets
  // through, and the limit of 127 below then rejects 128 and up.
  if (rest.size() > 3) return std::nullopt;
  const int n = std::stoi(std::string(rest));
  return n <= 127 ? std::optional(n) : std::nullopt;
}

// Whole numbers held to the range of the field that stores them; frame counts stop one below
// the largest, so an inclusive end plus one still fits.
std::uint64_t whole(double x) {
  // 2^64 - 2048 is the largest double below 2^64, and converting anything larger to uint64 would
  // be undefined. Fractions are cut: 441.9 gives 441, and negative values give 0.
  return x <= 0 ? 0 : x >= 0x1p64 - 2048 ? UINT64_MAX - 1 : std::uint64_t(std::trunc(x));
}
// Clamped before the cast, since converting a double outside the int32 range is undefined.
std::int32_t whole_i32(double x) { return std::int32_t(std::clamp(std::trunc(x), -0x1p31, 0x1p31 - 1)); }

// Called only with the two companion triggers, so whatever is not release reads as legato. The
// text serves as id suffix, name suffix and articulation kind.
std::string trigger_name(Trigger t) { return t == Trigger::release ? "release" : "legato"; }

// An articulation before its zones are built. The keyswitch is empty only in the single default
// plan, used when no region has a sw_last.
struct ArtPlan {
  std::string id, name;
  std::optional<std::uint8_t> keyswitch;
};

// With keyswitches 24 and 25, a region with sw_last 25 belongs to the second plan only, while a
// region without sw_last belongs to both and is built into each.
bool in_plan(const UsedRegion& r, const ArtPlan& p) {
  return !r.sw_last || (p.keyswitch && *r.sw_last == *p.keyswitch);
}

// Layers and round robins are the largest count found in one zone and in one layer, not totals:
// zones with 2 and 4 layers report 4.
ArtReport art_report(const format::Articulation& a) {
  ArtReport r;
  r.id = a.id;
  r.name = a.name;
  r.kind = a.kind;
  r.keyswitch = a.keyswitch;
  r.for_ = a.for_;
  r.zones = a.zones.size();
  for (const auto& z : a.zones) {
    r.layers = std::max<std::uint64_t>(r.layers, z.layers.size());
    for (const auto& l : z.layers) r.round_robins = std::max<std::uint64_t>(r.round_robins, l.rr.size());
  }
  return r;
}

// Control section: the controllers' defaults (set_ccN); every other control opcode but the
// honoured ones is listed as ignored.
std::array<double, 128> control_defaults(const Sfz& sfz, ImportReport& report) {
  // Starts at zero, so a controller without a set_ccN line counts as resting at 0.
  std::array<double, 128> cc_default{};
  for (const auto& [op, val] : sfz.control) {
    if (auto n = cc_number(op, "set_cc")) {
      // number looks a name up in an Opcodes map, so the pair is wrapped in a map of one. An
      // unreadable value sets the default to 0.
      Opcodes one{{op, val}};
      cc_default[std::size_t(*n)] = number(one, op.c_str()).value_or(0);
    }
    // Names are compared in their folded form, so a family of numbered opcodes is listed once, at
    // its first appearance.
    const std::string norm = normalise_name(op);
    if (norm != "set_ccN" && norm != "note_offset" && norm != "default_path" && norm != "octave_offset" &&
        std::find(report.ignored_control.begin(), report.ignored_control.end(), norm) ==
            report.ignored_control.end())
      report.ignored_control.push_back(norm);
  }
  return cc_default;
}

// Whether the region's locc/hicc ranges hold every controller at its default.
bool controllers_at_default(const Opcodes& ops, const std::array<double, 128>& cc_default) {
  bool cc_ok = true;
  for (const auto& [op, val] : ops) {
    // Both bounds are inclusive. With controller 64 at its default 0, locc64=0 and hicc64=63 pass,
    // while locc64=64 fails because 64 > 0. An unreadable bound falls back to 0 or 127.
    if (auto n = cc_number(op, "locc")) {
      if (number(ops, op.c_str()).value_or(0) > cc_default[std::size_t(*n)]) cc_ok = false;
    } else if (auto m = cc_number(op, "hicc")) {
      if (number(ops, op.c_str()).value_or(127) < cc_default[std::size_t(*m)]) cc_ok = false;
    }
  }
  return cc_ok;
}

// A note opcode's value as a MIDI note (before the region's note offset).
std::optional<std::int64_t> note_opcode(const Opcodes& ops, const char* op) {
  // The note is widened but not limited to 0..127: callers add the note offset first, and only the
  // shifted result shows whether a key has left the keyboard.
  const std::string* v = value(ops, op);
  if (v == nullptr) return std::nullopt;
  auto n = note(*v);
  if (!n) return std::nullopt;
  return std::int64_t(*n);
}

// A region's keys and the note its sample sounds at, the note offset applied.
struct RegionKeys {
  // These may lie outside 0..127 after the offset; read_region drops or trims such ranges before
  // narrowing them to bytes.
  std::int64_t lokey, hikey;
  double root;
};

RegionKeys region_keys(const Opcodes& ops, int shift, const WavInfo& wav) {
  const auto lo_note = note_opcode(ops, "lokey");
  const auto hi_note = note_opcode(ops, "hikey");
  // The offset moves only bounds that are written. With a shift of 12, lokey=36 becomes 48, while
  // a missing hikey stays at 127.
  std::int64_t lokey = lo_note ? *lo_note + shift : 0;
  std::int64_t hikey = hi_note ? *hi_note + shift : 127;
  double root = 60.0 + shift;
  if (const std::string* kc = value(ops, "pitch_keycenter")) {
    if (util::ascii_lower(trimmed(*kc)) == "sample") {
      // The root stored in the sample file describes the recording and not a note written in the
      // SFZ, so the note offset is not added.
      root = wav.root ? *wav.root : 60;
    } else {
      auto n = note(*kc);
      root = n ? double(std::int64_t(*n) + shift) : 60;
    }
  }
  // A readable key replaces both bounds but yields to pitch_keycenter for the root: key=36 alone
  // gives 36 for all three, and together with pitch_keycenter=60 the root stays 60. An unreadable
  // key changes nothing.
  if (value(ops, "key")) {
    if (auto n = note_opcode(ops, "key")) {
      lokey = hikey = *n + shift;
      if (!value(ops, "pitch_keycenter")) root = double(*n + shift);
    }
  }
  return {lokey, hikey, root};
}

// The region's gain in dB: its volumes summed, its amplitudes (percent) added in dB.
double region_gain_db(const Opcodes& ops) {
  double gain = 0;
  for (const char* op : {"volume", "global_volume", "master_volume", "group_volume"})
    gain += number(ops, op).value_or(0);
  // amplitude=50 adds 20 * log10(0.5), about -6 dB. The floor of 0.0001 stops at -80 dB, so zero
  // or negative percentages cannot feed the logarithm a value that gives minus infinity or NaN.
  for (const char* op : {"amplitude", "global_amplitude", "master_amplitude", "group_amplitude"})
    if (auto a = number(ops, op)) gain += 20 * std::log10(std::max(*a / 100, 0.0001));
  return gain;
}

// The region's loop mode and loop (its own points, else the sample file's).
void region_loop(const Opcodes& ops, const WavInfo& wav, UsedRegion& u, ImportReport& report) {
  // Without a loop_mode of its own a region loops when its file does.
  bool want_loop = wav.loop_frames.has_value();
  // A written loop_mode overrides the file: any value but the two loop modes turns looping off,
  // even when the file has loop points.
  if (const std::string* mode = value(ops, "loop_mode")) {
    const std::string low = util::ascii_lower(trimmed(*mode));
    want_loop = low == "loop_continuous" || low == "loop_sustain";
    u.one_shot = low == "one_shot";
  }
  if (!want_loop) return;
  const auto s = number(ops, "loop_start");
  const auto e = number(ops, "loop_end");
  // SFZ's loop_end names the last frame of the loop, while the stored end is one past it:
  // loop_start=1000 with loop_end=4999 becomes {1000, 5000}.
  if (s && e && *s < *e) {
    u.loop = std::array<std::uint64_t, 2>{whole(*s), whole(*e) + 1};
  } else if (wav.loop_frames) {
    // A point the region does not give is taken from the file. The file's end is used as it is;
    // only a written loop_end gets the plus one.
    const std::uint64_t start = s ? whole(*s) : (*wav.loop_frames)[0];
    const std::uint64_t end = e ? whole(*e) + 1 : (*wav.loop_frames)[1];
    if (start < end) u.loop = std::array<std::uint64_t, 2>{start, end};
  }
  if (!u.loop) report.ignored["loop_mode without loop points"] += 1;
}

// The region's trigger: release and legato regions play beside the attack ones.
void region_trigger(const Opcodes& ops, UsedRegion& u, ImportReport& report) {
  // A missing trigger, "first" and unknown words leave u.trigger as it was initialised.
  const std::string* t = value(ops, "trigger");
  if (t == nullptr) return;
  const std::string low = util::ascii_lower(trimmed(*t));
  if (low == "release" || low == "release_key") {
    u.trigger = Trigger::release;
  } else if (low == "legato") {
    u.trigger = Trigger::legato;
  } else if (low == "first") {
    report.ignored["trigger=first (played as attack)"] += 1;
  }
}

// What reading the regions gathers beside them: the sample files read once each, the files
// not found, the default keyswitch.
struct RegionScan {
  // A set, so a file that many regions ask for is listed once. The wavs map is keyed by resolved
  // path, so different spellings that resolve to the same path share one entry.
  std::set<std::string> missing;
  std::map<fs::path, WavInfo> wavs;
  std::optional<int> default_switch;
};

// One region as played, or nothing when it is skipped (the reason counted in the report).
std::optional<UsedRegion> read_region(const Region& region, const Sfz& sfz,
                                      const std::array<double, 128>& cc_default, RegionScan& scan,
                                      ImportReport& report) {
  // The checks run in order and the first that fails gives the only skip reason, so a region is
  // counted under skipped at most once.
  const Opcodes& ops = region.opcodes;
  const std::string* sample = value(ops, "sample");
  if (sample == nullptr) {
    report.skipped["no sample"] += 1;
    return std::nullopt;
  }
  // Counted after the sample check and before the other ones: opcodes of a region without a sample
  // appear in neither tally, while those of a region skipped further down still do.
  for (const auto& [op, val] : ops) {
    const std::string norm = normalise_name(op);
    (honoured().count(norm) ? report.used : report.ignored)[norm] += 1;
  }
  // Such names refer to no file, so they are sorted out before path lookup, where they would be
  // reported as missing.
  if (trimmed(*sample).starts_with("*")) {
    report.skipped["built-in generator sample (*sine, *noise ...)"] += 1;
    return std::nullopt;
  }
  // Of regions that alternate by controller position, only those matching the defaults are kept:
  // with controller 64 at 0, a region with locc64=64 is dropped.
  if (!controllers_at_default(ops, cc_default)) {
    report.skipped["needs a controller away from its default (locc/hicc)"] += 1;
    return std::nullopt;
  }
  std::string file = *sample;
  for (char& c : file)
    if (c == '\\') c = '/';
  // Joined as plain text without adding a separator, so default_path must bring its own slash. It
  // can also end in the start of a file name, as "Samples/kick_" does.
  file = region.default_path + file;
  const auto resolved = resolve_path(sfz.dir, file);
  if (!resolved) {
    scan.missing.insert(file);
    report.skipped["sample file not found"] += 1;
    return std::nullopt;
  }
  auto wav_it = scan.wavs.find(*resolved);
  if (wav_it == scan.wavs.end()) wav_it = scan.wavs.emplace(*resolved, wav_info(*resolved)).first;
  const WavInfo& wav = wav_it->second;
  const int shift = region.note_offset;
  auto [lokey, hikey, root] = region_keys(ops, shift, wav);
  // Tested on the shifted keys before trimming: 128..130 is dropped, while 120..130 survives and
  // is trimmed to 120..127. After this the casts to bytes cannot overflow.
  if (lokey > 127 || hikey < 0 || hikey < lokey) {
    report.skipped["empty key range"] += 1;
    return std::nullopt;
  }
  lokey = std::max<std::int64_t>(lokey, 0);
  hikey = std::min<std::int64_t>(hikey, 127);
  // Velocities are held to 1..127, since a MIDI note-on with velocity 0 means note-off; lovel=0
  // therefore becomes 1.
  const double lovel = std::trunc(std::clamp(number(ops, "lovel").value_or(1), 1.0, 127.0));
  const double hivel = std::trunc(std::clamp(number(ops, "hivel").value_or(127), 1.0, 127.0));
  if (hivel < lovel) {
    report.skipped["empty velocity range"] += 1;
    return std::nullopt;
  }
  UsedRegion u;
  u.path = *resolved;
  u.lokey = std::uint8_t(lokey);
  u.hikey = std::uint8_t(hikey);
  u.lovel = std::uint8_t(lovel);
  u.hivel = std::uint8_t(hivel);
  u.root = root;
  region_trigger(ops, u, report);
  u.seq = whole_i32(number(ops, "seq_position").value_or(1));
  // Kept in whole thousandths: lorand=0.25 becomes 250. Rounding comes before the cut in
  // whole_i32, so a product that lands just below a whole number does not lose one.
  u.rand = whole_i32(std::round(number(ops, "lorand").value_or(0) * 1000));
  u.gain_db = float(region_gain_db(ops));
  region_loop(ops, wav, u, report);
  // The first label that is not blank wins, with sw_label ahead of the header labels.
  // keyswitch_plans uses it to name the articulation.
  for (const char* op : {"sw_label", "group_label", "master_label", "region_label"}) {
    if (const std::string* l = value(ops, op); l != nullptr && !trimmed(*l).empty()) {
      u.label = std::string(trimmed(*l));
      break;
    }
  }
  // The last region read with a usable sw_default decides, as each one overwrites the value before
  // it.
  if (auto d = note_opcode(ops, "sw_default"))
    scan.default_switch = int(std::clamp<std::int64_t>(*d + shift, 0, 127));
  // Both opcodes end up in cents: transpose=-1 with tune=50 gives -50.
  u.cents = number(ops, "transpose").value_or(0) * 100 + number(ops, "tune").value_or(0);
  u.keytrack = number(ops, "pitch_keytrack").value_or(100);
  if (auto s = note_opcode(ops, "sw_last"))
    u.sw_last = std::uint8_t(std::clamp<std::int64_t>(*s + shift, 0, 127));
  if (auto o = number(ops, "offset"); o && *o > 0) u.offset = whole(*o);
  // SFZ's end is the last frame played, so one is added to store the frame after it: end=999
  // becomes 1000.
  if (auto e = number(ops, "end"); e && *e > 0) u.end = whole(*e) + 1;
  if (auto r = number(ops, "ampeg_release")) u.release = float(*r);
  return u;
}

// Keyswitch articulations: one plan per keyswitch (the default one first), named by its
// regions' label, else a single default plan.
std::vector<ArtPlan> keyswitch_plans(const std::vector<UsedRegion>& used, std::optional<int> default_switch,
                                     ImportReport& report) {
  std::vector<int> keys;
  for (const UsedRegion& u : used)
    if (u.sw_last) keys.push_back(*u.sw_last);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // A default that no region uses as sw_last is ignored. Otherwise it moves to the front and the
  // rest stay ascending: 24, 25, 26 with default 25 becomes 25, 24, 26.
  if (default_switch) {
    if (auto it = std::find(keys.begin(), keys.end(), *default_switch); it != keys.end()) {
      keys.erase(it);
      keys.insert(keys.begin(), *default_switch);
    }
  }
  std::vector<ArtPlan> plans;
  for (int k : keys) {
    ArtPlan p;
    p.keyswitch = std::uint8_t(k);
    for (const UsedRegion& u : used)
      if (u.sw_last && *u.sw_last == k && !u.label.empty()) {
        p.name = u.label;
        break;
      }
    if (p.name.empty()) p.name = "Keyswitch " + note_name(k);
    std::string id = dsp::breaker::library::slugify(p.name);
    // A label can leave nothing usable for an id, so the note number stands in.
    if (id.empty()) id = "ks-" + std::to_string(k);
    // Ids must differ, because companions find their main articulation by id. If keys 24 and 25
    // both yield "sustain", the second becomes "sustain-25". Each round lengthens the id, so the
    // loop ends.
    while (std::any_of(plans.begin(), plans.end(), [&](const ArtPlan& q) { return q.id == id; })) {
      id += '-';
      id += std::to_string(k);
    }
    p.id = id;
    plans.push_back(std::move(p));
  }
  if (!keys.empty()) {
    // The keyswitch notes by name, lowest first (the default one may lead the plans).
    std::vector<int> ascending = keys;
    std::sort(ascending.begin(), ascending.end());
    std::string names;
    for (int k : ascending) names += (names.empty() ? "" : ", ") + note_name(k);
    report.notes.push_back(std::to_string(keys.size()) + " keyswitches (" + names +
                           "); regions without sw_last play in every articulation");
  } else {
    // Without keyswitches no region has a sw_last, so in_plan accepts all of them for this one
    // plan.
    plans.push_back({"default", "Default", std::nullopt});
  }
  return plans;
}

// Articulations: each plan's attack regions as its main articulation, its release and legato
// regions as companions of it; those left without zones are dropped.
std::vector<format::Articulation> build_articulations(const std::vector<UsedRegion>& used,
                                                      const std::vector<ArtPlan>& plans,
                                                      ImportReport& report) {
  // Shared by all build_zones calls, so a region that plays in several plans can add to the same
  // count once per plan.
  Tally tally;
  std::vector<format::Articulation> mains, companions;
  for (const ArtPlan& p : plans) {
    std::vector<std::size_t> mine;
    std::size_t shots = 0;
    for (std::size_t i = 0; i < used.size(); ++i)
      if (used[i].trigger == Trigger::attack && in_plan(used[i], p)) {
        mine.push_back(i);
        shots += used[i].one_shot ? 1 : 0;
      }
    format::Articulation a;
    a.id = p.id;
    a.name = p.name;
    // One-shot only when more than half of the attack regions are: 2 of 3 gives 3 < 4, so
    // "oneshot" with 1 differing. A tie such as 2 of 4 gives 4 < 4, which is false, so "sustain"
    // with 2 differing.
    a.kind = mine.size() < 2 * shots ? "oneshot" : "sustain";
    const std::size_t differ = a.kind == "oneshot" ? mine.size() - shots : shots;
    if (differ > 0)
      tally[p.id + ": regions whose loop_mode differs from the articulation (" + a.kind + ")"] += differ;
    a.keyswitch = p.keyswitch;
    a.zones = build_zones(used, mine, tally);
    mains.push_back(std::move(a));
    for (Trigger t : {Trigger::release, Trigger::legato}) {
      std::vector<std::size_t> these;
      for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i].trigger == t && in_plan(used[i], p)) these.push_back(i);
      if (these.empty()) continue;
      format::Articulation c;
      c.id = p.id + "-" + trigger_name(t);
      c.name = p.name + " " + trigger_name(t);
      c.kind = trigger_name(t);
      c.for_ = p.id;
      c.zones = build_zones(used, these, tally);
      companions.push_back(std::move(c));
    }
  }
  // This count gets a sentence of its own and is then erased, or the loop below would list it
  // again under its bare key.
  if (auto it = tally.find("stacked"); it != tally.end()) {
    report.notes.push_back(
        std::to_string(it->second) +
        " key/velocity cells had regions that sound together in the SFZ (unison or layered); they "
        "became round robins (one plays per note)");
    tally.erase(it);
  }
  for (const auto& [text, count] : tally) report.notes.push_back(std::to_string(count) + " " + text);

  // Empty mains go first, so that the companions are tested against the survivors: release samples
  // whose attack articulation has no zones are dropped with it. The remaining companions follow
  // after the mains.
  std::erase_if(mains, [](const format::Articulation& a) { return a.zones.empty(); });
  for (format::Articulation& c : companions)
    if (!c.zones.empty() && std::any_of(mains.begin(), mains.end(),
                                        [&](const format::Articulation& a) { return a.id == *c.for_; }))
      mains.push_back(std::move(c));
  return mains;
}

// Range over the playable zones (all keys when there are none).
std::array<std::uint8_t, 2> playable_range(const format::Manifest& m) {
  // Both start outside the MIDI range, so hi still being -1 means no zone was seen. Release and
  // legato companions are left out, and a zone without keys counts as its root alone.
  int lo = 128, hi = -1;
  for (const auto& a : m.articulations) {
    if (a.kind != "sustain" && a.kind != "oneshot") continue;
    for (const auto& z : a.zones) {
      lo = std::min<int>(lo, z.keys ? (*z.keys)[0] : z.root);
      hi = std::max<int>(hi, z.keys ? (*z.keys)[1] : z.root);
    }
  }
  if (hi < 0) lo = 0, hi = 127;
  return {std::uint8_t(lo), std::uint8_t(std::max(lo, hi))};
}

// Lowest sample pitch of the attack regions (60 without any).
long lowest_sample_pitch(const std::vector<UsedRegion>& used) {
  std::optional<long> lowest;
  for (const UsedRegion& u : used)
    if (u.trigger == Trigger::attack) {
      // Tuning is taken back out to find the sample's own pitch: root 40 with transpose=12 gives
      // 28, because the region already raises its sample by an octave.
      const long p = std::lround(u.root - u.cents / 100);
      lowest = lowest ? std::min(*lowest, p) : p;
    }
  return lowest.value_or(60);
}

// Family and profile, from the words of the name, the file and its folder; a fretted
// instrument gets the standard tuning its lowest sample `lowest` reaches, else plays as generic.
void family_and_profile(format::Manifest& m, const fs::path& path, const Sfz& sfz, const std::string& name,
                        long lowest, ImportReport& report) {
  const long L = lowest;
  std::string stem = path.stem().string();
  const std::string words =
      util::unicode_lower(name + " " + lossy_utf8(stem) + " " + lossy_utf8(sfz.dir.filename().string()));
  auto has = [&](const char* w) { return words.find(w) != std::string::npos; };
  // The order of the tests decides: "bass guitar" is caught here before the guitar test. The
  // excluded bass words fall through to the later tests and end as generic if none matches.
  if (has("bass") && !has("bassoon") && !has("contrabass") && !has("double bass") && !has("doublebass")) {
    m.family = "bass", m.profile = "fretted";
  } else if (has("guitar")) {
    m.family = "guitar", m.profile = "fretted";
  } else if (has("piano") || has("rhodes") || has("epiano") || has("keys")) {
    m.family = "piano", m.profile = "keys";
  } else if (has("organ")) {
    m.family = "organ", m.profile = "organ";
  } else {
    m.family = "", m.profile = "generic";
  }
  if (m.profile != "fretted") return;
  const bool bass = m.family == "bass";
  std::vector<format::StringDef> strings;
  // Each limit is the open note of the lowest string: a bass reaching down to 28 gets four
  // strings, 23 to 27 gets five, and anything lower gets none. Guitars work the same way with 40
  // and 35.
  if (bass && L >= 28) {
    strings = {{"E", 28}, {"A", 33}, {"D", 38}, {"G", 43}};
  } else if (bass && L >= 23) {
    strings = {{"B", 23}, {"E", 28}, {"A", 33}, {"D", 38}, {"G", 43}};
  } else if (!bass && L >= 40) {
    strings = {{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}};
  } else if (!bass && L >= 35) {
    strings = {{"B", 35}, {"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}};
  }
  if (strings.empty()) {
    // Only the profile changes and the family stays, so playing_values no longer treats the
    // instrument as fretted.
    m.profile = "generic";
    report.notes.push_back(m.family + " goes below a standard tuning (lowest sample " +
                           note_name(int(std::clamp<long>(L, 0, 127))) +
                           "): plays as generic, not on strings");
  } else {
    // Frets needed to reach the top key from the highest open string, held to 21..24 for guitar
    // and 20..24 for bass. A guitar up to 88 needs 88 - 64 = 24; one up to 67 needs 3 and gets 21.
    // m.range must be set by now.
    const int d = std::max(0, int(m.range[1]) - int(strings.back().open));
    format::Fretted f;
    f.frets = std::uint8_t(std::max(bass ? 20 : 21, std::min(d, 24)));
    f.strings = std::move(strings);
    m.fretted = std::move(f);
  }
}

// Playing values: the median release, the release noise with release samples, no legato on strings.
void playing_values(format::Manifest& m, const std::vector<UsedRegion>& used) {
  std::vector<float> releases;
  for (const UsedRegion& u : used)
    if (u.trigger == Trigger::attack && u.release) releases.push_back(*u.release);
  if (!releases.empty()) {
    std::sort(releases.begin(), releases.end());
    // Seconds become milliseconds within 5..2000. With an even count the upper of the two middle
    // values is taken: 0.1, 0.3, 0.5, 0.9 gives 500.
    m.play["release_ms"] = std::round(std::clamp(double(releases[releases.size() / 2]) * 1000, 5.0, 2000.0));
  }
  if (std::any_of(m.articulations.begin(), m.articulations.end(),
                  [](const format::Articulation& a) { return a.kind == "release"; }))
    m.play["release_noise"] = 1;
  if (m.profile == "fretted") m.play["legato"] = 0;
}

}  // namespace

// There is no failure result: when no region can be used, the articulation list is built empty,
// the range covers all keys, and the report's skip counts tell why.
std::pair<format::Manifest, ImportReport> convert(const fs::path& path, const Sfz& sfz,
                                                  const std::string& name) {
  ImportReport report;
  report.sfz = path_text(path);
  report.regions = sfz.regions.size();
  report.skipped_headers = sfz.skipped_headers;
  report.notes = sfz.warnings;
  const std::array<double, 128> cc_default = control_defaults(sfz, report);

  // Regions.
  std::vector<UsedRegion> used;
  RegionScan scan;
  for (const Region& region : sfz.regions)
    if (auto u = read_region(region, sfz, cc_default, scan, report)) used.push_back(std::move(*u));
  report.imported_regions = used.size();
  for (const std::string& m : scan.missing) {
    // Only the names are capped at 20; the skipped count still covers every region whose file was
    // not found.
    if (report.missing_files.size() >= 20) break;
    report.missing_files.push_back(m);
  }

  const std::vector<ArtPlan> plans = keyswitch_plans(used, scan.default_switch, report);
  format::Manifest m;
  m.articulations = build_articulations(used, plans, report);
  m.range = playable_range(m);
  family_and_profile(m, path, sfz, name, lowest_sample_pitch(used), report);
  playing_values(m, used);

  // A set, because the same file can serve several zones, layers or outputs and should count once.
  std::set<std::string> files;
  for (const auto& a : m.articulations)
    for (const auto& z : a.zones)
      for (const auto& l : z.layers)
        for (const auto& s : l.rr)
          for (const auto& [o, f] : s.files) files.insert(f);
  report.files = files.size();

  m.format = 1;
  m.name = name;
  m.tags = {"sfz"};
  m.outputs = format::main_out();
  m.made = {{"sfz", path_text(path)}, {"tool", "sfz import"}};
  m.normalise();
  // Read after normalise, so that the report describes the manifest as it is returned.
  for (const auto& a : m.articulations) report.articulations.push_back(art_report(a));
  report.profile = m.profile;
  report.family = m.family;
  report.range = m.range;
  return {std::move(m), std::move(report)};
}

}  // namespace dsp::sampled::sfz
