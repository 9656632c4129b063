#include "ui/actions/sound_entry.h"

#include <nlohmann/json.hpp>

namespace app::sounds_ui {
namespace {

std::string text(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return false;
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::vector<SoundEntry> sound_entries_from_reply(const nlohmann::json& reply) {
  std::vector<SoundEntry> out;
  if (!reply.is_object()) return out;
  const auto items = reply.find("items");
  if (items == reply.end() || !items->is_array()) return out;
  out.reserve(items->size());
  // One entry per element: an element that is not an object reads as an entry of empty fields.
  for (const nlohmann::json& o : *items) {
    out.push_back({text(o, "id"), text(o, "name"), text(o, "kind"), text(o, "category"), text(o, "tags"),
                   text(o, "about"), flag(o, "favorite"), flag(o, "previewable")});
  }
  return out;
}

}  // namespace app::sounds_ui
