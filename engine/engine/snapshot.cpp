/*
 * Splits a project into immutable pieces held by shared pointers and builds projects back from
 * them. Taking an entry compares the project by value with an earlier one and reuses each equal
 * piece, so afterwards one pointer in two entries proves equal content; changes and restore_over
 * rely on that and compare pointers alone. Different pointers only mean the pieces are held apart,
 * not that they differ. Taking and comparing swap tracks, assets, chains and clips out of the
 * caller's project for a moment, so nothing else may read it meanwhile.
 */
#include "engine/engine/snapshot.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace engine {

namespace {

// Lends the parts of a project that are kept apart out of it for the life of the scope, so
// the remainder can be compared and copied as one record.
class LendProject {
 public:
  // The members start empty, so the swaps leave the project without tracks and assets and copy no
  // element.
  explicit LendProject(model::Project& p) : p_(p) {
    tracks_.swap(p_.tracks);
    assets_.swap(p_.assets);
  }
  // Swapping back in the destructor restores the project on every way out of the scope, early
  // returns and exceptions included.
  ~LendProject() {
    tracks_.swap(p_.tracks);
    assets_.swap(p_.assets);
  }
  // A copy would swap a second time on destruction and take the lent parts away again.
  LendProject(const LendProject&) = delete;
  LendProject& operator=(const LendProject&) = delete;

 private:
  model::Project& p_;
  std::vector<model::Track> tracks_;
  model::AssetMap assets_;
};

// Does the same for one track: while it lives, the track has an empty chain and clip list, which
// is the form a settings piece is stored in.
class LendTrack {
 public:
  explicit LendTrack(model::Track& t) : t_(t) {
    clips_.swap(t_.clips);
    chain_.swap(t_.chain);
  }
  ~LendTrack() {
    clips_.swap(t_.clips);
    chain_.swap(t_.chain);
  }
  LendTrack(const LendTrack&) = delete;
  LendTrack& operator=(const LendTrack&) = delete;

 private:
  model::Track& t_;
  std::vector<model::Clip> clips_;
  std::vector<model::Plugin> chain_;
};

// Returns the old pointer itself when the values are equal, otherwise a fresh copy. `old` may be
// null, but the pointer it leads to must be set, as it is dereferenced unchecked.
template <class T>
std::shared_ptr<const T> share(const std::shared_ptr<const T>* old, const T& now) {
  if (old && **old == now) return *old;
  return std::make_shared<const T>(now);
}

}  // namespace

// Tries the same position first, so the scan by id is paid only for tracks that moved or are new;
// null means no earlier piece can be reused.
const Snapshot::TrackPiece* Snapshot::piece(std::size_t index, const model::Track& track) const {
  if (index < count_ && at(index).settings->id == track.id) return &at(index);
  // A track that moved (inserted or removed tracks before it) is found by its id.
  for (std::size_t i = 0; i < count_; ++i) {
    if (at(i).settings->id == track.id) return &at(i);
  }
  return nullptr;
}

void Snapshot::take_rest(model::Project& project, const Snapshot* like) {
  {
    // The inner scope ends before the assets are compared below, since they are swapped out while
    // the loan lasts.
    LendProject lend(project);
    if (like && like->rest_ && *like->rest_ == project) {
      rest_ = like->rest_;
    } else {
      rest_ = std::make_shared<const model::Project>(project);
    }
  }
  if (like && like->assets_ && *like->assets_ == project.assets) {
    assets_ = like->assets_;
  } else {
    assets_ = std::make_shared<const model::AssetMap>(project.assets);
  }
}

Snapshot Snapshot::take_within(model::Project& project, const Snapshot& like,
                               std::span<const std::size_t> tracks) {
  // Positions are only comparable when both sides have equally many tracks and each listed one
  // kept its id; otherwise everything is compared by take.
  if (!like.rest_ || !like.assets_ || project.tracks.size() != like.count_) return take(project, &like);
  for (const std::size_t i : tracks) {
    if (i >= like.count_ || like.at(i).settings->id != project.tracks[i].id) return take(project, &like);
  }
  Snapshot s;
  s.take_rest(project, &like);
  s.count_ = like.count_;
  s.blocks_ = like.blocks_;
  // Sorting puts positions of one block next to each other, so each block is copied once, and
  // repeats are dropped: {17, 3, 17} becomes {3, 17}, slot 3 of block 0 and slot 1 of block 1.
  std::vector<std::size_t> order(tracks.begin(), tracks.end());
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  for (std::size_t k = 0; k < order.size();) {
    const std::size_t b = order[k] / k_block;
    // Blocks are shared with other entries and const, so the edit goes into a copy, which
    // duplicates pointers and no track data.
    Block block = *like.blocks_[b];
    bool changed = false;
    for (; k < order.size() && order[k] / k_block == b; ++k) {
      model::Track& track = project.tracks[order[k]];
      TrackPiece& piece = block[order[k] % k_block];
      const TrackPiece was = piece;
      piece.clips = share(&was.clips, track.clips);
      piece.chain = share(&was.chain, track.chain);
      {
        LendTrack lend(track);
        piece.settings = share(&was.settings, static_cast<const model::Track&>(track));
      }
      changed =
          changed || piece.clips != was.clips || piece.chain != was.chain || piece.settings != was.settings;
    }
    // When every listed track turned out equal, the block pointer taken from `like` stays, and
    // changes can skip the block whole.
    if (changed) s.blocks_[b] = std::make_shared<const Block>(std::move(block));
  }
  return s;
}

