/*
 * Builds demo tracks, clips and effects by sending named commands to the engine. Commands go
 * through demo_command, and a helper stops at its first failure and returns that error. Audio
 * reaches the engine as WAV files: demo_clip_import writes one, or takes one already made, and
 * import_named imports it and names the clip.
 */
#include "headless/demo/demo_commands.h"

#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/util/utf8.h"
#include "headless/demo/keys_notes.h"
#include "headless/demo/synthesis.h"

namespace app::demo {
namespace {

// A time in seconds as a sample index: truncated toward zero, never below 0.
std::size_t sample_at(double seconds) {
  const double s = seconds * static_cast<double>(k_rate);
  // The test also sends NaN to 0, since NaN > 0 is false.
  return s > 0 ? static_cast<std::size_t>(s) : 0;
}

// clip_import of `file` at `start` on the track, then clip_set {name}; the clip's id.
util::Result<std::string> import_named(const DemoContext& ctx, std::string_view track_id,
                                       std::string_view name, const std::filesystem::path& file,
                                       double start) {
  // A path may hold any bytes, while nlohmann::json throws when it prints a string that is not
  // valid UTF-8.
  auto imported =
      demo_command(ctx.engine, "clip_import",
                   {{"track", track_id}, {"path", util::mended_utf8(file.string())}, {"start", start}});
  if (!imported) return util::fail(imported.error());
  std::optional<std::string> id = result_id(*imported);
  if (!id) return util::fail("no clip id");
  auto named = demo_command(ctx.engine, "clip_set", {{"clip", *id}, {"name", name}});
  if (!named) return util::fail(named.error());
  return std::move(*id);
}

}  // namespace

util::Result<nlohmann::json> demo_command(engine::Engine& engine, std::string_view name,
                                          nlohmann::json args) {
  commands::CmdResult result = engine.command(name, std::move(args));
  // A refusal "no such track" of track_set comes back as "track_set: no such track".
  if (!result) return util::fail(std::string(name) + ": " + result.error());
  return std::move(*result);
}

util::Result<std::string> demo_track_add(engine::Engine& engine, std::string_view kind, std::string_view name,
                                         std::string_view colour, double volume_db, double pan) {
  auto added = demo_command(engine, "track_add", {{"kind", kind}, {"name", name}, {"color", colour}});
  if (!added) return util::fail(added.error());
  std::optional<std::string> id = result_id(*added);
  if (!id) return util::fail("no track id");
  // This needs the id from track_add, so it is a second command; if it fails, nothing here removes
  // the added track.
  auto set = demo_command(engine, "track_set", {{"track", *id}, {"volume_db", volume_db}, {"pan", pan}});
  if (!set) return util::fail(set.error());
  return std::move(*id);
}

util::Result<std::string> demo_clip_import(const DemoContext& ctx, std::string_view track_id,
                                           std::string_view name, std::span<const float> left, double start,
                                           double end, std::optional<std::span<const float>> right) {
  // With a made folder its file is imported as it stands; left, right and end go unused.
  if (ctx.made) return import_named(ctx, track_id, name, *ctx.made / (std::string(name) + ".wav"), start);
  const std::filesystem::path file = ctx.folder / (std::string(name) + ".wav");
  // Clamping keeps the subspans in range: with 1000 samples in left, a start at sample 1200 gives
  // first = last = 1000, so no samples. An end before start gives none either.
  const std::size_t first = std::min(sample_at(start), left.size());
  const std::size_t last = std::max(first, std::min(sample_at(end), left.size()));
  std::vector<std::span<const float>> channels{left.subspan(first, last - first)};
  // Only samples up to last matter: with last = 500, a right channel of 600 passes beside a left
  // of 1000.
  if (right && right->size() < last) return util::fail("the right channel is shorter than the left");
  if (right) channels.push_back(right->subspan(first, last - first));
  // Written beside and renamed over the old file, so another run building the demo at the
  // same time never imports a half-written file.
  const std::filesystem::path part = file.string() + "." + std::to_string(::getpid()) + ".part";
  // The removal's own error is dropped, so the caller gets the reason the write failed.
  if (auto written = media::write_wav_truncated16(part, channels, 32767.0, k_rate); !written) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return util::fail(written.error());
  }
  std::error_code ec;
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return util::fail("cannot write " + file.string() + ": " + ec.message());
  }
  // The file begins at the sample for start, not at time zero, so start is passed on to place the
  // clip.
  return import_named(ctx, track_id, name, file, start);
}

// Unlike a track or clip, an effect whose answer has no id is no error: the result succeeds with
// an empty optional, so callers check both layers.
util::Result<std::optional<std::string>> demo_fx_add(engine::Engine& engine, std::string_view target,
                                                     std::string_view type, const nlohmann::json& params) {
  auto added = demo_command(engine, "fx_add", {{"target", target}, {"type", type}, {"params", params}});
  if (!added) return util::fail(added.error());
  return result_id(*added);
}

}  // namespace app::demo
