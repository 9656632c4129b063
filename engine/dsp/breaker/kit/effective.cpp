// The user's sample assignments laid over a kit manifest (kit::effective).

#include <algorithm>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/library/names.h"

namespace dsp::breaker::kit {
namespace {

// The file name without its extension, bytes that are not UTF-8 replaced; "Sample" when the
// path has no ordinary last name. Trailing separators and "." parts do not hide the name
// ("kicks/Kick 01.wav/" is still Kick 01).
std::string stem_of(const std::string& file) {
  const std::string last = folder_components(file).filename().string();
  if (last.empty() || last == "." || last == "..") return "Sample";
  // Only the last extension goes: "Kick.01.wav" gives "Kick.01". A name whose only dot comes
  // first, such as ".wav", is kept whole.
  const std::size_t dot = last.rfind('.');
  return library::valid_text(dot == std::string::npos || dot == 0 ? last : last.substr(0, dot));
}

LayerDef full_layer(RrDef rr) {
  LayerDef l;
  l.vel = {1, 127};
  l.rr.push_back(std::move(rr));
  return l;
}

uint8_t clamp_vel(uint8_t v) { return std::clamp<uint8_t>(v, 1, 127); }

}  // namespace

// Works on a copy and applies the assignments in order, each seeing the result of those before it,
// so two "rr" entries for one note add two takes.
Manifest effective(const Manifest& manifest, const std::vector<Assign>& samples) {
  Manifest out = manifest;
  for (const Assign& a : samples) {
    // A microphone the kit does not have falls back to its first one, and to "main" when it lists
    // none.
    const std::string mic = a.mic && std::find(out.mics.begin(), out.mics.end(), *a.mic) != out.mics.end()
                                ? *a.mic
                            : out.mics.empty() ? std::string("main")
                                               : out.mics.front();
    RrDef rr;
    rr.files[mic] = a.file;
    auto pad =
        std::find_if(out.pads.begin(), out.pads.end(), [&](const PadDef& p) { return p.note == a.note; });
    if (pad == out.pads.end()) {
      PadDef p;
      p.note = a.note;
      p.name = a.name ? *a.name : stem_of(a.file);
      p.group = "perc";
      out.pads.push_back(std::move(p));
      std::stable_sort(out.pads.begin(), out.pads.end(),
                       [](const PadDef& x, const PadDef& y) { return x.note < y.note; });
      // Adding and sorting move the pads, so the new one has to be looked up again by note.
      pad = std::find_if(out.pads.begin(), out.pads.end(), [&](const PadDef& p) { return p.note == a.note; });
    }
    if (a.name) pad->name = *a.name;
    auto& layers = pad->layers;
    // Without a layer number the last layer is meant. A pad without layers gives 0, which fails
    // the size tests below and leads to a single full-range layer.
    const std::size_t target = a.layer ? *a.layer : (layers.empty() ? 0 : layers.size() - 1);
    if (a.mode == "add_layer") {
      uint8_t lo = a.vel ? clamp_vel((*a.vel)[0]) : 100;
      uint8_t hi = a.vel ? clamp_vel((*a.vel)[1]) : 127;
      if (lo > hi) std::swap(lo, hi);
      std::vector<LayerDef> kept;
      for (const LayerDef& l : layers) {
        // Cuts the new range out of the old layers. One that spans both ends is split and both
        // parts keep its takes: 1 to 127 with 40 to 80 added becomes 1 to 39, 40 to 80 and 81 to
        // 127.
        if (l.vel[1] < lo || l.vel[0] > hi) {
          kept.push_back(l);
          continue;
        }
        if (l.vel[0] < lo) kept.push_back(LayerDef{{l.vel[0], static_cast<uint8_t>(lo - 1)}, l.rr});
        if (l.vel[1] > hi) kept.push_back(LayerDef{{static_cast<uint8_t>(hi + 1), l.vel[1]}, l.rr});
      }
      kept.push_back(LayerDef{{lo, hi}, {rr}});
      std::stable_sort(kept.begin(), kept.end(),
                       [](const LayerDef& x, const LayerDef& y) { return x.vel[0] < y.vel[0]; });
      layers = std::move(kept);
    } else if (a.mode == "layer") {
      // Replaces the takes but leaves the layer its velocity range.
      if (target < layers.size())
        layers[target].rr = {rr};
      else
        layers = {full_layer(rr)};
    } else if (a.mode == "rr") {
      if (target < layers.size())
        layers[target].rr.push_back(rr);
      else
        layers = {full_layer(rr)};
    } else {
      // Any other mode replaces all the pad's layers and, unless a name was given, names the pad
      // after the file.
      layers = {full_layer(rr)};
      if (!a.name) pad->name = stem_of(a.file);
    }
  }
  out.normalise();
  return out;
}

}  // namespace dsp::breaker::kit
