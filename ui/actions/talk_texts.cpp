/*
 * Turns stored key names and JSON device objects into what the voice settings show, tolerating a
 * bad channel count but not a missing name.
 */
#include "ui/actions/talk_texts.h"

#include <nlohmann/json.hpp>

namespace app::talk {

std::string talk_key_label(const std::string& key) {
  if (key.empty()) return "off";
  if (key == "Backtick") return "`";
  if (key == "Backslash") return "\\";
  return key;
}

std::optional<InputDevice> input_device_entry(const nlohmann::json& device) {
  if (!device.is_object()) return std::nullopt;
  const auto name = device.find("name");
  if (name == device.end() || !name->is_string()) return std::nullopt;
  InputDevice out{name->get<std::string>(), 1};
  const auto ch = device.find("channels");
  // Unsigned values are read as such, so counts beyond the signed range survive. Negative,
  // fractional or non-numeric counts leave the 1 set above.
  if (ch != device.end() && ch->is_number_unsigned())
    out.channels = ch->get<std::uint64_t>();
  else if (ch != device.end() && ch->is_number_integer() && ch->get<std::int64_t>() >= 0)
    out.channels = static_cast<std::uint64_t>(ch->get<std::int64_t>());
  return out;
}

}  // namespace app::talk
