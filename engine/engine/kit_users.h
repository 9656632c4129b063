#pragma once
// The engine as a user of the drum-kit library: the library keeps a weak reference to every
// engine and asks each whether a Breaker of its open project plays a kit that has just been
// installed; an engine that has one hands its Breakers their state again (the plan is
// published anew) and tells its listener, so the views hear of it as of any change.

#include <memory>

namespace engine {

class Engine;

// Registers `engine` with the kit library for as long as the engine lives. Called once, by
// `Engine::create`.
void register_kit_user(const std::shared_ptr<Engine>& engine);

}  // namespace engine
