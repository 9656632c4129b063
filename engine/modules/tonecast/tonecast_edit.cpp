// tonecast_rig's work on a rig: pedals and rack units added, changed, removed and moved, the
// cabinet and microphone, the amp swapped for a starting voicing or a saved rig.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/catalog/args.h"
#include "engine/dsp/fx_presets.h"
#include "engine/modules/tonecast/tonecast_cmds.h"
#include "engine/util/decimal.h"
#include "engine/util/unicode.h"

namespace commands::tonecast {
namespace {

namespace tc = ::tonecast;
namespace chain = ::tonecast::chain;

// The highest number of slots op_add lets one zone reach. Pedals in pre and rack units in post are
// counted separately, so adding can fill a rig with 16 in total. The refusal text in op_add spells
// out the 8, so the two have to change together.
constexpr std::size_t k_zone_limit = 8;

// Folds ASCII letters without regard to locale. Bytes of other UTF-8 letters pass through
// unchanged, so an accented label matches only in its own case.
std::string edit_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string edit_trim(std::string_view s) { return std::string(util::unicode_trim(s)); }

// A JSON number as a slot id or position: truncated toward zero, saturating.
std::optional<std::int64_t> edit_number(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(std::string(key));
  if (it == args.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // NaN would pass through the clamp unchanged, and casting it to an integer is undefined, so it
  // is answered first. The clamp below also comes before the cast: 2.9 gives 2 and 1e12 gives
  // 2147483647.
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::trunc(v), double(std::numeric_limits<std::int32_t>::min()),
                                              double(std::numeric_limits<std::int32_t>::max())));
}

// Slot ids are unsigned 32-bit: a number is truncated toward zero and held to that range.
util::Result<std::uint32_t> slot_arg(const Json& args) {
  const auto it = args.is_object() ? args.find("slot") : args.end();
  if (!args.is_object() || it == args.end() || !it->is_number()) return util::fail("slot: the slot id");
  const double v = std::trunc(it->get<double>());
  if (std::isnan(v)) return 0u;
  // Clamped while still a double, because converting an out-of-range double is undefined: -3
  // becomes 0, and 2.9 has already been cut to 2.
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, double(std::numeric_limits<std::uint32_t>::max())));
}

// Looks through the pedals, then the rack. The pointer leads into the zone's vector, so it holds
// only until a slot is inserted into or erased from that zone; null means neither zone has the id.
chain::Slot* find_slot(chain::Chain& c, std::uint32_t id) {
  for (chain::Slot& s : c.pre)
    if (s.id == id) return &s;
  for (chain::Slot& s : c.post)
    if (s.id == id) return &s;
  return nullptr;
}

std::string kind_keys() {
  std::string out;
  for (const chain::SlotKind& k : chain::kinds()) {
    if (!out.empty()) out += ", ";
    out += k.key;
  }
  return out;
}

// Applies the "values" object knob by knob and stops at the first entry it can't use. A missing or
// non-object "values" counts as success and changes nothing. The slot's kind must be set
// beforehand, since the knob list and the ranges come from it.
util::Status set_values(const Json& args, chain::Slot& slot) {
  if (!args.is_object()) return {};
  const auto it = args.find("values");
  if (it == args.end() || !it->is_object()) return {};
  const chain::SlotKind* kind = chain::kind(slot.kind);
  if (kind == nullptr) return util::fail("unknown slot kind");
  for (const auto& [key, value] : it->items()) {
    const chain::Knob* knob = nullptr;
    for (const chain::Knob& k : kind->knobs)
      if (k.key == key) knob = &k;
    // Labels are tried only when no key matches exactly, so a key wins over another knob's label
    // with the same spelling.
    if (knob == nullptr) {
      for (const chain::Knob& k : kind->knobs)
        if (edit_lower(k.label) == edit_lower(key)) knob = &k;
    }
    if (knob == nullptr) {
      std::string keys;
      for (const chain::Knob& k : kind->knobs) keys += (keys.empty() ? "" : ", ") + std::string(k.key);
      return util::fail(std::string(kind->name) + " has no knob '" + key + "'; it has " + keys);
    }
    // The current value is passed in so that text such as "+3" can be relative. On a knob ranging
    // from 0 to 10 that stands at 9, "+3" reads as 12 and is stored as 10. Storage is under the
    // knob's key even when the caller used its label.
    const auto v = read_value(value, key, slot.get(knob->key));
    if (!v) return util::fail(v.error());
    slot.v[std::string(knob->key)] = std::clamp(*v, knob->min, knob->max);
  }
  return {};
}

Json chain_reply(const tc::Rig& rig) { return Json{{"chain", chain_json(rig)}}; }

