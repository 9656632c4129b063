#pragma once
// The transport record every hosted plugin receives, from the engine's block context.
// Audio thread: pure, no allocation.

#include "native/ah.h"

namespace dsp {
struct BlockCtx;
}

namespace plugins {

AhTransport transport(const dsp::BlockCtx& ctx) noexcept;

}  // namespace plugins
