/*
 * Registers the export commands and runs them. An export copies the session under the state lock,
 * builds a request from the arguments, claims the engine's export slot and runs the job, on the
 * calling thread or on a detached one. Both ways go through run_job, which hands the job its
 * outcome; status, cancelling and waiting work through the same slot. The remaining functions
 * supply the schemas, step lines and result facts that command_list attaches to the commands.
 */
#include "engine/export/export_cmds.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/plugin_states.h"
#include "engine/engine/engine.h"
#include "engine/engine/offline_render.h"
#include "engine/export/job.h"
#include "engine/export/render.h"
#include "engine/export/request.h"
#include "engine/model/cmd_spec.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/command_use.h"

namespace commands::export_ {

using namespace ::export_;

namespace {

using nlohmann::json;

// The job body: the run, with any abnormal end turned into an ordinary error.
void run_job(Job& job, const ExportContext& context, const Request& request) {
  // Holds an error from the start and again after a throw, so finish is reached with a valid
  // outcome on either path. An exception that left this function on the export thread would end
  // the whole process.
  Job::Outcome outcome = util::fail("the export stopped unexpectedly");
  try {
    outcome = run(job, context, request);
  } catch (...) {
    outcome = util::fail("the export stopped unexpectedly");
  }
  job.finish(std::move(outcome));
}

// Everything the export thread uses, held by value or shared ownership, so that nothing points
// into the stack frame of the command, which returns while the export runs.
struct Work {
  std::shared_ptr<Job> job;
  ExportContext context;
  Request request;
};

void* export_thread_main(void* raw) {
  // Takes ownership first, so the work is freed on return from the thread.
  std::unique_ptr<Work> work(static_cast<Work*>(raw));
  // Linux allows 15 characters for a thread name and refuses longer ones; this one has 14.
  pthread_setname_np(pthread_self(), "tembrix-export");
  run_job(*work->job, work->context, work->request);
  return nullptr;
}

// A detached thread of the default stack size; the system's error text when it cannot start.
util::Status start_thread(std::unique_ptr<Work> work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return util::fail(std::strerror(rc));
  // Nobody joins this thread, so it is detached and the system reclaims it when it ends. Its
  // result travels through the job instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  // Released before the thread starts, because from then on the thread owns the object and may
  // already have deleted it by the time pthread_create returns. Nothing below may use raw after a
  // success.
  Work* raw = work.release();
  const int rc = pthread_create(&thread, &attr, export_thread_main, raw);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The thread did not start, so the object is still owned here and has to be freed here.
    delete raw;
    return util::fail(std::strerror(rc));
  }
  return {};
}

// One guard covers both steps, so the captured plugin states and the copied project belong to the
// same moment. The guard ends on return, and the render itself works without it.
ExportContext make_context(engine::Engine& engine) {
  engine::StateGuard state = engine.lock_state();
  // The render works from a copy of the project, which must carry what the plugins hold now.
  commands::capture_plugin_states(*state);
  return engine::seed_session(*state);
}

// No property is required and unknown ones are ruled out, so a command has to declare each
// argument it reads. The array is spelled out because empty braces would not make an empty JSON
// array.
json object_schema(json properties) {
  return {{"type", "object"},
          {"properties", std::move(properties)},
          {"required", json::array()},
          {"additionalProperties", false}};
}

// The options encoding_from_args reads, shared by the mix and the stems. A choice added here needs
// its counterpart there, or it is offered but refused. Delivery targets do not use this group,
// since each of them carries a format of its own.
void add_format_group(json& p) {
  p["format"] = {{"type", "string"},
                 {"enum", {"wav", "flac", "mp3"}},
                 {"description", "Default: from the file extension, else wav"}};
  p["bit_depth"] = ::commands::schema_prop(
      "integer", "wav: 16 (TPDF dither), 24 or 32 (float). flac: 16 or 24. Default 24");
  p["mp3_mode"] = {
      {"type", "string"},
      {"enum", {"cbr", "vbr"}},
      {"description", "mp3: cbr = constant 320 kbps (default), vbr = highest-quality variable bitrate"}};
  p["sample_rate"] = ::commands::schema_prop(
      "integer", "Convert to this rate on the way out, e.g. 44100. Default: the session rate");
  p["dither"] = ::commands::schema_prop("boolean", "TPDF dither when writing 16-bit (default true)");
  p["tags"] = {{"type", "object"},
               {"description", "Metadata written into the file"},
               {"properties",
                {{"title", ::commands::schema_prop("string", "")},
                 {"artist", ::commands::schema_prop("string", "")},
                 {"album", ::commands::schema_prop("string", "")},
                 {"year", ::commands::schema_prop("string", "")},
                 {"track", ::commands::schema_prop("string", "Track number, e.g. 3 or 3/12")}}}};
}

void add_range_group(json& p) {
  p["range"] = {
      {"type", "string"},
      {"enum", {"song", "loop", "custom"}},
      {"description", "song = start to the last clip (default), loop = the loop range, custom = start/end"}};
  // No "type" is given for start and end, because both a number of seconds and a text are
  // accepted; the tail below is left open for the same reason.
  p["start"] = {{"description",
                 "Seconds, or text the timeline understands: \"bar 17\", \"1:23.5\", a section name "
                 "(\"chorus 2\"). Giving start or end means range custom"}};
  p["end"] = {{"description", "Seconds or text, as start (\"last chorus end\", \"end - 8 bars\")"}};
  p["section"] = ::commands::schema_prop("string",
                                         "Export one named section (a marker): \"chorus 2\", \"bridge\", "
                                         "\"last chorus\". Same as start and end at its edges");
  p["tail"] = {
      {"description",
       "What follows the end of the range: \"auto\" keeps rendering until reverb and delay tails have died "
       "away (default for song), \"none\" stops dead (default for loop and custom), or a number of seconds"}};
  p["tail_db"] = ::commands::schema_prop(
      "number", "auto tail: the level in dBFS the tail must fall below (default -80)");
  p["tail_max"] = ::commands::schema_prop("number", "auto tail: longest tail in seconds (default 15)");
}

// Shared by the three commands that render. The background flag is read in export_command.
void add_run_group(json& p) {
  p["background"] = ::commands::schema_prop("boolean",
                                            "Return at once with a job id; follow with export_status, stop "
                                            "with export_cancel. Default false: wait and return the files");
  p["realtime"] = ::commands::schema_prop(
      "boolean",
      "Render at playback speed with hosted plugins in their realtime mode, for a VST3/AU that misbehaves "
      "when bounced offline. Default false (as fast as the machine goes)");
}

}  // namespace

