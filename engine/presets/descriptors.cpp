#include "engine/presets/descriptors.h"

namespace presets::descriptors {

std::vector<std::string> words(const Desc& d, bool instrument) {
  std::vector<std::string> out;
  if (d.brightness < 0.32F) {
    out.emplace_back("dark");
  } else if (d.brightness > 0.62F) {
    out.emplace_back("bright");
  }
  if (d.width > 0.12F) {
    out.emplace_back("wide");
  } else if (d.width < 0.01F) {
    out.emplace_back("mono");
  }
  if (instrument) {
    if (d.attack_ms > 120.0F) {
      out.emplace_back("slow attack");
    } else if (d.attack_ms < 12.0F) {
      out.emplace_back("punchy");
    }
    if (d.sustain > 0.6F) {
      out.emplace_back("sustained");
    } else if (d.sustain < 0.12F) {
      out.emplace_back("plucky");
    }
    if (d.pitched < 0.35F) out.emplace_back("percussive");
  } else if (d.tail_s > 0.8F) {
    out.emplace_back("long tail");
  }
  if (d.low_end > 0.45F) out.emplace_back("deep");
  if (d.noisiness > 0.45F) out.emplace_back("gritty");
  if (d.movement > 0.35F) out.emplace_back("evolving");
  return out;
}

}  // namespace presets::descriptors
