#pragma once
// Where the drum splitter's model file lives and how it is got: $TEMBRIX_BREAKER_MODEL when
// set, else the copy in the models folder when its digest is the published one, else a fresh
// download from the packs server. The loaded network is cached for the process. `get` runs on
// the extraction job's thread and blocks on file and network I/O; the cache's lock is never
// held across either.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/util/result.h"

namespace content::extract::net {
struct Net;
}

namespace content::extract::model {

inline constexpr const char* k_file_name = "breaker-split-2.bin";

using NetRef = std::shared_ptr<const net::Net>;
using Progress = std::function<void(uint64_t done, uint64_t total)>;

// The models folder among the caches (the model can always be fetched again).
std::filesystem::path dir();

// The digest the downloaded model must have, 64 lower-case hexadecimal digits: the one set
// here, else $TEMBRIX_BREAKER_MODEL_SHA256 when it holds one. Empty (the default, until a
// model is published) leaves the downloaded and cached file unchecked; every other step runs
// as usual. Any thread.
std::string expected_digest();
void set_expected_digest(std::string digest);

// Whether a model is at hand: $TEMBRIX_BREAKER_MODEL is set to UTF-8 text, or the model file
// exists. Reads no content. Command thread.
bool installed();

// The network. Errors: "cannot read the splitter model <path>: <reason>", "could not download
// the drum splitter (<reason>)", "the downloaded drum splitter did not match its checksum; try
// again", the system's text when the file cannot be stored, and the model reader's messages.
util::Result<NetRef> get(const Progress& progress);

// Forgets the cached network (tests that swap models).
void forget();

}  // namespace content::extract::model
