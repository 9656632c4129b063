#pragma once
// Hearing a rig without a device: its gain stages alone, or the whole rig as the device plays
// it (without the chain's pedals and rack units and without A/B). Offline, on the calling
// thread; each render makes its own channel or player.

#include <array>
#include <span>
#include <vector>

namespace tonecast {
struct Rig;
}

namespace tonecast::rig {

std::vector<float> render_pre(const Rig& rig, std::span<const float> input, float rate);

// `params`: the device's ten knob values in table order. As long as the input, aligned with it.
std::vector<float> render(const Rig& rig, const std::array<float, 10>& params, std::span<const float> input,
                          float rate);

// The device's knobs at their defaults.
std::array<float, 10> default_knobs();

}  // namespace tonecast::rig
