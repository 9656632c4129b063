#pragma once
// The ten audio stems of the demo song, rendered at once: one generator per thread.

#include <array>
#include <cstddef>

#include "engine/util/result.h"
#include "headless/demo/synthesis.h"

namespace app::demo {

// In this order: Kick, Snare, Hats, Overheads left, Overheads right, Bass DI, Gtr L, Gtr R,
// BV 1, BV 2.
enum StemIndex : std::size_t { kick, snare, hats, oh_left, oh_right, bass_di, gtr_l, gtr_r, bv1, bv2 };
using SongStems = std::array<Stem, 10>;

// Any thread; blocks until its six worker threads are done. Each stem has n samples. Fails
// only when a worker thread cannot be started: "could not start a thread to render the demo
// stems (<reason>)"; the stems are never given incomplete.
util::Result<SongStems> render_stems(std::size_t n);

}  // namespace app::demo
