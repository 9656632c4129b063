#pragma once
// The vocal rhythm family by type name: "halftime", "resonance", "voice" and "rider" (exact,
// case-sensitive). Engine thread; allocates.

#include <memory>
#include <string_view>

namespace dsp {
class Processor;
}

namespace dsp::vocal_rhythm {

// A new device of that type in its default state, prepared at 48 kHz; null for other names.
std::unique_ptr<Processor> create(std::string_view type);

}  // namespace dsp::vocal_rhythm