// Builds the whole slot first and inserts it last, so an unknown kind, a bad knob value or a full
// zone leaves the rig as it was. The kind decides between pre and post; the caller can't.
CmdResult op_add(const Json& args, tc::Rig& rig) {
  const auto kind_text = req_str(args, "kind");
  if (!kind_text) return util::fail(kind_text.error());
  const chain::SlotKind* kind = chain::kind(*kind_text);
  if (kind == nullptr) return util::fail("no such pedal or rack effect; there are " + kind_keys());
  chain::Slot slot;
  slot.id = rig.chain.next_id();
  slot.kind = std::string(kind->key);
  if (auto set = set_values(args, slot); !set) return util::fail(set.error());
  std::vector<chain::Slot>& zone = kind->rack ? rig.chain.post : rig.chain.pre;
  if (zone.size() >= k_zone_limit) return util::fail("that part of the rig is full (8 at most)");
  std::size_t at = zone.size();
  // The position is held to the zone's bounds. With three slots, 1 inserts after the first, -2
  // goes to the front, and 99 or no position appends.
  if (const auto pos = edit_number(args, "at"))
    at = std::min<std::size_t>(std::size_t(std::max<std::int64_t>(*pos, 0)), zone.size());
  // Kept for the reply, because the next step moves the slot into the zone.
  const std::uint32_t id = slot.id;
  zone.insert(zone.begin() + std::ptrdiff_t(at), std::move(slot));
  return Json{{"added", id}, {"chain", chain_json(rig)}};
}

CmdResult op_set(const Json& args, tc::Rig& rig) {
  const auto id = slot_arg(args);
  if (!id) return util::fail(id.error());
  chain::Slot* slot = find_slot(rig.chain, *id);
  if (slot == nullptr) return util::fail("no such slot");
  if (const auto on = arg_bool(args, "on")) slot->on = *on;
  if (auto set = set_values(args, *slot); !set) return util::fail(set.error());
  return chain_reply(rig);
}

CmdResult op_remove(const Json& args, tc::Rig& rig) {
  const auto id = slot_arg(args);
  if (!id) return util::fail(id.error());
  const auto gone = [&id](const chain::Slot& s) { return s.id == *id; };
  // Both zones are swept, and a sum of zero means that neither held the id.
  const std::size_t removed = std::erase_if(rig.chain.pre, gone) + std::erase_if(rig.chain.post, gone);
  if (removed == 0) return util::fail("no such slot");
  return chain_reply(rig);
}

// Reorders a slot within the zone it is already in; a pedal can't be moved into the rack or the
// other way round.
CmdResult op_move(const Json& args, tc::Rig& rig) {
  const auto id = slot_arg(args);
  if (!id) return util::fail(id.error());
  const auto to = edit_number(args, "to");
  if (!to) return util::fail("to: the new position");
  const auto has = [&id](const std::vector<chain::Slot>& zone) {
    return std::any_of(zone.begin(), zone.end(), [&id](const chain::Slot& s) { return s.id == *id; });
  };
  // An id found in neither zone also ends up at post, where the search below misses and reports
  // it.
  std::vector<chain::Slot>& zone = has(rig.chain.pre) ? rig.chain.pre : rig.chain.post;
  const auto it = std::find_if(zone.begin(), zone.end(), [&id](const chain::Slot& s) { return s.id == *id; });
  if (it == zone.end()) return util::fail("no such slot");
  chain::Slot slot = std::move(*it);
  zone.erase(it);
  // The position counts places after the slot has been taken out. In A, B, C, moving A to 1 gives
  // B, A, C, and moving it to 9 gives B, C, A.
  const std::size_t at = std::min<std::size_t>(std::size_t(std::max<std::int64_t>(*to, 0)), zone.size());
  zone.insert(zone.begin() + std::ptrdiff_t(at), std::move(slot));
  return chain_reply(rig);
}

CmdResult op_cab(const Json& args, tc::Rig& rig) {
  if (const auto cab = arg_str(args, "cab")) {
    // "own" empties the optional instead of storing a key, and op_amp later treats that as having
    // no cabinet to keep.
    if (edit_lower(edit_trim(*cab)) == "own") {
      rig.chain.cab.reset();
    } else if (const chain::CabModel* model = chain::cab_model(*cab)) {
      rig.chain.cab = std::string(model->key);
    } else {
      return util::fail("no cabinet '" + *cab +
                        "'; there are 1x12_open, 2x12_open, 4x12_closed, 4x10_bass, 8x10_bass, or own");
    }
  }
  if (const auto mic = arg_str(args, "mic")) {
    const std::string m = edit_lower(edit_trim(*mic));
    if (m != "dynamic" && m != "ribbon" && m != "condenser")
      return util::fail("mic: dynamic, ribbon or condenser");
    rig.chain.mic = m;
  }
  if (args.is_object() && args.contains("mic_pos")) {
    const auto v = read_value(args["mic_pos"], "mic_pos", rig.chain.mic_pos);
    if (!v) return util::fail(v.error());
    rig.chain.mic_pos = std::clamp(*v, 0.0, 1.0);
  }
  if (args.is_object() && args.contains("mic_dist")) {
    // Relative text works from the present distance and is clamped afterwards: "+5" at 28 reads as
    // 33 and is stored as 30.
    const auto v = read_value(args["mic_dist"], "mic_dist", rig.chain.mic_dist);
    if (!v) return util::fail(v.error());
    rig.chain.mic_dist = std::clamp(*v, 1.0, 30.0);
  }
  return chain_reply(rig);
}

