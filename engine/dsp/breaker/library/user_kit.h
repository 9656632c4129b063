#pragma once
// Keeping a reshaped kit as the user's own: a new folder under Kits/user with every sample the
// kit plays as 48 kHz 24-bit FLAC (copied when it already is one), a kit.json that carries the
// user's pad and mic settings as the kit's own, and the source kit's licence files. Written
// under a hidden work name and renamed into place. Runs on the caller's thread; no locks.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/dsp/breaker/state.h"
#include "engine/util/result.h"

namespace dsp::breaker::library {

// The new kit folder. Errors: "this Breaker has no kit to save", the manifest reader's,
// "give the kit a name", "cannot create <path>: <reason>", the decoder's, "cannot copy
// <path>: <reason>", the FLAC writer's, "cannot move the kit into place: <reason>".
util::Result<std::filesystem::path> save_user_kit(const std::filesystem::path& root,
                                                  const state::State& state, const std::string& name,
                                                  const std::optional<std::string>& category);

}  // namespace dsp::breaker::library
