#pragma once
// User wavetables: a table made from a generator, from harmonic lists, from a pitched audio
// note or by resampling the patch, packed into a compact self-contained record that travels
// in the device state and the project file. Packed: frames x harmonics records of 4 bytes
// (16-bit amplitude relative to the table's loudest harmonic, 16-bit phase as a fraction of
// a turn, both little-endian), in standard base64.
//
// Pure functions; any thread but the audio thread (they allocate).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

#include "engine/dsp/tide/wavetables.h"
#include "engine/util/result.h"

namespace dsp::tide::recipes {

struct UserTable {
  std::string name;
  std::string about;         // where it came from, e.g. "resynthesised from audio"
  std::uint64_t frames = 1;  // used as 1..32
  std::uint64_t harm = 1;    // used as 1..1023
  std::string data;          // base64 of the packed harmonic records

  bool operator==(const UserTable&) const = default;

  // Packs at most 32 spectra with harmonics 1..clamp(harm, 1, 1023); the peak is taken over
  // every given spectrum (also those past the 32nd).
  static UserTable from_spectra_harm(std::string name, std::string about,
                                     std::span<const tables::Spectrum> spectra, std::size_t harm);
  // Exactly clamp(frames, 1, 32) spectra of 1024 bins, not normalised; undecodable data or
  // records past its end give silent bins.
  std::vector<tables::Spectrum> spectra() const;
};

// {"name","about","frames","harm","data"} in that order, and back ("missing field `<key>`"
// or "field `<key>` has the wrong type").
nlohmann::ordered_json to_json(const UserTable& table);
util::Result<UserTable> from_json(const nlohmann::json& value);

// One or more lists of harmonic amplitudes from the fundamental up, spread over F frames
// (one list: every frame the same; several: key frames crossfaded), bins 1..256 in sine phase.
std::vector<tables::Spectrum> partial_spectra(std::span<const std::vector<float>> keys, std::size_t frames);

// Single-cycle frames cut from a pitched note: `pitch` holds one f0 (Hz) per `hop` samples,
// 0 or outside 30..2000 Hz unvoiced. Frames spread over the middle 80 % of the voiced hops.
util::Result<std::vector<tables::Spectrum>> resynth_spectra_harm(std::span<const float> samples,
                                                                 std::span<const float> pitch,
                                                                 std::size_t hop, std::size_t frames,
                                                                 std::size_t harm, float sample_rate);

}  // namespace dsp::tide::recipes

namespace dsp::tide::tables {

// The playable table and the panel's display of a user table (normalised, not cached).
std::shared_ptr<const Table> get_user(const recipes::UserTable& table);
std::shared_ptr<const Display> display_user(const recipes::UserTable& table);

}  // namespace dsp::tide::tables