// Tries the text as a voicing of the instrument first, then as a saved rig. Either way the new rig
// is completed before it replaces the old one, and the current pedals, rack units and microphone
// are carried over.
CmdResult op_amp(const Json& args, tc::Rig& rig) {
  const auto amp = req_str(args, "amp");
  if (!amp) return util::fail(amp.error());
  tc::Instrument instrument = rig.instrument;
  // A word that doesn't parse is ignored, and the rig's own instrument stays in force.
  if (const auto word = arg_str(args, "instrument"))
    if (const auto parsed = tc::parse_instrument(*word)) instrument = *parsed;
  std::string key = edit_lower(edit_trim(*amp));
  std::replace(key.begin(), key.end(), ' ', '_');
  const tc::Voicing& row = tc::Voicing::find(instrument, key);
  const bool bass = instrument == tc::Instrument::bass;
  // The lookup hands back a row in any case, so comparing its key shows whether the voicing really
  // exists. "High Gain" arrives here as "high_gain"; "linear" is left to the saved rigs.
  if (row.key == key && key != "linear") {
    tc::Rig fresh = tc::Rig::starter(instrument, key);
    fresh.chain = rig.chain;
    const chain::CabModel* model = rig.chain.cab ? chain::cab_model(*rig.chain.cab) : nullptr;
    // The present cabinet survives a voicing change unless there is none or its model belongs to
    // the other instrument, as when a guitar cabinet meets a bass voicing.
    if (!rig.chain.cab || (model != nullptr && model->bass != bass))
      fresh.chain.cab = std::string(default_cab(bass, key));
    rig = std::move(fresh);
  } else {
    const auto preset = fx_presets::find("tonecast", *amp);
    if (!preset) {
      return util::fail("no amp '" + *amp + "': a voicing (" +
                        std::string(bass ? "clean, grit, driven" : "clean, edge, crunch, high_gain, fuzz") +
                        ") or a saved rig");
    }
    auto saved = tc::Rig::parse(preset->state);
    if (!saved) return util::fail("that saved rig can't be read");
    // Set aside before the chain is overwritten: a saved rig brings its own cabinet, or its lack
    // of one, while the rest of the chain stays the player's.
    std::optional<std::string> cab = saved->chain.cab;
    saved->chain = rig.chain;
    saved->chain.cab = cab;
    rig = std::move(*saved);
  }
  return Json{{"amp", rig.name}, {"chain", chain_json(rig)}};
}

}  // namespace

std::string_view default_cab(bool bass, std::string_view voicing) {
  if (bass) return voicing == "clean" ? "4x10_bass" : "8x10_bass";
  if (voicing == "clean") return "2x12_open";
  if (voicing == "edge" || voicing == "fuzz") return "1x12_open";
  return "4x12_closed";
}

// A JSON number is absolute, even a negative one; only text with a leading sign is relative to
// `current`. No range is applied here, so callers clamp the result.
util::Result<double> read_value(const Json& value, std::string_view name, double current) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return util::fail(std::string(name) + ": give a number");
  const std::string& given = value.get_ref<const std::string&>();
  std::string_view t = util::unicode_trim(given);
  // Noted before the plus signs are stripped, since the sign is what marks a change. Trailing
  // letters and spaces go too, so "+2 dB" with a current value of 5 gives 7, while "3 dB" gives 3.
  const bool relative = !t.empty() && (t.front() == '+' || t.front() == '-');
  while (!t.empty() && (std::isalpha(static_cast<unsigned char>(t.back())) ||
                        std::isspace(static_cast<unsigned char>(t.back()))))
    t.remove_suffix(1);
  while (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Digits only: "nan(1)" or "0x10" would otherwise read as a number and put NaN into the rig.
  const std::optional<double> number = util::decimal_number(t);
  if (!number)
    return util::fail(std::string(name) + ": '" + given + "' is not a number (use 3, \"+2\" or \"-1.5\")");
  return relative ? current + *number : *number;
}

CmdResult rig_edit(const Json& args, tc::Rig& rig) {
  const auto op = req_str(args, "op");
  if (!op) return util::fail(op.error());
  if (*op == "add") return op_add(args, rig);
  if (*op == "set") return op_set(args, rig);
  if (*op == "remove") return op_remove(args, rig);
  if (*op == "move") return op_move(args, rig);
  // Empties both zones but leaves the amp, cabinet and microphone alone.
  if (*op == "clear") {
    rig.chain.pre.clear();
    rig.chain.post.clear();
    return chain_reply(rig);
  }
  if (*op == "cab") return op_cab(args, rig);
  if (*op == "amp") return op_amp(args, rig);
  return util::fail("op '" + *op + "': add, set, remove, move, clear, cab or amp");
}

}  // namespace commands::tonecast
