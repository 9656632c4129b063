#pragma once
// Keeping a reshaped kit as the user's own: a new folder under Kits/user with every sample the
// kit plays as 48 kHz 24-bit FLAC (copied when it already is one), a kit.json that carries the
// user's pad and mic settings as the kit's own, and the source kit's licence files. Written
// under a hidden work name and renamed into place. Runs on the caller's thread; no locks.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/breaker/state.h"
#include "engine/util/result.h"

namespace dsp::breaker::kit {
struct Manifest;
}

namespace content::kits {

// The two ends of writing a user kit, shared by every writer of one. `open_user_kit` empties
// and makes <root>/user/<work_prefix><id>/samples and returns <root>/user/<work_prefix><id>;
// error "cannot create <path>: <reason>", the path being the samples folder when
// `name_samples` is set and the work folder otherwise. `place_user_kit` writes the manifest as kit.json
// into that folder and renames it to <root>/user/<id>, an older kit of that id removed first;
// errors: the system's text, "cannot move the kit into place: <reason>".
util::Result<std::filesystem::path> open_user_kit(const std::filesystem::path& root,
                                                  std::string_view work_prefix, const std::string& id,
                                                  bool name_samples);
util::Result<std::filesystem::path> place_user_kit(const std::filesystem::path& root,
                                                   const std::filesystem::path& work,
                                                   const dsp::breaker::kit::Manifest& manifest);

// The new kit folder. Errors: "this Breaker has no kit to save", the manifest reader's,
// "give the kit a name", "cannot create <path>: <reason>", the decoder's, "cannot copy
// <path>: <reason>", the FLAC writer's, "cannot move the kit into place: <reason>".
util::Result<std::filesystem::path> save_user_kit(const std::filesystem::path& root,
                                                  const dsp::breaker::state::State& state,
                                                  const std::string& name,
                                                  const std::optional<std::string>& category);

}  // namespace content::kits
