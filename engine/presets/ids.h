#pragma once
// Stable preset ids, and the plugin identity read from plugin keys and preset files, so a
// preset file can be matched with the installed plugin it was made for. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/presets/preset_ref.h"

namespace presets {

// 64-bit FNV-1a of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

// "pp:" and the low 48 bits of FNV-1a of `a`, U+0001 and `b`, as 12 lower-case hex digits.
// The same plugin key and key text always give the same id, across runs and rescans.
std::string short_id(std::string_view a, std::string_view b);

// The current wall-clock time in whole seconds since the Unix epoch; 0 before it.
std::uint64_t unix_now();

}  // namespace presets

namespace presets::formats {

// The 32-bit unique id the VST3 host layer gives a class id written as 32 hex characters
// (white space around it allowed); none for any other text.
std::optional<std::uint32_t> vst3_unique_id(std::string_view class_id);
// The same unique id from the class id's four 32-bit words, first word first.
std::uint32_t vst3_words_id(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4);
// The unique id of the class id a VST3 build derives from a VST2 unique id and its name.
std::uint32_t vst2_compat_unique_id(std::uint32_t vst2_id, std::string_view name);
// A four-character code as text, most significant byte first; unprintable bytes become "?".
std::string fourcc_text(std::uint32_t code);

}  // namespace presets::formats

namespace presets::sources {

// Audio Unit type, subtype and manufacturer codes.
using AuCodes = std::array<std::string, 3>;

// The unique id in a "VST3|<hex>|..." plugin key.
std::optional<std::uint32_t> vst3_key_id(std::string_view uid);
// The codes in the last "/"-separated part of an "AU|..." plugin key.
std::optional<AuCodes> au_key_codes(std::string_view uid);

// The first installed plugin (in the host's order) that a preset file's ids name; null when
// none does.
const PluginEntry* match_vst3(std::span<const PluginEntry> plugins, std::uint32_t unique_id);
const PluginEntry* match_au(std::span<const PluginEntry> plugins, const AuCodes& codes);
const PluginEntry* match_vst2(std::span<const PluginEntry> plugins, std::uint32_t vst2_id);
// `p` itself when it is a VST3 plugin, else the VST3 build of the same name when installed.
const PluginEntry* prefer_vst3(std::span<const PluginEntry> plugins, const PluginEntry* p);

}  // namespace presets::sources
