#pragma once
// One entry of the undo history: a whole project held as shared, immutable pieces. Entries
// taken one after another share every piece that did not change (the project's settings,
// the asset table, and per track its settings, its device chain and its clip list), so a
// long history of
// small edits costs little more than the pieces those edits touched. An entry is a value:
// nothing done to the working project or to another entry reaches it.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/engine/project_changes.h"
#include "engine/model/project.h"

namespace engine {

class Snapshot {
 public:
  // The entry of `project`, reusing the pieces of `like` (an earlier entry, or null) that
  // are equal. `project` is only borrowed: it is back as it was when this returns.
  static Snapshot take(model::Project& project, const Snapshot* like);

  // The entry of `project` when `like` is an entry of it as it was and only the tracks at
  // positions `tracks` may have changed since: only those tracks (and the project's own
  // settings and assets) are compared with `like`, every other piece is `like`'s. Falls back
  // to `take` when the track count or a listed track's id is not `like`'s.
  static Snapshot take_within(model::Project& project, const Snapshot& like,
                              std::span<const std::size_t> tracks);

  // An independent project equal to the one taken.
  model::Project restore() const;

  // Makes `project` equal to the one taken, given `now`: an entry taken of `project` as it
  // is. Pieces the two entries share stay where they are in `project`; only the others
  // are copied (undo and redo mostly differ in a track or two).
  void restore_over(model::Project& project, const Snapshot& now) const;

  // Whether `project` equals the one taken (the project's own equality: a NaN equals
  // nothing). `project` is back as it was when this returns.
  bool equals(model::Project& project) const;

  std::size_t track_count() const noexcept { return count_; }

  // The head of the project taken: its own settings, master and asset table, without tracks.
  model::Project head() const;
  // Whether the two entries hold the same head pieces (shared, not only equal).
  bool same_head(const Snapshot& other) const noexcept {
    return rest_ == other.rest_ && assets_ == other.assets_;
  }
  // This entry with the head of `head` (its tracks are not read), every track piece shared;
  // head pieces equal to this entry's stay shared too. `head` is back as it was on return.
  Snapshot with_head(model::Project& head) const;
  // This entry with the head pieces of `other`, every track piece its own.
  Snapshot with_head_of(const Snapshot& other) const;

  // What differs from `from` to `to`, when one was taken like the other (equal pieces are then
  // shared): the pieces the two hold apart. Reads no record.
  static ProjectChanges changes(const Snapshot& from, const Snapshot& to);

  // The pieces of one track of the entry: the track without its chain and clips, the chain, the
  // clips.
  struct TrackView {
    const model::Track* settings = nullptr;
    const std::vector<model::Plugin>* chain = nullptr;
    const std::vector<model::Clip>* clips = nullptr;
  };
  // The track with `id`, looked for at position `hint` first; none when the entry has no such track.
  std::optional<TrackView> track(std::string_view id, std::size_t hint) const;

 private:
  struct TrackPiece {
    std::shared_ptr<const model::Track> settings;  // the track with empty chain and clip list
    std::shared_ptr<const std::vector<model::Plugin>> chain;
    std::shared_ptr<const std::vector<model::Clip>> clips;
  };
  // Tracks are grouped in fixed blocks so an entry that changed one track shares the
  // other blocks whole instead of holding a pointer per track.
  static constexpr std::size_t k_block = 16;
  using Block = std::vector<TrackPiece>;

  const TrackPiece* piece(std::size_t index, const model::Track& track) const;
  // The project's own settings and assets of `project`, shared with `like` where equal.
  void take_rest(model::Project& project, const Snapshot* like);
  // Whether block `b` equals the project's tracks from `first` (and, for the last block,
  // no tracks follow).
  bool block_holds(std::size_t b, model::Project& project, std::size_t first) const;
  const TrackPiece& at(std::size_t index) const { return (*blocks_[index / k_block])[index % k_block]; }

  std::shared_ptr<const model::Project> rest_;  // no tracks, no assets
  std::shared_ptr<const model::AssetMap> assets_;
  std::vector<std::shared_ptr<const Block>> blocks_;
  std::size_t count_ = 0;
};

}  // namespace engine
