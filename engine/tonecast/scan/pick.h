#pragma once
// Between the song scan and a capture: which stretches of a candidate rig a capture uses, and
// how a list of regions (each with its stereo angle) is taken out of the mix and isolated into
// one plain record of 48 kHz material that the capture job starts from.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tonecast/scan/beam.h"
#include "engine/tonecast/scan/isolate.h"
#include "engine/tonecast/scan/song.h"
#include "engine/util/result.h"

namespace tonecast::song {

struct Pick {
  double start = 0;  // seconds from the start of the scanned range
  double end = 0;
  float angle = 0;
  float weight = 0;  // max(stretch confidence, 0.05)
};

// `longest`: seconds from one stretch at most; `most`: seconds in all.
util::Result<std::vector<Pick>> pick(const ScanResult& result, std::string_view id, double longest,
                                     double most);

// The candidate whose id equals the trimmed `id` without regard to letter case; null for none.
const Candidate* find_candidate(const ScanResult& result, std::string_view id);
// Drops every note that begins "Taken from", keeping the order of the rest.
void drop_taken_from_notes(std::vector<std::string>& notes);

struct CaptureOptions {
  bool refine = true;
  float width = 0.2617994f;  // π/12
  float floor = 0.3f;
};

struct CaptureRegion {
  double start = 0;  // seconds from the loaded source's first sample
  double end = 0;
  float angle = 0;
  float weight = 0;
};

// One region taken out of the mix: its isolation (48 kHz) and the weight it carries.
struct RegionPart {
  isolate::Isolated isolated;
  float weight = 0;
};

// What a song capture hands the capture job: every region already isolated at 48 kHz (so the
// job's own isolation is "none") and the quick learning choice.
struct CaptureInput {
  std::vector<float> section;         // the first region's isolated signal
  std::vector<float> second_section;  // a second copy of it
  std::string rig_name;
  std::string source_name;
  std::optional<std::vector<float>> di;  // one channel at 48 kHz
  float rate = 48000;
  bool bass = false;
  isolate::Option isolation = isolate::Option::None;
  int learn = 1;                  // quick
  std::vector<RegionPart> parts;  // the regions after the first
  isolate::Isolated first;
  float first_weight = 0;
};

struct Extracted {
  isolate::Isolated isolated;
  stereo::Beam beam;
};

Extracted extract_with(std::span<const float> left, std::span<const float> right, bool bass,
                       const CaptureOptions& options, float rate, float angle);

util::Result<CaptureInput> capture_input_with(std::span<const float> left, std::span<const float> right,
                                              bool bass, const std::vector<CaptureRegion>& regions,
                                              std::optional<std::vector<float>> di, float rate,
                                              std::string rig_name, std::string source_name,
                                              const CaptureOptions& options);

}  // namespace tonecast::song
