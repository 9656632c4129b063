/*
 * Converts the update preferences between JSON and `Prefs`, and compares the stored versions with
 * the running one at start. Loading is all or nothing: one value of the wrong type discards the
 * whole record. The null that `prefs_to_json` writes for an absent text reads back as absent.
 */
#include "engine/update/prefs.h"

#include <nlohmann/json.hpp>

#include "engine/update/version.h"

namespace update {
namespace {

// False means a wrong type; a missing key or null leaves `into` as it was.
bool read_optional_text(const nlohmann::ordered_json& o, const char* key, std::optional<std::string>& into) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  into = it->get<std::string>();
  return true;
}

}  // namespace

Prefs load_prefs(const std::map<std::string, nlohmann::ordered_json, std::less<>>& members) {
  const auto it = members.find("updates");
  if (it == members.end() || !it->second.is_object()) return {};
  const nlohmann::ordered_json& o = it->second;
  Prefs p;
  if (auto a = o.find("auto"); a != o.end()) {
    if (!a->is_boolean()) return {};
    p.automatic = a->get<bool>();
  }
  if (auto c = o.find("last_check"); c != o.end()) {
    // A non-negative number held as a signed integer passes too; -1 or 5.0 gives the defaults.
    if (!c->is_number_unsigned() && !(c->is_number_integer() && c->get<std::int64_t>() >= 0)) return {};
    p.last_check = c->get<std::uint64_t>();
  }
  if (!read_optional_text(o, "skip", p.skip) || !read_optional_text(o, "last_run", p.last_run) ||
      !read_optional_text(o, "pending", p.pending))
    return {};
  return p;
}

util::Result<nlohmann::ordered_json> prefs_to_json(const Prefs& p) {
  auto text = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  return nlohmann::ordered_json{{"auto", p.automatic},
                                {"last_check", p.last_check},
                                {"skip", text(p.skip)},
                                {"last_run", text(p.last_run)},
                                {"pending", text(p.pending)}};
}

// A completed update wins over a pending one: with last_run 1.0, pending 1.2 and running 1.1 the
// answer is Updated from 1.0 to 1.1.
std::optional<JustUpdated> just_updated(const Prefs& p, std::string_view running) {
  if (p.last_run && is_newer_version(running, *p.last_run))
    return just::Updated{*p.last_run, std::string(running)};
  if (p.pending && is_newer_version(*p.pending, running)) return just::NotInstalled{*p.pending};
  return std::nullopt;
}

}  // namespace update
