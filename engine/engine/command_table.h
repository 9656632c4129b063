#pragma once
// One record per command, and the table the engine runs every command from. Each command
// module exports its records as a list; setup joins the lists into one table in the order the
// catalogue is served in, so the table is also the catalogue. A table never changes once
// made: any thread may read it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/engine/edit_reach.h"
#include "engine/model/cmd_files.h"
#include "engine/model/cmd_project.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/midi_map.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/feature_of.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// Runs the command; `name` is the record's own name, also when the call used an alias. Any
// thread but an audio callback, engine lock not held: the handler takes it itself, once for
// a lookup and the change that depends on it.
using Handler = CmdResult (*)(engine::Engine& engine, std::string_view name, const Json& args);
// The same command answering with its value as compact JSON text, keys in byte order.
using TextHandler = util::Result<std::string> (*)(engine::Engine& engine, const Json& args);
// The arguments under the keys the handler reads, or nullopt when they already are.
using ArgRewrite = std::optional<Json> (*)(const Json& args);
// Shortens a result as the assistant's model reads it, where the whole would be a wall of
// numbers; runs on the rounded copy after the generic shortening.
using ModelShape = void (*)(Json& result);
// The control a call with `args` moved, as a mapping without port, ch 0 and cc 0, or none
// when it moved none that can be found. Takes the engine lock: callers must not hold it.
using LearnTarget = std::optional<model::MidiMap> (*)(engine::Engine& engine, const Json& args);

struct Command {
  CmdSpec spec;  // name, description, argument schema, read-only flag
  Handler handler = nullptr;
  std::vector<std::string> aliases{};  // other names the command answers to
  ArgRewrite rewrite = nullptr;
  TextHandler text = nullptr;  // a text answer written without building the value
  // "from" is a time read into seconds before the handler runs; false where it is a bar
  // number or says who sent the command.
  bool from_is_time = true;
  // Under MIDI learn, a successful call not sent by a controller makes the control it moved
  // the pending learn target; null for a command that moves no learnable control.
  LearnTarget learn = nullptr;
  // The engine's listener hears of the project after the command ran.
  bool tells_listener = false;
  // Renders the song offline and may run long: the control port runs it as a render job
  // (render_jobs.h), which answers meanwhile and can be cancelled.
  bool renders = false;
  // Waits for the window (minutes at most, as Plugin Studio's tools do): the control port runs
  // it on the request's own thread, so the port's other requests go on meanwhile.
  bool waits = false;
  Files files = Files::project;
  // Offered to the assistant as a tool; false where the answer is no use to it (a wall of
  // numbers).
  bool for_assistant = true;
  // The part of the project the command's edits may change (edit_reach.h); null: all of it.
  engine::ReachOf reach = nullptr;
  // The assistant's one line for a call, for the chat and the undo history (step_text.h);
  // null: the command's name and first arguments.
  step_text::Line describe = nullptr;
  // The line of a run of calls folded into one, from the first call's `describe` line; null:
  // that line and how many more like it.
  step_text::RunLine describe_run = nullptr;
  // The facts of a call's result the chat shows beside its line (step_text.h); null: none.
  step_text::Facts facts = nullptr;
  // The result as the assistant's model reads it (tool_results.h); null: as it is.
  ModelShape for_model = nullptr;
  // An argument the assistant's model never sends (one for drawing only): dropped from its
  // calls before they run. Empty: none.
  std::string_view model_drops{};
  // A measurement: the mixing service's step for it says "Listening", and its turn's list of
  // what it did leaves it out.
  bool listens = false;
  // The whole project's value, which the mixing service is sent with every step: a call from
  // it is answered with that value and shows no step.
  bool project_read = false;
  // The usage feature a call counts as (engine/usage); null: not counted.
  usage::FeatureOf feature = nullptr;
  // What a successful call does to the open project (cmd_project.h).
  OnProject on_project = OnProject::keeps;
};

using CommandList = std::vector<Command>;

// Appends `more` to `list`, keeping both orders.
void append(CommandList& list, CommandList more);

// The catalogue entries of `list`, in its order.
std::vector<CmdSpec> specs_of(const CommandList& list);

// The record named `name` in `list`; the list must hold it.
Command& record(CommandList& list, std::string_view name);

// A Handler made of a function taking (engine, args) or (args) alone, for commands whose
// answer needs neither the engine nor the name.
template <auto Fn>
CmdResult call(engine::Engine& engine, std::string_view name, const Json& args) {
  if constexpr (std::is_invocable_v<decltype(Fn), engine::Engine&, std::string_view, const Json&>) {
    return Fn(engine, name, args);
  } else if constexpr (std::is_invocable_v<decltype(Fn), engine::Engine&, const Json&>) {
    (void)name;
    return Fn(engine, args);
  } else {
    (void)engine;
    (void)name;
    return Fn(args);
  }
}

// "unknown command '<name>'"; a name beginning "sampled_" is given bare: "unknown command <name>",
// and a former "derazir_…" name under its current "videz_…" one.
util::Error unknown_command(std::string_view name);

class CommandTable {
 public:
  // The records in served order. Fails naming the first record without a name, schema or
  // handler, or a name or alias given twice.
  static util::Result<std::shared_ptr<const CommandTable>> make(CommandList commands);

  // The record answering to `name` (its own name or an alias, matched whole and with case),
  // or null. Any thread.
  const Command* find(std::string_view name) const noexcept;
  const CommandList& commands() const noexcept { return commands_; }
  // The served catalogue: every record's schema in table order.
  std::vector<CmdSpec> specs() const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  CommandList commands_;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

using TablePtr = std::shared_ptr<const CommandTable>;

}  // namespace commands