Snapshot Snapshot::take(model::Project& project, const Snapshot* like) {
  Snapshot s;
  s.take_rest(project, like);

  s.count_ = project.tracks.size();
  // Rounds up: 17 tracks need (17 + 15) / 16 = 2 blocks.
  s.blocks_.reserve((s.count_ + k_block - 1) / k_block);
  for (std::size_t first = 0; first < s.count_; first += k_block) {
    const std::size_t b = first / k_block;
    // Tests the whole block by value first, so an unchanged one is shared without building any
    // piece.
    if (like && b < like->blocks_.size() && like->block_holds(b, project, first)) {
      s.blocks_.push_back(like->blocks_[b]);
      continue;
    }
    Block block;
    block.reserve(std::min(k_block, s.count_ - first));
    bool all_shared = like != nullptr;
    for (std::size_t i = first; i < std::min(first + k_block, s.count_); ++i) {
      model::Track& track = project.tracks[i];
      const TrackPiece* old = like ? like->piece(i, track) : nullptr;
      TrackPiece piece;
      piece.clips = share(old ? &old->clips : nullptr, track.clips);
      piece.chain = share(old ? &old->chain : nullptr, track.chain);
      {
        LendTrack lend(track);
        piece.settings = share(old ? &old->settings : nullptr, static_cast<const model::Track&>(track));
      }
      // The block can be shared only when every piece is the one at the same place before.
      if (all_shared) {
        const std::size_t b = first / k_block;
        const bool same_place = b < like->blocks_.size() && (i % k_block) < like->blocks_[b]->size() &&
                                (*like->blocks_[b])[i % k_block].settings == piece.settings &&
                                (*like->blocks_[b])[i % k_block].chain == piece.chain &&
                                (*like->blocks_[b])[i % k_block].clips == piece.clips;
        all_shared = same_place;
      }
      block.push_back(std::move(piece));
    }
    // The sizes must match too: if the earlier block held 5 tracks and the last was removed, the
    // remaining 4 all match in place, yet the old block has one too many.
    if (all_shared && like->blocks_[b]->size() == block.size()) {
      s.blocks_.push_back(like->blocks_[b]);
    } else {
      s.blocks_.push_back(std::make_shared<const Block>(std::move(block)));
    }
  }
  return s;
}

// Needs `first` below the track count, or the subtraction wraps around. Clips and chain are
// compared before the loan, which empties them.
bool Snapshot::block_holds(std::size_t b, model::Project& project, std::size_t first) const {
  const Block& block = *blocks_[b];
  if (block.size() != std::min(k_block, project.tracks.size() - first)) return false;
  for (std::size_t k = 0; k < block.size(); ++k) {
    model::Track& track = project.tracks[first + k];
    const TrackPiece& piece = block[k];
    if (!(*piece.clips == track.clips) || !(*piece.chain == track.chain)) return false;
    LendTrack lend(track);
    if (!(*piece.settings == track)) return false;
  }
  return true;
}

model::Project Snapshot::restore() const {
  model::Project p = rest_ ? *rest_ : model::Project{};
  p.assets = assets_ ? *assets_ : model::AssetMap{};
  p.tracks.reserve(count_);
  for (const auto& block : blocks_) {
    for (const TrackPiece& piece : *block) {
      model::Track t = *piece.settings;
      t.chain = *piece.chain;
      t.clips = *piece.clips;
      p.tracks.push_back(std::move(t));
    }
  }
  return p;
}

model::Project Snapshot::head() const {
  model::Project p = rest_ ? *rest_ : model::Project{};
  p.assets = assets_ ? *assets_ : model::AssetMap{};
  return p;
}

Snapshot Snapshot::with_head(model::Project& head) const {
  Snapshot s = *this;
  s.take_rest(head, this);
  return s;
}

Snapshot Snapshot::with_head_of(const Snapshot& other) const {
  Snapshot s = *this;
  s.rest_ = other.rest_;
  s.assets_ = other.assets_;
  return s;
}

