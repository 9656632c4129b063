#pragma once
// The mixing project the engine and audio-callback benchmarks share: four buses and `tracks`
// stereo audio tracks, each playing noise with a Utility and a send to one of the buses.

#include <memory>

namespace engine {
class Engine;
}

namespace bench {

// An engine at `rate` holding the project, its audio and a published plan.
std::shared_ptr<engine::Engine> mix_project(int tracks, double rate, double seconds);

}  // namespace bench
