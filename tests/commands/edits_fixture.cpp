/*
 * Runs commands by name for the edit tests and steps the project back and forward. A name found in
 * the handler table calls its function directly; any other goes through the engine's own dispatch.
 * Undo and redo work on the history stacks themselves, moving whole project values under one state
 * lock and then syncing the graph to the result.
 */
#include "tests/commands/edits_fixture.h"

#include <functional>
#include <map>

#include "engine/commands/clip_cmds.h"
#include "engine/commands/fx_cmds.h"
#include "engine/commands/fx_set.h"
#include "engine/commands/midi_clip_cmds.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/commands/track_cmds.h"

namespace edits_test {

commands::CmdResult run_command(engine::Engine& engine, const std::string& name, const Json& args) {
  using Handler = commands::CmdResult (*)(engine::Engine&, const Json&);
  static const std::map<std::string, Handler> table = {
      {"track_add", &commands::cmd_track_add},
      {"track_remove", &commands::cmd_track_remove},
      {"track_set", &commands::cmd_track_set},
      {"track_set_instrument", &commands::cmd_track_set_instrument},
      {"master_set", &commands::cmd_master_set},
      {"fx_add", &commands::cmd_fx_add},
      {"fx_remove", &commands::cmd_fx_remove},
      {"fx_move", &commands::cmd_fx_move},
      {"fx_set", &commands::cmd_fx_set},
      {"fx_sidechain", &commands::cmd_fx_sidechain},
      {"clip_import", &commands::cmd_clip_import},
      {"clip_set", &commands::cmd_clip_set},
      {"clip_move", &commands::cmd_clip_move},
      {"clip_duplicate", &commands::cmd_clip_duplicate},
      {"clip_delete", &commands::cmd_clip_delete},
      {"clip_revert", &commands::cmd_clip_revert},
      {"clip_split", &commands::cmd_clip_split},
      {"midi_clip_create", &commands::cmd_midi_clip_create},
      {"midi_notes_set", &commands::cmd_midi_notes_set},
      {"midi_quantize", &commands::cmd_midi_quantize},
      {"midi_transpose", &commands::cmd_midi_transpose},
  };
  auto it = table.find(name);
  // A command without a table entry still runs, through the engine, so tests can name it too.
  if (it == table.end()) return engine.command(name, args);
  return it->second(engine, args);
}

void Edits::undo() {
  auto state = engine->lock_state();
  // An empty stack fails the test and returns before anything is moved.
  ASSERT_FALSE(state->undo.empty());
  // The current project is moved out before it is overwritten: with B current and A on the undo
  // stack, A becomes current and B waits on redo.
  state->redo.push_back(std::move(state->project));
  state->project = std::move(state->undo.back());
  state->undo.pop_back();
  engine::sync_graph(*state, engine->shared());
}

void Edits::redo() {
  auto state = engine->lock_state();
  ASSERT_FALSE(state->redo.empty());
  // The project goes back on the undo stack, so a later undo returns to it.
  state->undo.push_back(std::move(state->project));
  state->project = std::move(state->redo.back());
  state->redo.pop_back();
  engine::sync_graph(*state, engine->shared());
}

}  // namespace edits_test