// The shared path of the mix, stems and targets commands, which differ only in the value of asked.
// The result is either the finished export's outcome or, in the background case, a small object
// with the job number.
util::Result<json> export_command(engine::Engine& engine, Asked asked, const json& args) {
  engine::ExportState& slot = engine.export_state();
  ExportContext context = make_context(engine);
  // The request is built against the copied project, not the live one, so names and times resolve
  // to what will be rendered. It comes before begin_export, so bad arguments fail without claiming
  // the slot.
  auto request = build_request(asked, args, context.project);
  if (!request) return util::fail(request.error());
  // From here on the job exists and has to be finished on each path: by run_job, or by hand when
  // the thread cannot start.
  auto begun = begin_export(slot, kind_name(request->kind));
  if (!begun) return util::fail(begun.error());
  std::shared_ptr<Job> job = std::move(*begun);

  // Only a JSON true counts. A text such as "true" or the number 1 leaves the export in the
  // foreground.
  const json* background = args.is_object() && args.contains("background") ? &args["background"] : nullptr;
  if (background != nullptr && background->is_boolean() && background->get<bool>()) {
    // The job pointer is copied because the reply below still reads its number and kind. The
    // context and the request are moved and must not be used after this line.
    auto work = std::make_unique<Work>(Work{job, std::move(context), std::move(*request)});
    if (auto started = start_thread(std::move(work)); !started) {
      // No thread will run the job, so it is finished here with the same error the caller gets.
      job->finish(util::fail(started.error()));
      return util::fail(started.error());
    }
    return json{{"job", job->number()},
                {"state", "running"},
                {"kind", std::string(job->kind())},
                {"note", "follow with export_status; stop with export_cancel"}};
  }
  // In the foreground the same body runs on the calling thread, so the outcome is there as soon as
  // this returns.
  run_job(*job, context, *request);
  std::optional<Job::Outcome> outcome = job->outcome();
  if (!outcome) return util::fail("the export did not finish");
  return std::move(*outcome);
}

