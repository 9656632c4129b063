/*
 * Converts between the "analytics" settings member and a Consent value, and makes install ids.
 * `write` leaves out an absent id and an unseen notice, and `read` takes a left-out field as its
 * default, so a round trip gives an equal value.
 */
#include "engine/analytics/consent.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/platform/random.h"

namespace analytics {

Consent Consent::read(const SettingsMembers& members) {
  const auto it = members.find("analytics");
  if (it == members.end() || !it->second.is_object()) return {};
  const nlohmann::ordered_json& o = it->second;
  Consent c;
  // One field of a wrong type drops the whole record, not just that field: {"enabled": true,
  // "install_id": 5} reads as no choice at all. A null "enabled" is valid, means undecided, and
  // keeps the older "consent" key from being looked at.
  if (auto e = o.find("enabled"); e != o.end()) {
    if (e->is_boolean()) {
      c.enabled = e->get<bool>();
    } else if (!e->is_null()) {
      return {};
    }
  } else if (auto old = o.find("consent"); old != o.end() && old->is_boolean()) {
    c.enabled = old->get<bool>();
    c.notice_seen = true;
  }
  if (auto n = o.find("notice_seen"); n != o.end()) {
    if (!n->is_boolean()) return {};
    // Or-ed, so a stored false cannot undo the true that the older key implied.
    c.notice_seen = c.notice_seen || n->get<bool>();
  }
  if (auto id = o.find("install_id"); id != o.end()) {
    if (id->is_string()) {
      c.install_id = id->get<std::string>();
    } else if (!id->is_null()) {
      return {};
    }
  }
  return c;
}

void Consent::write(SettingsMembers& members) const {
  nlohmann::json o = nlohmann::json::object();
  o["enabled"] = enabled ? nlohmann::json(*enabled) : nlohmann::json(nullptr);
  if (install_id) o["install_id"] = *install_id;
  if (notice_seen) o["notice_seen"] = true;
  members["analytics"] = std::move(o);
}

std::string new_install_id() {
  std::array<std::uint8_t, 16> b{};
  if (!platform::random_bytes(b)) {
    // No entropy source: the clock, spread over both halves.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::uint64_t lo = ns < 0 ? 0 : static_cast<std::uint64_t>(ns), hi = 0;
    const std::uint64_t a = lo ^ 0xf39cc0605cedc834ull, z = lo ^ hi ^ 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 8; ++i) {
      b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
      b[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(z >> (8 * i));
    }
  }
  // The high four bits become the version, 4, and below the top two bits of byte 8 become the
  // variant, 10: 0xab turns into 0x4b, 0xff into 0xbf.
  b[6] = static_cast<std::uint8_t>(0x40 | (b[6] & 0x0f));
  b[8] = static_cast<std::uint8_t>(0x80 | (b[8] & 0x3f));
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before these bytes give the groups 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += "0123456789abcdef"[b[i] >> 4];
    out += "0123456789abcdef"[b[i] & 15];
  }
  return out;
}

}  // namespace analytics