// Moves what the two entries share and copies the rest. `now` must describe `project` exactly,
// because a shared pointer is taken as proof that the project already holds that content.
void Snapshot::restore_over(model::Project& project, const Snapshot& now) const {
  if (!rest_ || !assets_) {
    project = restore();
    return;
  }
  if (rest_ != now.rest_) {
    // The stored head has no tracks and no assets, so assigning it would wipe both; they are set
    // aside and put back.
    std::vector<model::Track> tracks = std::move(project.tracks);
    model::AssetMap assets = std::move(project.assets);
    project = *rest_;
    project.tracks = std::move(tracks);
    project.assets = std::move(assets);
  }
  if (assets_ != now.assets_) project.assets = *assets_;

  std::vector<model::Track> old = std::move(project.tracks);
  std::vector<bool> used(old.size(), false);
  project.tracks.clear();
  project.tracks.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    const TrackPiece& want = at(i);
    // The same track in the project: at the same place, else found by id.
    std::optional<std::size_t> from;
    const auto same = [&](std::size_t k) { return !used[k] && now.at(k).settings->id == want.settings->id; };
    if (i < now.count_ && i < old.size() && same(i)) {
      from = i;
    } else {
      for (std::size_t k = 0; k < std::min(now.count_, old.size()) && !from; ++k) {
        if (same(k)) from = k;
      }
    }
    if (!from) {
      model::Track t = *want.settings;
      t.chain = *want.chain;
      t.clips = *want.clips;
      project.tracks.push_back(std::move(t));
      continue;
    }
    // Each old track is moved out at most once; the mark keeps a later search from picking the
    // emptied one.
    used[*from] = true;
    model::Track t = std::move(old[*from]);
    const TrackPiece& have = now.at(*from);
    if (have.settings != want.settings) {
      // A settings piece carries an empty chain and clip list, so the track's own are kept aside
      // during the assignment.
      std::vector<model::Plugin> chain = std::move(t.chain);
      std::vector<model::Clip> clips = std::move(t.clips);
      t = *want.settings;
      t.chain = std::move(chain);
      t.clips = std::move(clips);
    }
    if (have.chain != want.chain) t.chain = *want.chain;
    if (have.clips != want.clips) t.clips = *want.clips;
    project.tracks.push_back(std::move(t));
  }
}

ProjectChanges Snapshot::changes(const Snapshot& from, const Snapshot& to) {
  ProjectChanges out;
  out.all = !from.rest_ || !to.rest_ || !from.assets_ || !to.assets_;
  if (out.all) return out;
  out.settings = from.rest_ != to.rest_;
  out.assets = from.assets_ != to.assets_;
  out.track_list = from.count_ != to.count_;
  for (std::size_t b = 0; b < to.blocks_.size() && !out.track_list; ++b) {
    if (b < from.blocks_.size() && from.blocks_[b] == to.blocks_[b]) continue;
    for (std::size_t i = b * k_block; i < std::min(to.count_, (b + 1) * k_block); ++i) {
      const TrackPiece& was = from.at(i);
      const TrackPiece& now = to.at(i);
      // Another id at the same position means tracks were inserted, removed or reordered, so a
      // comparison by position says nothing more.
      if (was.settings != now.settings && was.settings->id != now.settings->id) {
        out.track_list = true;
        break;
      }
      TrackChange change{i, was.settings != now.settings, was.chain != now.chain, was.clips != now.clips};
      if (change.settings || change.chain || change.clips) out.tracks.push_back(change);
    }
  }
  // Entries gathered before the mismatch was found are discarded.
  if (out.track_list) out.tracks.clear();
  return out;
}

// The view points into this entry's pieces without owning them, so it is valid only while some
// entry still holds them.
std::optional<Snapshot::TrackView> Snapshot::track(std::string_view id, std::size_t hint) const {
  const auto view = [this](std::size_t i) {
    const TrackPiece& p = at(i);
    return TrackView{p.settings.get(), p.chain.get(), p.clips.get()};
  };
  if (hint < count_ && at(hint).settings->id == id) return view(hint);
  for (std::size_t i = 0; i < count_; ++i) {
    if (at(i).settings->id == id) return view(i);
  }
  return std::nullopt;
}

bool Snapshot::equals(model::Project& project) const {
  if (!rest_ || !assets_ || project.tracks.size() != count_) return false;
  if (!(*assets_ == project.assets)) return false;
  {
    LendProject lend(project);
    if (!(*rest_ == project)) return false;
  }
  // Cheapest pieces of every track first: most edits change one track's settings or one
  // clip, and are told apart before the device chains (the bulk of a project) are read.
  for (std::size_t i = 0; i < count_; ++i) {
    model::Track& track = project.tracks[i];
    // The loan ends with each pass, so the loops below find clips and chains back in place.
    LendTrack lend(track);
    if (!(*at(i).settings == track)) return false;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (!(*at(i).clips == project.tracks[i].clips)) return false;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (!(*at(i).chain == project.tracks[i].chain)) return false;
  }
  return true;
}

}  // namespace engine