// Polls every 20 ms until the export has ended or the time is up. After a timeout the returned
// status still says "running" or "cancelling", so the caller has to look at the state rather than
// assume an end.
json wait_for_export(engine::Engine& engine, std::chrono::milliseconds timeout) {
  // The status lock is never held while waiting, so export_cancel stays free to run.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    json status = export_status(engine.export_state());
    const std::string state = status.value("state", "");
    // A job that is being cancelled has not ended yet, so it is waited for like a running one.
    if (state != "running" && state != "cancelling") return status;
    // Tested after the status is read, so a timeout of zero still gives one current answer. The
    // steady clock keeps changes of the system time from stretching or cutting the wait.
    if (std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {

// Goes straight to the export slot. Unlike an export, it copies no session and so does not take
// the state lock here.
commands::CmdResult status_command(engine::Engine& engine, const json&) {
  return export_status(engine.export_state());
}

commands::CmdResult cancel_command(engine::Engine& engine, const json&) {
  return cancel_export(engine.export_state());
}

// The assistant's step lines of the commands below.
std::string export_mix_line(const commands::Json& args, const model::Project&) {
  using step_text::member, step_text::file_name;
  const std::string file = file_name(member(args, "path"));
  return file.empty() ? std::string("Export mix") : "Export mix to " + file;
}

std::string export_stems_line(const commands::Json& args, const model::Project&) {
  using step_text::member, step_text::text_of;
  const commands::Json* tracks = member(args, "tracks");
  // A list of tracks takes precedence over the kind of stems: one entry gives "Export 1 stem",
  // three give "Export 3 stems". An empty list falls through to the general wording.
  if (tracks != nullptr && tracks->is_array() && !tracks->empty())
    return "Export " + std::to_string(tracks->size()) + " stem" + (tracks->size() == 1 ? "" : "s");
  const std::string* stems = text_of(args, "stems");
  // Only "buses" changes the wording. A missing or different value reads as tracks, the default in
  // the schema.
  return stems != nullptr && *stems == "buses" ? "Export bus stems" : "Export track stems";
}

// The name of one item of "targets": the item when it is a text, else its "name" or "preset"
// text; null for anything else.
const commands::Json* export_target_name(const commands::Json& t) {
  using step_text::text_of;
  if (t.is_string()) return &t;
  if (!t.is_object()) return nullptr;
  // A name of its own goes before the preset: {"preset": "loud", "name": "Club"} is shown as
  // "Club". The result points into the arguments, so it must not outlive them.
  return text_of(t, "name") ? &t["name"] : text_of(t, "preset") ? &t["preset"] : nullptr;
}

std::string export_targets_line(const commands::Json& args, const model::Project&) {
  using step_text::member;
  std::string names;
  if (const commands::Json* targets = member(args, "targets"); targets != nullptr && targets->is_array())
    for (const commands::Json& t : *targets)
      if (const commands::Json* label = export_target_name(t); label != nullptr)
        names += (names.empty() ? "" : ", ") + label->get<std::string>();
  return names.empty() ? "Export delivery masters" : "Export masters: " + names;
}

// The facts of their results.
std::string export_mix_facts(const commands::Json& result) {
  step_text::FactList facts;
  facts.add(step_text::one_decimal(result, "integrated_lufs"), "", " LUFS");
  facts.add(step_text::one_decimal(result, "true_peak_dbtp"), "", " dBTP");
  return facts.text();
}

// Stems and delivery masters: how many files, and whether all met their targets.
std::string export_files_facts(const commands::Json& result) {
  step_text::FactList facts;
  if (auto n = step_text::length_of(result, "files"))
    facts.add(std::to_string(*n) + (*n == 1 ? " file" : " files"));
  // The verdict is added only when the result carries it as a boolean; otherwise the line has just
  // the number of files.
  if (result.is_object() && result.contains("all_within_tolerance") &&
      result["all_within_tolerance"].is_boolean())
    facts.add(result["all_within_tolerance"] == true ? "on target" : "a target was missed");
  return facts.text();
}

// The handler of the export command that asks for `A`.
template <Asked A>
util::Result<json> export_as(engine::Engine& engine, std::string_view, const json& args) {
  // The kind is a template argument, so each command gets a plain function whose address fits the
  // handler field. The unnamed text parameter is there only for the handler's signature.
  return export_command(engine, A, args);
}

// A mix export counts with the kind of file it writes.
std::optional<analytics::Feature> export_mix_use(const commands::Json& args) {
  return analytics::Feature{
      analytics::FeatureKind::Export,
      analytics::export_kind_from_format(commands::arg_str(args, "format").value_or("wav"))};
}

}  // namespace

// Builds the list afresh on each call. Each exporting command starts from an empty object, adds
// the shared groups it needs and then its own properties, and finally moves the object into its
// entry. The texts are what a caller is told about the commands, so they have to change together
// with the behaviour they describe.
commands::CommandList command_list() {
  using commands::Files;
  ::commands::CommandList out;

  json mix = json::object();
  add_format_group(mix);
  add_range_group(mix);
  add_run_group(mix);
  mix["path"] = ::commands::schema_prop(
      "string",
      "Output file. The extension picks the format. Default: <project name> in the project's bounces folder");
  // Here the default is true, while the stems command below has a property of the same name that
  // defaults to false.
  mix["master"] = ::commands::schema_prop(
      "boolean",
      "false = leave out the master chain and master fader (the raw sum of the tracks). Default true");
  out.push_back({.spec = {"export_mix",
                          "Bounce the mix to one file: WAV (16-bit dithered, 24-bit, 32-bit float), FLAC "
                          "(16/24) or MP3 (320 kbps or VBR), optionally at another sample rate and with "
                          "tags. Renders a private copy of the session, so playback and the project are not "
                          "disturbed. Returns the file with its duration, integrated LUFS and true peak.",
                          object_schema(std::move(mix)), true},
                 .handler = &export_as<Asked::Mix>,
                 .renders = true,
                 .files = Files::at_path_or_dir,
                 .describe = &export_mix_line,
                 .facts = &export_mix_facts,
                 .feature = &export_mix_use});

  // Uses the same groups as the mix, but writes a set of files, so it takes a folder and a prefix
  // in place of a single path.
  json stems = json::object();
  add_format_group(stems);
  add_range_group(stems);
  add_run_group(stems);
  stems["dir"] = ::commands::schema_prop(
      "string", "Folder to write into. Default: Stems inside the project's bounces folder");
  stems["stems"] = {{"type", "string"}, {"enum", {"tracks", "buses"}}, {"description", "Default tracks"}};
  stems["tracks"] = {
      {"type", "array"},
      {"items", {{"type", "string"}}},
      {"description",
       "Only these tracks or buses (ids or names). Muted ones are rendered too when named here"}};
  stems["master"] = ::commands::schema_prop(
      "boolean", "true = run every stem through the master chain and fader as well. Default false");
  stems["prefix"] = ::commands::schema_prop("string", "Put in front of every file name, e.g. the song title");
  stems["click"] =
      ::commands::schema_prop("boolean",
                              "Also export each click track as a stem of its own (a click track is left out "
                              "otherwise, as is any track on a monitor-only output). Default false");
  out.push_back(
      {.spec = {"export_stems",
                "Export stems: one file per track, or per bus, all the same length so they line up at zero. "
                "stems \"tracks\" (default) = every audible track with clips, each through its own inserts, "
                "fader, pan, its bus and its sends (so a vocal stem carries its own reverb); a list in "
                "`tracks` picks certain tracks or buses. stems \"buses\" = one file per bus (everything "
                "routed or sent into it) plus one for each track that goes straight to the master: that set "
                "always sums to the mix exactly. Files are named NN Name from the track order. Without the "
                "master chain (default) the stems sum to the mix as long as the buses hold only linear "
                "effects (EQ, reverb, delay); the result says when they do not.",
                object_schema(std::move(stems)), true},
       .handler = &export_as<Asked::Stems>,
       .renders = true,
       .files = Files::at_path_or_dir,
       .describe = &export_stems_line,
       .facts = &export_files_facts,
       .feature = &usage::counts_as<analytics::FeatureKind::Stems>});

  // Leaves out the format group, because format, bit depth, rate and dither belong to each target.
  // The tags are given once for the whole command and go into every file.
  json targets = json::object();
  add_range_group(targets);
  add_run_group(targets);
  targets["dir"] =
      ::commands::schema_prop("string", "Folder to write into. Default: the project's bounces folder");
  targets["name"] = ::commands::schema_prop(
      "string", "Base file name (default: the project name). Files are named <name> - <target>");
  // Describes the object form that target_from_value reads. It is built on its own so that it can
  // be moved into the "anyOf" below, beside the plain preset name.
  json target_object = {
      {"type", "object"},
      {"properties",
       {{"name", ::commands::schema_prop("string", "Used in the file name")},
        {"preset", ::commands::schema_prop("string", "Start from a preset and change what is given here")},
        {"lufs",
         ::commands::schema_prop("number", "Integrated loudness target. Omit to keep the mix's own level")},
        {"ceiling_db", ::commands::schema_prop("number", "True-peak ceiling in dBTP (default -1)")},
        {"format", {{"type", "string"}, {"enum", {"wav", "flac", "mp3"}}}},
        {"bit_depth", ::commands::schema_prop("integer", "16, 24 or 32")},
        {"mp3_mode", {{"type", "string"}, {"enum", {"cbr", "vbr"}}}},
        {"sample_rate", ::commands::schema_prop("integer", "")},
        {"dither", ::commands::schema_prop("boolean", "")}}}};
  targets["targets"] = {{"type", "array"},
                        {"description", "Default [\"streaming\", \"loud\", \"archive\"]"},
                        {"items",
                         {{"description", "A preset name, or an object"},
                          {"anyOf", json::array({{{"type", "string"}}, std::move(target_object)})}}}};
  targets["tags"] =
      ::commands::schema_prop("object", "Metadata for every file: title, artist, album, year, track");
  out.push_back(
      {.spec =
           {"export_targets",
            "Render several masters of the mix in one go, each to its own loudness, true-peak ceiling and "
            "format. The mix is rendered once; for every target the limiter that ends the master chain (the "
            "one master_match_loudness uses, or a default one) is set on a private copy until the written "
            "file measures on target, so the session's master settings are exactly as they were afterwards. "
            "Targets are preset names or objects. Presets: streaming (-14 LUFS, -1 dBTP, 24-bit WAV), loud "
            "(-9 LUFS, -1 dBTP, 24-bit WAV), archive (24-bit WAV at the mix's own level, limiter as it is in "
            "the session), cd (16-bit 44.1 kHz WAV at the mix's own level), mp3 (-14 LUFS, -1 dBTP, 320 kbps "
            "MP3). Each file comes back with the LUFS and true peak measured from the file itself and "
            "whether it is within tolerance (0.5 LU, never over the ceiling).",
            object_schema(std::move(targets)), true},
       .handler = &export_as<Asked::Targets>,
       .renders = true,
       .files = Files::at_path_or_dir,
       .describe = &export_targets_line,
       .facts = &export_files_facts,
       .feature = &usage::counts_as<analytics::FeatureKind::DeliveryTargets>});

  // Takes no arguments, and the schema rules out extra ones. There is no job number to pass, as
  // the status comes from the engine's one export slot.
  out.push_back({.spec = {"export_status",
                          "Progress of the running export (0-1 and what it is doing), or the files and "
                          "measurements of the last one that finished.",
                          object_schema(json::object()), true},
                 .handler = &commands::call<&status_command>,
                 .describe = [](const commands::Json&, const model::Project&) -> std::string {
                   return "Check the export";
                 }});
  // Like the status, it acts on whatever export the slot holds, so it needs no job number either.
  out.push_back({.spec = {"export_cancel", "Stop the running export and remove the files it had written.",
                          object_schema(json::object()), true},
                 .handler = &commands::call<&cancel_command>,
                 .describe = [](const commands::Json&, const model::Project&) -> std::string {
                   return "Cancel the export";
                 }});
  return out;
}

}  // namespace commands::export_
