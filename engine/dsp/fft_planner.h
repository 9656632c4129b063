#pragma once
// FFTW's planner is not thread-safe: every device that makes or destroys plans takes this one
// lock around it (engine and panel threads only; never the audio thread).

#include <mutex>

namespace dsp {

std::mutex& fft_planner_mutex() noexcept;

}  // namespace dsp
