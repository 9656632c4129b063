/*
 * Works out which tracks a command's edit may touch, falling back to the whole project whenever an
 * argument is missing, is not a string or matches nothing. While a ReachScope runs its reach
 * function, the lookups find the session index through a thread-local chain of scopes, since that
 * function is handed only the project and the arguments. Without the index, or when it finds
 * nothing, they search the project itself.
 */
#include "engine/engine/edit_reach.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine/lookups.h"
#include "engine/engine/session.h"
#include "engine/engine/track_lookup.h"
#include "engine/model/project.h"

namespace engine {

namespace {

// Head of this thread's scope chain, linked through outer_; scopes must end in reverse order of
// construction, or this is left pointing at a dead one.
thread_local const ReachScope* t_scope = nullptr;

}  // namespace

bool EditReach::holds(std::size_t index) const noexcept {
  return whole || std::find(tracks.begin(), tracks.end(), index) != tracks.end();
}

EditReach reach_of_track(const model::Project& project, std::string_view text) {
  if (const SessionIndex* index = ReachScope::index_of(project)) {
    if (const std::optional<std::size_t> at = indexed_track(project, *index, text))
      return EditReach::track_at(*at);
  }
  auto id = find_track(project, text);
  if (!id) return EditReach::everything();
  for (std::size_t i = 0; i < project.tracks.size(); ++i) {
    if (project.tracks[i].id == *id) return EditReach::track_at(i);
  }
  return EditReach::everything();
}

EditReach reach_of_track_arg(const model::Project& project, const nlohmann::json& args,
                             std::string_view key) {
  if (!args.is_object()) return EditReach::everything();
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return EditReach::everything();
  return reach_of_track(project, it->get_ref<const std::string&>());
}

EditReach reach_of_clip_arg(const model::Project& project, const nlohmann::json& args, std::string_view key) {
  if (!args.is_object()) return EditReach::everything();
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return EditReach::everything();
  if (const SessionIndex* index = ReachScope::index_of(project)) {
    if (const std::optional<std::size_t> at =
            indexed_clip_track(project, *index, it->get_ref<const std::string&>()))
      return EditReach::track_at(*at);
  }
  auto place = clip_place(project, it->get_ref<const std::string&>());
  if (!place) return EditReach::everything();
  return EditReach::track_at(place->first);
}

ReachScope::ReachScope(const Engine& engine, std::string_view name, ReachOf reach, const nlohmann::json& args,
                       const SessionIndex* index) noexcept
    : engine_(&engine), name_(name), reach_(reach), args_(&args), index_(index), outer_(t_scope) {
  t_scope = this;
}

ReachScope::~ReachScope() { t_scope = outer_; }

const ReachScope* ReachScope::current(const Engine& engine) noexcept {
  // Outer scopes are not searched: with A's scope outside B's, asking for A gives null until B's
  // ends.
  return t_scope != nullptr && t_scope->engine_ == &engine ? t_scope : nullptr;
}

EditReach ReachScope::reach(const model::Project& project) const {
  if (reach_ == nullptr) return EditReach::everything();
  struct Reading {
    const ReachScope& scope;
    ~Reading() { scope.reading_ = nullptr; }
  } reading{*this};
  // Set only for the call below; Reading's destructor clears it even if reach_ throws, so index_of
  // stops handing out the index.
  reading_ = &project;
  return reach_(project, *args_);
}

const SessionIndex* ReachScope::index_of(const model::Project& project) noexcept {
  return t_scope != nullptr && t_scope->reading_ == &project ? t_scope->index_ : nullptr;
}

bool reach_checked() {
#ifndef NDEBUG
  return true;
#else
  // The environment is read once, on the first call; later changes to it have no effect.
  static const bool on = [] {
    const char* v = std::getenv("TEMBRIX_CHECK_REACH");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
  }();
  return on;
#endif
}

}  // namespace engine
