#pragma once
// The part of the project one command's edit may change, as its record says: some tracks,
// found from the call's arguments, or the whole project when the record cannot say. The edit
// wrapper then compares and keeps apart only those tracks (the project's own settings and
// its assets are always compared). An edit that changes anything outside its reach is a
// fault of the record: with the reach check on (tests, debug builds) the wrapper also
// compares the whole project and stops the process naming the command.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace model {
struct Project;
}

namespace engine {

class Engine;
struct SessionIndex;

struct EditReach {
  bool whole = true;
  std::vector<std::size_t> tracks;  // positions in the project's track list, when not whole

  static EditReach everything() { return {}; }
  static EditReach track_at(std::size_t index) { return {false, {index}}; }
  bool holds(std::size_t index) const noexcept;
};

// A record's reach: read from the project as it is before the edit (the engine lock held)
// and the call's arguments. Null in a record: the whole project.
using ReachOf = EditReach (*)(const model::Project& project, const nlohmann::json& args);

// The reach of the track a text names (its id, or its name as the command set resolves it),
// or the whole project when it names none. An id is looked up in the live session's index
// while a scope reads its reach from the engine's project.
EditReach reach_of_track(const model::Project& project, std::string_view text);
// The reach of the track named under `key` in `args`, or the whole project.
EditReach reach_of_track_arg(const model::Project& project, const nlohmann::json& args, std::string_view key);
// The reach of the track holding the clip whose id is under `key` in `args`, or the whole project.
EditReach reach_of_clip_arg(const model::Project& project, const nlohmann::json& args, std::string_view key);

// The command running on this thread for `engine` while the scope lives: its name, reach and
// arguments, and the engine's session index (read only while the reach is, under the engine
// lock). Scopes nest (a command run from inside another's handler takes over until it
// returns); an edit of another engine made meanwhile sees none.
class ReachScope {
 public:
  ReachScope(const Engine& engine, std::string_view name, ReachOf reach, const nlohmann::json& args,
             const SessionIndex* index = nullptr) noexcept;
  ~ReachScope();
  ReachScope(const ReachScope&) = delete;
  ReachScope& operator=(const ReachScope&) = delete;

  // The innermost scope on this thread if it is `engine`'s, else null.
  static const ReachScope* current(const Engine& engine) noexcept;

  std::string_view name() const noexcept { return name_; }
  // The reach of the running call over `project`.
  EditReach reach(const model::Project& project) const;
  // The session index of `project` while the innermost scope on this thread reads its reach
  // from it, else null.
  static const SessionIndex* index_of(const model::Project& project) noexcept;

 private:
  const Engine* engine_;
  std::string_view name_;
  ReachOf reach_;
  const nlohmann::json* args_;
  const SessionIndex* index_;
  const ReachScope* outer_;
  mutable const model::Project* reading_ = nullptr;  // the project the reach is being read from
};

// Whether the wrapper checks every narrowed edit against the whole project: in debug builds,
// and wherever TEMBRIX_CHECK_REACH is set to anything but "0" (every test program sets it).
bool reach_checked();

}  // namespace engine
