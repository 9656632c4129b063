/*
 * Translates between raw MIDI bytes and the typed actions and views of the keyboard, holding no
 * state between calls. Incoming bytes pass through decode, which yields one action, a hello reply
 * or nothing. In the other direction encode turns a whole view into keyed messages built by
 * cc_message and sysex; the link compares them by key to skip unchanged ones, so a key has to name
 * the same item on each call. The port functions work on names alone: one recognises the input
 * port, the other finds the output that pairs with it.
 */
#include "engine/io/kontrol.h"

#include <algorithm>

#include "engine/analysis/music_names.h"
#include "engine/util/ascii.h"

namespace kontrol {

namespace {

constexpr std::uint8_t k_status = 0xBF;
constexpr std::size_t k_text_max = 48;

std::uint8_t seven_bits(std::uint32_t v) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 127));
}

}  // namespace

Decoded decode(const std::uint8_t* bytes, std::size_t n) {
  Decoded d;
  if (bytes == nullptr || n < 3 || bytes[0] != k_status) return d;
  const std::uint8_t c = bytes[1], v = bytes[2];
  // Seven-bit two's complement: 1 stays +1, 63 stays +63, 64 becomes -64 and 127 becomes -1.
  const std::int32_t s = v >= 64 ? static_cast<std::int32_t>(v) - 128 : v;
  const auto act = [&](ActKind kind, std::uint8_t slot = 0, std::int32_t value = 0) {
    d.act = Act{kind, slot, value};
  };
  // A value of 0 yields no action, so a button acts once per nonzero message.
  const auto pressed = [&](ActKind kind) {
    if (v != 0) act(kind);
  };
  const auto turned = [&](ActKind kind, std::uint8_t slot, std::int32_t value) {
    if (s != 0) act(kind, slot, value);
  };
  const std::int32_t sign = s > 0 ? 1 : -1;
  // Clamped so that a value such as 100 names the last slot, 7, and not one past the eight.
  const std::uint8_t slot = std::min<std::uint8_t>(v, 7);
  switch (c) {
    case 0x01:
      d.hello_reply = v;
      break;
    case 0x10:
      pressed(ActKind::play);
      break;
    case 0x11:
      pressed(ActKind::restart);
      break;
    case 0x12:
      pressed(ActKind::record);
      break;
    case 0x13:
      pressed(ActKind::count_in);
      break;
    case 0x14:
      pressed(ActKind::stop);
      break;
    case 0x16:
      pressed(ActKind::loop);
      break;
    case 0x17:
      pressed(ActKind::metronome);
      break;
    case 0x20:
      pressed(ActKind::undo);
      break;
    case 0x21:
      pressed(ActKind::redo);
      break;
    case 0x22:
      pressed(ActKind::quantize);
      break;
    case 0x30:
      // Navigation moves one step per message however fast the knob turns: s = 5 still gives +1.
      turned(ActKind::navigate_tracks, 0, sign);
      break;
    case 0x31:
      turned(ActKind::navigate_banks, 0, sign);
      break;
    case 0x34:
      turned(ActKind::move_transport, 0, s);
      break;
    case 0x42:
      act(ActKind::select_slot, slot);
      break;
    case 0x43:
      act(ActKind::mute_slot, slot);
      break;
    case 0x44:
      act(ActKind::solo_slot, slot);
      break;
    case 0x64:
      turned(ActKind::selected_volume, 0, s);
      break;
    case 0x65:
      turned(ActKind::selected_pan, 0, s);
      break;
    case 0x66:
      pressed(ActKind::toggle_selected_mute);
      break;
    case 0x67:
      pressed(ActKind::toggle_selected_solo);
      break;
    default:
      // The low bits pick the slot: controller 0x53 with value 127 is slot 3, delta -1.
      if (c >= 0x50 && c <= 0x57) turned(ActKind::slot_volume, static_cast<std::uint8_t>(c - 0x50), s);
      if (c >= 0x58 && c <= 0x5F) turned(ActKind::slot_pan, static_cast<std::uint8_t>(c - 0x58), s);
  }
  return d;
}

Message cc_message(std::uint8_t cc, std::uint32_t value) { return {k_status, cc, seven_bits(value)}; }

