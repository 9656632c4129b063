/*
 * Builds the tempo answer from the project's stored points and signatures, resolving positions
 * through one map of the same project so that bars, seconds and quarter notes agree. It also
 * writes out what the record leaves implicit: a constant-tempo project still lists one point, and
 * bar 1's signature heads the changes.
 */
#include "engine/commands/tempo_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands::tempo_cmds {

using commands::Json;

Json tempo_report(const model::Project& project) {
  const tempo::TempoMap map = tempo::map_of(project);
  std::vector<tempo::TempoPoint> pts = project.tempo.points;
  if (pts.empty()) pts.push_back(tempo::TempoPoint{0.0, project.bpm, false});
  Json points = Json::array();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double q = pts[i].beat;
    const tempo::BarPos p = map.bar_pos(q);
    // Quarter notes into the bar become beats of its signature: 1.5 quarters into a 6/8 bar is 1.5
    // * 8 / 4 + 1 = beat 4.
    points.push_back(Json{{"index", i},
                          {"bar", p.bar + 1},
                          {"beat", util::rounded((q - p.start) * p.den / 4.0 + 1, 3)},
                          {"qn", util::rounded(q, 3)},
                          {"time", util::rounded(map.beat_to_sec(q), 3)},
                          {"bpm", util::rounded(pts[i].bpm, 3)},
                          {"ramp", pts[i].ramp}});
  }
  Json sigs = Json::array();
  sigs.push_back(Json{{"bar", 1}, {"sig", {project.time_sig.first, project.time_sig.second}}, {"time", 0.0}});
  for (const tempo::SigPoint& s : project.tempo.sigs) {
    sigs.push_back(Json{{"bar", static_cast<std::uint64_t>(s.bar) + 1},
                        {"sig", {s.sig.first, s.sig.second}},
                        {"time", util::rounded(map.bar_to_sec(s.bar), 3)}});
  }
  // "constant" asks the stored list, since pts has at least one entry by now.
  return Json{{"bpm", util::finite_or_null(project.bpm)},
              {"constant", project.tempo.points.empty()},
              {"points", std::move(points)},
              {"time_sig", std::move(sigs)}};
}

}  // namespace commands::tempo_cmds
