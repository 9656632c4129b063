/*
 * Turns the JSON arguments of two commands into calls on the engine's render jobs and lists both
 * commands in one table. Each handler reads the optional job number through the same check,
 * answers with that check's error if it fails, and otherwise hands the number, or its absence, to
 * the engine and returns the engine's answer unchanged. No state is kept here between calls.
 */
#include "engine/commands/render_job_cmds.h"

#include <cmath>
#include <optional>

#include "engine/engine/engine.h"
#include "engine/engine/render_jobs.h"

namespace commands::render_jobs {
namespace {

using Json = nlohmann::json;

Json job_schema(const char* what) {
  return {{"type", "object"},
          {"properties", {{"job", {{"type", "integer"}, {"description", what}}}}},
          {"required", Json::array()},
          {"additionalProperties", false}};
}

// The "job" argument: none, or a whole number of at least 1.
util::Result<std::optional<std::uint64_t>> job_arg(const Json& args) {
  // Arguments that are not an object, a missing key and an explicit null all mean "no job named".
  // That is a success holding an empty optional, which callers must tell apart from a failed
  // result.
  if (!args.is_object() || !args.contains("job") || args["job"].is_null())
    return std::optional<std::uint64_t>();
  const Json& v = args["job"];
  // The negated >= also refuses NaN. Up to 2^53 a double holds whole numbers exactly, so the cast
  // below loses nothing: 3.0 gives job 3, while 0, 2.5 and 1e16 are refused.
  if (!v.is_number() || !(v.get<double>() >= 1) || std::floor(v.get<double>()) != v.get<double>() ||
      v.get<double>() > 9007199254740992.0)
    return util::fail("job must be a job number (1 or more)");
  return std::optional<std::uint64_t>(static_cast<std::uint64_t>(v.get<double>()));
}

::commands::CmdResult render_status(engine::Engine& engine, const Json& args) {
  auto job = job_arg(args);
  if (!job) return util::fail(job.error());
  return engine.render_jobs().status(*job);
}

::commands::CmdResult render_cancel(engine::Engine& engine, const Json& args) {
  auto job = job_arg(args);
  if (!job) return util::fail(job.error());
  return engine.render_jobs().cancel(*job);
}

}  // namespace

::commands::CommandList command_list() {
  return {
      {.spec = {"render_status",
                "The song renders that run as jobs (a render the control port has not answered within a few "
                "seconds goes on as one): each job's command, state (running, cancelling, done, failed, "
                "cancelled), seconds and, once it ended, the command's result or error.",
                job_schema("Only this job (the number its command answered with). Default: every job kept"),
                true},
       .handler = &::commands::call<&render_status>},
      {.spec = {"render_cancel",
                "Stop a song render that runs as a job; its command then fails with \"render cancelled\". "
                "Exports "
                "started with background stop with export_cancel.",
                job_schema("Only this job. Default: every running one"), true},
       .handler = &::commands::call<&render_cancel>}};
}

}  // namespace commands::render_jobs