Message sysex(std::uint8_t cmd, std::uint32_t value, std::uint32_t index,
              std::optional<std::string_view> text) {
  // The command byte goes in as it is, unlike value and index, so cmd must stay below 0x80: MIDI
  // allows only seven-bit data between 0xF0 and 0xF7.
  Message m{
      0xF0, 0x00, 0x21, 0x09, 0x00, 0x00, 0x44, 0x43, 0x01, 0x00, cmd, seven_bits(value), seven_bits(index)};
  // One byte per character: a multi-byte UTF-8 character is one "?", like any unprintable one.
  if (text) analysis::ascii_text(m, *text, k_text_max);
  m.push_back(0xF7);
  return m;
}

std::vector<Keyed> encode(const View& v) {
  std::vector<Keyed> out;
  const auto cc = [&](std::uint8_t c, std::uint32_t value) { out.push_back({c, cc_message(c, value)}); };
  const auto sx = [&](std::uint8_t cmd, std::uint32_t value, std::uint32_t n,
                      std::optional<std::string_view> text = std::nullopt) {
    // Control changes use their controller number as the key, which stays below 0x80, so they
    // cannot meet these keys. Each command gets sixteen: 0x42 for slot 3 is 0x1400 + 2 * 16 + 3 =
    // 0x1423. This needs cmd >= 0x40 and n < 16.
    out.push_back({0x1400u + (cmd - 0x40u) * 16u + n, sysex(cmd, value, n, text)});
  };
  cc(0x10, v.playing);
  cc(0x14, !v.playing);
  cc(0x12, v.recording);
  cc(0x16, v.loop);
  cc(0x17, v.metronome);
  cc(0x13, 1);
  cc(0x20, 1);
  cc(0x21, 1);
  cc(0x22, 0);
  // Two flags in one value: previous alone is 1, next alone is 2, both are 3.
  cc(0x30, v.next_track * 2u + v.prev_track);
  cc(0x31, v.next_bank * 2u + v.prev_bank);
  cc(0x32, 0);
  for (std::uint32_t n = 0; n < 8; ++n) {
    const TrackSlot& s = v.slots[n];
    sx(0x40, s.kind, n);
    // An empty slot sends its kind alone; its name, flags, texts and knobs are not read.
    if (s.kind == 0) continue;
    sx(0x48, 0, n, s.name);
    sx(0x42, s.selected, n);
    sx(0x43, s.mute, n);
    sx(0x44, s.solo, n);
    sx(0x45, s.armed, n);
    sx(0x46, 0, n, s.volume_text);
    sx(0x47, 0, n, s.pan_text);
    cc(static_cast<std::uint8_t>(0x50 + n), s.volume_knob);
    cc(static_cast<std::uint8_t>(0x58 + n), s.pan_knob);
  }
  return out;
}

bool is_daw_port(std::string_view source) {
  const std::string s = util::ascii_lower(source);
  const auto has = [&](std::string_view part) { return s.find(part) != std::string::npos; };
  if (has("komplete kontrol") && has("daw")) return true;
  // The source is already lower case here, so the parts compared must be too. An mk3 name alone is
  // not enough: it also needs "daw", a "midiin2" start or a "#2" end.
  if (!(has("kontrol") && has("mk3"))) return false;
  return has("daw") || s.starts_with("midiin2") || s.ends_with("#2");
}

std::optional<std::string> out_port_for(std::string_view input,
                                        const std::vector<std::string>& destinations) {
  std::string candidate(input);
  // Drops the seven characters of "MIDIIN2" and keeps the rest: "MIDIIN2 (X)" looks for "MIDIOUT2
  // (X)".
  if (util::ascii_lower(input).starts_with("midiin2")) candidate = "MIDIOUT2" + std::string(input.substr(7));
  for (const std::string& d : destinations)
    if (util::ascii_equal_ci(d, candidate)) return d;
  // Runs only after the untrimmed comparison failed for the whole list, so a closer match later in
  // the list wins over one that differs in outer blanks.
  for (const std::string& d : destinations)
    if (util::ascii_equal_ci(util::trim_ascii(d), util::trim_ascii(candidate))) return d;
  return std::nullopt;
}

}  // namespace kontrol
