#pragma once
// What an engine needs from the layers above it, given at creation: the command table and the
// hooks higher modules answer. Each engine holds its own, so two engines in one process (a
// scratch engine, a test) never share them. An empty field means the engine goes without:
// every command is unknown without a table, the automation thread only sleeps, the io thread
// answers as a machine without audio.

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "engine/engine/audio_io.h"
#include "engine/tempo/stretch_seam.h"

namespace commands {
class CommandTable;
}
namespace io {
class Server;
class Shared;
}  // namespace io
namespace model {
struct MidiMap;
struct Project;
}  // namespace model

namespace engine {

struct Hit;

class Engine;
struct EngineState;
class Snapshot;
struct ProjectChanges;

struct EngineServices {
  std::shared_ptr<const commands::CommandTable> commands;
  // Run on every changed project before its undo step is recorded (automation that follows
  // moved clips, pruned lanes), with the project as it was and what the edit changed; it
  // changes only pieces `changes` names. Engine lock held.
  void (*after_edit)(Engine& engine, EngineState& state, const Snapshot& before,
                     const ProjectChanges& changes) = nullptr;
  // The automation thread's work every 40 ms. No lock held.
  void (*tick)(Engine& engine) = nullptr;
  // What the MIDI control thread does with each batch of mapped controller hits.
  void (*midi_batch)(Engine& engine, const std::vector<Hit>& batch) = nullptr;
  // Run by the command entry after a learnable command succeeded while MIDI learn is armed
  // (not for one sent by a controller) with the control it moved: makes it the pending learn
  // target. No lock held.
  void (*learn_touch)(Engine& engine, const model::MidiMap& target) = nullptr;
  // What makes the device side of the engine's io thread (called once as the engine starts;
  // what it returns runs on that thread when it starts).
  std::function<std::unique_ptr<io::Server>()> (*io_server)(Engine& engine) = nullptr;
  // The audio input/output layer and the recorder, as the transport and device commands use them.
  commands::AudioIo audio_io;
  // The time-stretch engine, as tempo edits use it.
  tempo::StretchSeam stretch;
};

}  // namespace engine
