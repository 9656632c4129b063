/*
 * Copies a project into immutable pieces held by shared pointers: the assets, the tracks in blocks
 * of k_block, and the rest. Snapshot::take reuses a piece of an earlier snapshot wherever it
 * equals the project's, so an unchanged part costs a comparison and no copy. restore joins the
 * pieces into a full project again, and equals compares them with a live one. take and equals
 * briefly empty parts of the project they are given, so nothing else may read it meanwhile.
 */
#include "engine/commands/snapshot.h"

#include <utility>

namespace commands {

namespace {

// Lends the parts of a project that are kept apart out of it for the life of the scope, so
// the remainder can be compared and copied as one record.
class LendProject {
 public:
  explicit LendProject(model::Project& p) : p_(p) {
    tracks_.swap(p_.tracks);
    assets_.swap(p_.assets);
  }
  ~LendProject() {
    tracks_.swap(p_.tracks);
    assets_.swap(p_.assets);
  }
  LendProject(const LendProject&) = delete;
  LendProject& operator=(const LendProject&) = delete;

 private:
  model::Project& p_;
  std::vector<model::Track> tracks_;
  model::AssetMap assets_;
};

// With its clips lent out, a track compares and copies as settings alone, so TrackPiece::settings
// holds an empty clip list.
class LendClips {
 public:
  explicit LendClips(model::Track& t) : t_(t) { clips_.swap(t_.clips); }
  ~LendClips() { clips_.swap(t_.clips); }
  LendClips(const LendClips&) = delete;
  LendClips& operator=(const LendClips&) = delete;

 private:
  model::Track& t_;
  std::vector<model::Clip> clips_;
};

}  // namespace

const Snapshot::TrackPiece* Snapshot::piece(std::size_t index, const model::Track& track) const {
  // Works because every block but the last holds exactly k_block pieces.
  auto at = [this](std::size_t i) -> const TrackPiece& { return (*blocks_[i / k_block])[i % k_block]; };
  if (index < count_ && at(index).settings->id == track.id) return &at(index);
  // A track that moved (inserted or removed tracks before it) is found by its id.
  for (std::size_t i = 0; i < count_; ++i) {
    if (at(i).settings->id == track.id) return &at(i);
  }
  return nullptr;
}

Snapshot Snapshot::take(model::Project& project, const Snapshot* like) {
  Snapshot s;
  {
    // This scope must end before project.assets and project.tracks are read below, or both would
    // still be empty.
    LendProject lend(project);
    if (like && like->rest_ && *like->rest_ == project) {
      s.rest_ = like->rest_;
    } else {
      s.rest_ = std::make_shared<const model::Project>(project);
    }
  }
  if (like && like->assets_ && *like->assets_ == project.assets) {
    s.assets_ = like->assets_;
  } else {
    s.assets_ = std::make_shared<const model::AssetMap>(project.assets);
  }

  s.count_ = project.tracks.size();
  s.blocks_.reserve((s.count_ + k_block - 1) / k_block);
  for (std::size_t first = 0; first < s.count_; first += k_block) {
    Block block;
    block.reserve(std::min(k_block, s.count_ - first));
    bool all_shared = like != nullptr;
    for (std::size_t i = first; i < std::min(first + k_block, s.count_); ++i) {
      model::Track& track = project.tracks[i];
      const TrackPiece* old = like ? like->piece(i, track) : nullptr;
      TrackPiece piece;
      if (old && *old->clips == track.clips) {
        piece.clips = old->clips;
      } else {
        piece.clips = std::make_shared<const std::vector<model::Clip>>(track.clips);
      }
      {
        LendClips lend(track);
        if (old && *old->settings == track) {
          piece.settings = old->settings;
        } else {
          piece.settings = std::make_shared<const model::Track>(track);
        }
      }
      // The block can be shared only when every piece is the one at the same place before.
      if (all_shared) {
        // Comparing pointers is enough, since an equal piece took over the old pointers above.
        // After a track is inserted in front, later pieces are still shared but sit elsewhere, so
        // their block is built anew.
        const std::size_t b = first / k_block;
        const bool same_place = b < like->blocks_.size() && (i % k_block) < like->blocks_[b]->size() &&
                                (*like->blocks_[b])[i % k_block].settings == piece.settings &&
                                (*like->blocks_[b])[i % k_block].clips == piece.clips;
        all_shared = same_place;
      }
      block.push_back(std::move(piece));
    }
    const std::size_t b = first / k_block;
    // The size test catches a shortened last block: if it held 3 tracks and the third was removed,
    // the remaining two match but the block differs.
    if (all_shared && like->blocks_[b]->size() == block.size()) {
      s.blocks_.push_back(like->blocks_[b]);
    } else {
      s.blocks_.push_back(std::make_shared<const Block>(std::move(block)));
    }
  }
  return s;
}

model::Project Snapshot::restore() const {
  model::Project p = rest_ ? *rest_ : model::Project{};
  p.assets = assets_ ? *assets_ : model::AssetMap{};
  p.tracks.reserve(count_);
  for (const auto& block : blocks_) {
    for (const TrackPiece& piece : *block) {
      model::Track t = *piece.settings;
      t.clips = *piece.clips;
      p.tracks.push_back(std::move(t));
    }
  }
  return p;
}

// Order counts: the same tracks rearranged are not equal. A snapshot without rest_ or assets_
// equals nothing, not even an empty project.
bool Snapshot::equals(model::Project& project) const {
  if (!rest_ || !assets_ || project.tracks.size() != count_) return false;
  if (!(*assets_ == project.assets)) return false;
  {
    LendProject lend(project);
    if (!(*rest_ == project)) return false;
  }
  std::size_t i = 0;
  for (const auto& block : blocks_) {
    for (const TrackPiece& piece : *block) {
      model::Track& track = project.tracks[i++];
      if (!(*piece.clips == track.clips)) return false;
      LendClips lend(track);
      if (!(*piece.settings == track)) return false;
    }
  }
  return true;
}

}  // namespace commands
