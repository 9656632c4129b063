#pragma once
// One parsed SFZ becomes an instrument manifest and the import report: which regions can be
// used (and why the others cannot), their opcodes read into plain values, keyswitch
// articulations with their release and legato companions, zones, family and playing profile,
// range and a few playing values. Touches the disk only to find samples and read their WAV
// sampler chunks. Never fails. Calling thread.

#include <filesystem>
#include <string>
#include <utility>

#include "engine/content/sfz/parser.h"
#include "engine/content/sfz/report.h"
#include "engine/dsp/sampled/format.h"

namespace dsp::sampled::sfz {

std::pair<dsp::sampled::format::Manifest, ImportReport> convert(const std::filesystem::path& path,
                                                                const Sfz& sfz, const std::string& name);

}  // namespace dsp::sampled::sfz
