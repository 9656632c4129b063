/*
 * Turns one .sfz file, or those found in a folder, into installed instruments under the
 * instruments root. The path and options are read first, then the files are imported one after
 * another, and a file that fails is noted without stopping the rest. If nothing was imported, the
 * whole command fails with the collected errors.
 */
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/content/sfz/import.h"
#include "engine/dsp/sampled/text.h"
#include "engine/engine/engine.h"
#include "engine/modules/sampled/sampled_cmds.h"
#include "engine/platform/shellexpand.h"

namespace commands::sampled {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;
using dsp::sampled::path_text;

CmdResult import_sfz(engine::Engine& engine, const Json& args) {
  const fs::path root = dsp::sampled::format::instruments_root();
  auto given = req_str(args, "path");
  if (!given) return util::fail(given.error());
  const util::Result<std::string> expanded = engine::command_path(given.value());
  if (!expanded) return util::fail(expanded.error());
  const fs::path path = *expanded;
  sfz::ImportOptions options;
  options.id = arg_str(args, "id");
  options.name = arg_str(args, "name");
  options.license = arg_str(args, "license");
  options.credit = arg_str(args, "credit");
  options.copy = arg_bool(args, "copy").value_or(false);
  std::error_code ec;
  // With an error_code a path that doesn't exist gives false instead of throwing, so it goes on to
  // sfz::import as a single file.
  const bool folder = fs::is_directory(path, ec);
  std::vector<fs::path> files;
  if (folder) {
    files = sfz::find_sfz(path);
    if (files.empty()) return util::fail("no .sfz files in " + path_text(path));
  } else {
    files.push_back(path);
  }
  const double rate = engine.read_state()->sample_rate;
  Json imported = Json::array(), failed = Json::array();
  std::string errors;
  for (const fs::path& file : files) {
    sfz::ImportOptions o = options;
    // Files from one folder would otherwise share the given id and name, so the file stem is
    // added: id "strings" and Cello.sfz give "strings-Cello". A single file keeps the options as
    // they were passed.
    if (folder) {
      const std::string stem = dsp::sampled::lossy_utf8(file.stem().native());
      o.id = options.id ? *options.id + "-" + stem : stem;
      o.name = options.name ? *options.name + " " + sfz::pretty(stem) : sfz::pretty(stem);
    }
    auto r = sfz::import(file, root, o);
    if (!r) {
      failed.push_back({{"sfz", path_text(file)}, {"error", r.error()}});
      errors += (errors.empty() ? "" : "; ") + r.error();
      continue;
    }
    Json entry = instrument_json(dsp::sampled::library::info(r->folder, r->manifest), rate);
    entry["report"] = dsp::sampled::sfz_report(r->report);
    // Replaces the problem count that instrument_json may have set with the list itself.
    if (auto problems = r->manifest.problems(r->folder); !problems.empty()) entry["problems"] = problems;
    imported.push_back(std::move(entry));
  }
  if (imported.empty()) return util::fail(errors);
  return Json{{"imported", std::move(imported)}, {"failed", std::move(failed)}, {"folder", path_text(root)}};
}

}  // namespace commands::sampled
