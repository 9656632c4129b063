#include "engine/model/project_file.h"

#include "engine/model/records_codec.h"

namespace model {

std::string write_project(const Project& project) {
  // Most of a large project is notes and automation points, whose pretty text at their
  // depth takes about these many bytes; a close guess spares regrowing (and briefly holding
  // two copies of) a text of many megabytes.
  std::size_t guess = 4096;
  for (const Track& t : project.tracks) {
    guess += 2048;
    for (const Clip& c : t.clips) guess += 1024 + c.notes.size() * 170 + c.ctl.size() * 100;
    for (const automation::Lane& l : t.automation.lanes) guess += 128 + l.points.size() * 95;
  }
  return codec::write_record(project, codec::Style::pretty, guess);
}

util::Result<Project> read_project(std::string_view text) { return codec::read_record<Project>(text); }

}  // namespace model
