/*
 * Turns an ImportReport into JSON along one path: ordered builds the object, report_text prints it
 * indented, and sfz_report prints it compactly and parses it back into a plain JSON value.
 */
#include "engine/content/sfz/report.h"

#include <nlohmann/json.hpp>

namespace dsp::sampled {

namespace {

using ojson = nlohmann::ordered_json;

ojson counts(const std::map<std::string, std::uint64_t>& m) {
  ojson o = ojson::object();
  for (const auto& [k, v] : m) o[k] = v;
  return o;
}

// Keys come out in the order they are set here, so moving a line moves its key in the file. An
// unset optional leaves its key out instead of writing null.
ojson ordered(const sfz::ImportReport& r) {
  ojson o = ojson::object();
  o["sfz"] = r.sfz;
  o["regions"] = r.regions;
  o["imported_regions"] = r.imported_regions;
  o["skipped"] = counts(r.skipped);
  o["profile"] = r.profile;
  o["family"] = r.family;
  o["range"] = ojson::array({r.range[0], r.range[1]});
  ojson arts = ojson::array();
  for (const sfz::ArtReport& a : r.articulations) {
    ojson e = ojson::object();
    e["id"] = a.id;
    e["name"] = a.name;
    e["kind"] = a.kind;
    if (a.keyswitch) e["keyswitch"] = *a.keyswitch;
    if (a.for_) e["for"] = *a.for_;
    e["zones"] = a.zones;
    e["layers"] = a.layers;
    e["round_robins"] = a.round_robins;
    arts.push_back(std::move(e));
  }
  o["articulations"] = std::move(arts);
  o["used"] = counts(r.used);
  o["ignored"] = counts(r.ignored);
  o["ignored_control"] = ojson(r.ignored_control);
  o["skipped_headers"] = counts(r.skipped_headers);
  o["notes"] = ojson(r.notes);
  o["missing_files"] = ojson(r.missing_files);
  o["files"] = r.files;
  return o;
}

}  // namespace

std::string sfz::report_text(const ImportReport& report) {
  // Text that is not UTF-8 gets U+FFFD in place of the bad bytes; the default handler would throw.
  return ordered(report).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Going through text means the returned value holds the repaired strings, not the raw bytes.
nlohmann::json sfz_report(const sfz::ImportReport& report) {
  return nlohmann::json::parse(
      ordered(report).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace dsp::sampled
