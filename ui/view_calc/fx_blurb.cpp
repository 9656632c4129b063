/*
 * Gives the one-line description of a built-in instrument or effect from its entry id. fx_blurb
 * takes the part of the id after the first colon and looks it up by binary search in a constant
 * table sorted by type. The table is built at compile time and never changes, so lookups share no
 * mutable state.
 */
#include "ui/view_calc/fx_blurb.h"

#include <algorithm>
#include <array>
#include <utility>

namespace app::arrange {
namespace {

using Blurb = std::pair<std::string_view, std::string_view>;

// Sorted by type for the binary search.
constexpr std::array k_blurbs = {
    Blurb{"amp", "Guitar and bass amp with a cabinet"},
    Blurb{"bassenh", "Makes kick and bass audible on phones and small speakers"},
    Blurb{"breaker", "Drum sampler: recorded and electronic kits, velocity layers, mics and per-pad shaping"},
    Blurb{"buscomp", "Glue for the mix bus or drum bus"},
    Blurb{
        "chop",
        "Vocal chop instrument: cut a vocal into pads and play the cuts as a melody, with stutter, glide and "
        "effects"},
    Blurb{"chorus", "Thickening, doubling and movement"},
    Blurb{"clipper", "Shaves peaks off drums, 808s or a mix before the limiter"},
    Blurb{"compressor", "Evens out level; can be keyed from another track for ducking"},
    Blurb{"deesser", "Turns down harsh esses on a vocal"},
    Blurb{"delay", "Echoes in five styles: digital, tape, analog, space echo and ping-pong"},
    Blurb{"drums", "Twelve synthesized drum pads in four kits, played from the step grid"},
    Blurb{"eq", "Parametric EQ with a spectrum display and dynamic bands"},
    Blurb{"fet", "Fast, aggressive compressor with colour; catches vocal peaks and smashes drums"},
    Blurb{"flanger", "Jet sweeps, from subtle to through-zero"},
    Blurb{"gate", "Closes between hits or phrases to cut bleed and noise"},
    Blurb{"halftime", "Halftime, stutter, reverse and tape-stop on the beat"},
    Blurb{"imager", "Stereo width, with the low end kept in the middle"},
    Blurb{"limiter", "Stops peaks at a ceiling; the last device on the master"},
    Blurb{"multiband", "Compression in three frequency bands"},
    Blurb{"opto", "Slow, smooth leveller that follows the performance"},
    Blurb{"phaser", "Sweeping notches for swirl and movement"},
    Blurb{"resonance", "Smooths harsh, ringing frequencies only when they stick out"},
    Blurb{"retro", "Vintage texture: vinyl, wobble, tape, bit-crush and a small dark room"},
    Blurb{"reverb", "Plates, halls, rooms, chambers and huge evolving spaces"},
    Blurb{"rider", "Rides a vocal's level toward a target before compression"},
    Blurb{
        "salvage",
        "Crate-digging sampler: dig up short original 60s-80s style records and chop them on their own beats "
        "onto pads, tuned to your song"},
    Blurb{"sampled",
          "Plays recorded instruments (Tembrix Capture recordings and SFZ imports): strings, hammer-ons, "
          "slides, "
          "articulations"},
    Blurb{"saturator", "Warmth, drive and distortion"},
    Blurb{"synth", "A simple subtractive synth: one oscillator, a filter and an envelope"},
    Blurb{"tide", "Wavetable synth with a large preset library"},
    Blurb{"transient", "More or less attack and sustain on drums"},
    Blurb{"tremolo", "Level pulses and auto-pan, free or on the beat"},
    Blurb{"tubeeq", "Passive-style EQ: deep, tight lows and silky air, with tube warmth"},
    Blurb{"utility", "Polarity flip, mic alignment delay, mono and trim"},
    Blurb{"videz", "Analog-style mono/duo synth: fat basses, gliding leads, arpeggiator and step sequencer"},
    Blurb{"vocoder", "Vocoder: the voice makes a synth or another track speak the words"},
    Blurb{"voice", "Deeper, higher, robot or a different-sized voice, live"},
};
// Fails the build when an entry is added or lost without this number being changed. It checks the
// count and not the order, so a new entry has to be put in its sorted place by hand, or the search
// can miss it and its neighbours.
static_assert(k_blurbs.size() == 37);

}  // namespace

// The returned view points at a string literal in the table, so it stays valid after entry_id is
// gone.
std::optional<std::string_view> fx_blurb(std::string_view entry_id) noexcept {
  const std::size_t colon = entry_id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Whatever stands before the colon is ignored. When the colon is the last character, substr
  // starts exactly at the end and gives an empty type, which matches no entry. With a second
  // colon, as in "a:b:eq", the type is "b:eq" and is not found either.
  const std::string_view type = entry_id.substr(colon + 1);
  // The comparison is by bytes, so case counts: "EQ" does not find "eq".
  const auto it = std::lower_bound(k_blurbs.begin(), k_blurbs.end(), type,
                                   [](const Blurb& b, std::string_view t) { return b.first < t; });
  // lower_bound gives the first entry not below the type, which need not be equal: "drum" lands on
  // "drums" and is turned away here. A type past the last entry gives end(), which must be tested
  // before it is read.
  if (it == k_blurbs.end() || it->first != type) return std::nullopt;
  return it->second;
}

}  // namespace app::arrange
