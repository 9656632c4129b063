/*
 * Keeps what is known about plugins and presets in one index, and snapshot states in a file each.
 * The record tables name the stored fields, and index_text() and read_index() turn the whole index
 * to text and back through them. Until open() has set a directory the store works in memory:
 * save() writes nothing and snapshot states stay in the states map. Afterwards changes to the
 * index reach the disk through save(), which the snapshot methods call themselves, while
 * heard_one() calls it in batches.
 */
#include "engine/presets/store.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/model/codec.h"
#include "engine/model/outside_records_codec.h"
#include "engine/platform/temp_file.h"

namespace presets::descriptors {

using model::codec::Written;

// The pointer argument only picks the overload and is not read. The table is built on the first
// call and then shared. Its strings are the keys in the saved text, so renaming a member is
// harmless but changing a string cuts the tie to files already saved.
const model::codec::RecordDesc& record_desc(const Desc*) {
  static const auto d = model::codec::Table<Desc>("Desc")
                            .req<&Desc::brightness>("brightness")
                            .req<&Desc::centroid_hz>("centroid_hz")
                            .req<&Desc::attack_ms>("attack_ms")
                            .req<&Desc::sustain>("sustain")
                            .req<&Desc::low_end>("low_end")
                            .req<&Desc::width>("width")
                            .req<&Desc::movement>("movement")
                            .req<&Desc::noisiness>("noisiness")
                            .req<&Desc::pitched>("pitched")
                            .req<&Desc::loudness_db>("loudness_db")
                            .opt<&Desc::tail_s>("tail_s", Written::always)
                            .build();
  return d;
}

}  // namespace presets::descriptors

namespace presets::browse {

using model::codec::Written;

const model::codec::RecordDesc& record_desc(const Rect*) {
  static const auto d = model::codec::Table<Rect>("Rect")
                            .req<&Rect::x>("x")
                            .req<&Rect::y>("y")
                            .req<&Rect::w>("w")
                            .req<&Rect::h>("h")
                            .build();
  return d;
}

// Fields marked not_default are left out of the text while they hold their default, which keeps a
// recipe with few steps short; those marked always are written even then.
const model::codec::RecordDesc& record_desc(const Recipe*) {
  static const auto d = model::codec::Table<Recipe>("Recipe")
                            .opt<&Recipe::plugin>("plugin", Written::always)
                            .opt<&Recipe::version>("version", Written::always)
                            .opt<&Recipe::open>("open", Written::not_default)
                            .opt<&Recipe::list>("list", Written::not_default)
                            .opt<&Recipe::search>("search", Written::not_default)
                            .opt<&Recipe::next>("next", Written::not_default)
                            .opt<&Recipe::prev>("prev", Written::not_default)
                            .opt<&Recipe::name>("name", Written::not_default)
                            .dflt<&Recipe::page_lines>("page_lines", -6.0F, Written::always)
                            .opt<&Recipe::double_click>("double_click", Written::always)
                            .opt<&Recipe::source>("source", Written::always)
                            .opt<&Recipe::at>("at", Written::always)
                            .build();
  return d;
}

const model::codec::RecordDesc& record_desc(const Named*) {
  static const auto d = model::codec::Table<Named>("Named")
                            .req<&Named::name>("name")
                            .opt<&Named::extras>("extras", Written::always)
                            .opt<&Named::page>("page", Written::always)
                            .build();
  return d;
}

// Uses the same table as the index file, so a recipe has the same form wherever it is written, and
// recipe_from_json() reads it back.
nlohmann::json recipe_json(const Recipe& r) { return model::codec::to_value(r); }

util::Result<Recipe> recipe_from_json(const nlohmann::json& value) {
  return model::codec::from_value<Recipe>(value);
}

}  // namespace presets::browse

namespace presets::store {

using model::codec::Written;

// The outcome of one check. PluginRec keeps these in formats, where check_of() looks them up by
// kind and reads ok.
const model::codec::RecordDesc& record_desc(const Check*) {
  static const auto d = model::codec::Table<Check>("Check")
                            .req<&Check::ok>("ok")
                            .req<&Check::detail>("detail")
                            .opt<&Check::tried>("tried", Written::always)
                            .opt<&Check::params_changed>("params_changed", Written::always)
                            .opt<&Check::param_delta>("param_delta", Written::always)
                            .opt<&Check::audio_db>("audio_db", Written::always)
                            .opt<&Check::noise_db>("noise_db", Written::always)
                            .opt<&Check::at>("at", Written::always)
                            .build();
  return d;
}

const model::codec::RecordDesc& record_desc(const PluginRec*) {
  static const auto d = model::codec::Table<PluginRec>("PluginRec")
                            .req<&PluginRec::name>("name")
                            .req<&PluginRec::version>("version")
                            .req<&PluginRec::instrument>("instrument")
                            .opt<&PluginRec::programs>("programs", Written::always)
                            .opt<&PluginRec::formats>("formats", Written::always)
                            .opt<&PluginRec::skipped>("skipped", Written::always)
                            .opt<&PluginRec::at>("at", Written::always)
                            .build();
  return d;
}

// Wraps a Desc, which is written through its own table above; a change to that table therefore
// changes the heard section of the index too.
const model::codec::RecordDesc& record_desc(const Heard*) {
  static const auto d = model::codec::Table<Heard>("Heard")
                            .req<&Heard::desc>("desc")
                            .opt<&Heard::ms>("ms", Written::always)
                            .build();
  return d;
}

// Describes a snapshot without its state bytes, which save_snapshot() keeps apart from the index.
const model::codec::RecordDesc& record_desc(const Snapshot*) {
  static const auto d = model::codec::Table<Snapshot>("Snapshot")
                            .req<&Snapshot::id>("id")
                            .req<&Snapshot::uid>("uid")
                            .req<&Snapshot::plugin>("plugin")
                            .req<&Snapshot::name>("name")
                            .req<&Snapshot::instrument>("instrument")
                            .req<&Snapshot::at>("at")
                            .opt<&Snapshot::source>("source", Written::not_default)
                            .opt<&Snapshot::bank>("bank", Written::not_default)
                            .build();
  return d;
}

const model::codec::RecordDesc& record_desc(const Browsed*) {
  static const auto d = model::codec::Table<Browsed>("Browsed")
                            .req<&Browsed::plugin>("plugin")
                            .req<&Browsed::version>("version")
                            .req<&Browsed::names>("names")
                            .opt<&Browsed::complete>("complete", Written::always)
                            .opt<&Browsed::at>("at", Written::always)
                            .opt<&Browsed::ms>("ms", Written::always)
                            .build();
  return d;
}

// Each section is declared optional and yet written every time, so a saved index shows all
// sections, the empty ones included.
const model::codec::RecordDesc& record_desc(const Index*) {
  static const auto d = model::codec::Table<Index>("Index")
                            .opt<&Index::plugins>("plugins", Written::always)
                            .opt<&Index::heard>("heard", Written::always)
                            .opt<&Index::snapshots>("snapshots", Written::always)
                            .opt<&Index::roots>("roots", Written::always)
                            .opt<&Index::recipes>("recipes", Written::always)
                            .opt<&Index::browsed>("browsed", Written::always)
                            .build();
  return d;
}

std::string index_text(const Index& index) {
  // A number that is not finite is written as null; the reader takes a null float as 0, so the
  // file always reads back whole.
  return model::codec::write_record(index, model::codec::Style::compact, 128);
}

util::Result<Index> read_index(std::string_view text) { return model::codec::read_record<Index>(text); }

namespace {

// The state file's name for an id; none when what is left of the id could name a file
// outside the snapshots folder (ids arrive from commands as sent).
std::optional<std::string> snapshot_file_name(std::string_view id) {
  while (id.substr(0, 3) == "pp:") id.remove_prefix(3);
  // The prefix is gone by now, so "pp:abc" and "abc" both give "abc.state", while "pp:" alone,
  // "pp:.." and "a/b" give none. The length 3 is passed because the literal holds a zero byte,
  // where a view made from the bare pointer would end.
  if (id.empty() || id == "." || id == ".." ||
      id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return std::nullopt;
  return std::string(id) + ".state";
}

// Replaces the content of an existing file in place.
util::Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return util::fail(std::error_code(errno, std::generic_category()).message());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on closing, so the stream is tested once more after
  // this; without that a full disk could go unnoticed.
  out.close();
  if (!out) return util::fail(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace

// Reports no errors: if the folder cannot be made or the index is missing or unreadable, the store
// still takes dir as its directory.
void Store::open(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir / "snapshots", ec);
  std::ifstream in(dir / "index.json", std::ios::binary);
  if (in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replaces the index as a whole, and only after a successful read; otherwise the one in memory
    // stays as it was.
    if (auto read = read_index(text)) index = std::move(*read);
  }
  // From here on save() and the snapshot methods work on the disk. States already held in memory
  // are not moved there, but load_snapshot() still finds them.
  dir_ = dir;
}

void Store::save() {
  // Reset first, so also when there is no directory or the write fails; heard_one() then counts a
  // full batch before it tries again.
  unsaved = 0;
  if (!dir_) return;
  // The text goes to a second file that takes the place of the index only when it is complete. If
  // the write fails, the method returns and the previous index.json is left alone.
  const std::filesystem::path part = *dir_ / "index.json.part";
  if (!platform::write_temporary(part, index_text(index)).ok()) return;
  std::error_code ec;
  std::filesystem::rename(part, *dir_ / "index.json", ec);
}

// Three answers: true or false from a stored check, or none when the plugin is unknown, was
// recorded in another version, or has no check of this kind. A result for version 1.0 therefore
// says nothing about 1.1.
std::optional<bool> Store::check_of(std::string_view uid, std::string_view version,
                                    std::string_view kind) const {
  const auto rec = index.plugins.find(uid);
  if (rec == index.plugins.end() || rec->second.version != version) return std::nullopt;
  const auto check = rec->second.formats.find(kind);
  if (check == rec->second.formats.end()) return std::nullopt;
  return check->second.ok;
}

// Keeps a record only if the version is the same and it has a name; the name and instrument
// arguments are then ignored. Otherwise a fresh record replaces it, and its checks, programs and
// other data go with it. The reference leads into the index, so what the caller changes through it
// is written by the next save(), which is not called here.
PluginRec& Store::plugin_rec(std::string_view uid, std::string_view name, std::string_view version,
                             bool instrument) {
  auto it = index.plugins.find(uid);
  if (it != index.plugins.end() && it->second.version == version && !it->second.name.empty())
    return it->second;
  PluginRec fresh;
  fresh.name = std::string(name);
  fresh.version = std::string(version);
  fresh.instrument = instrument;
  return index.plugins.insert_or_assign(std::string(uid), std::move(fresh)).first->second;
}

// None has two causes, no directory yet or an id that cannot be a file name; save_snapshot() tells
// them apart by looking at dir_.
std::optional<std::filesystem::path> Store::snapshot_path(std::string_view id) const {
  if (!dir_) return std::nullopt;
  const auto name = snapshot_file_name(id);
  if (!name) return std::nullopt;
  return *dir_ / "snapshots" / *name;
}

// Stores the state first and lists the snapshot afterwards, so a failed write returns before the
// index is touched. Success speaks for the state alone, as save() reports no errors. snap must not
// be an element of index.snapshots, because the erase below would change it before it is copied.
util::Status Store::save_snapshot(const Snapshot& snap, std::span<const std::uint8_t> state) {
  if (const auto path = snapshot_path(snap.id)) {
    const auto written =
        write_file(*path, std::string_view(reinterpret_cast<const char*>(state.data()), state.size()));
    if (!written) return util::fail("cannot save the snapshot: " + written.error());
    // A copy kept in memory before the store had a directory would shadow the file.
    states.erase(snap.id);
  } else if (dir_) {
    // There is a directory but no path, so the id itself was refused.
    return util::fail("cannot save the snapshot: '" + snap.id + "' is not a snapshot id");
  } else {
    // Without a directory the map is the only place for the state; the save() below then writes
    // nothing.
    states.insert_or_assign(snap.id, std::vector<std::uint8_t>(state.begin(), state.end()));
  }
  // At most one entry per id remains. Saving over an existing id moves it to the end: with a and b
  // listed, saving a again gives b, a.
  std::erase_if(index.snapshots, [&](const Snapshot& s) { return s.id == snap.id; });
  index.snapshots.push_back(snap);
  save();
  return {};
}

util::Result<std::vector<std::uint8_t>> Store::load_snapshot(std::string_view id) const {
  // Memory goes first, which is why save_snapshot() erases the copy here once it has written a
  // file. The caller gets a copy of the bytes.
  if (const auto it = states.find(id); it != states.end()) return it->second;
  const auto path = snapshot_path(id);
  if (!path) return util::fail("no such snapshot");
  std::ifstream in(*path, std::ios::binary);
  if (!in) return util::fail("the snapshot's saved state is missing");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file does not set bad(), only a real read error does. An empty file
  // thus loads as an empty state, not as a failure.
  if (in.bad()) return util::fail("the snapshot's saved state is missing");
  return bytes;
}

// Clears each trace of the id: list entry, state file, copy in memory and heard description. These
// steps run even if the id is not listed, so leftovers go as well, but the result tells only
// whether a list entry was removed.
bool Store::delete_snapshot(std::string_view id) {
  const std::size_t before = index.snapshots.size();
  std::erase_if(index.snapshots, [&](const Snapshot& s) { return s.id == id; });
  if (const auto path = snapshot_path(id)) {
    std::error_code ec;
    // The error code overload does not throw, and its error is dropped: a missing file, as for a
    // snapshot held in memory, is no obstacle.
    std::filesystem::remove(*path, ec);
  }
  if (const auto it = states.find(id); it != states.end()) states.erase(it);
  if (const auto it = index.heard.find(id); it != index.heard.end()) index.heard.erase(it);
  save();
  return index.snapshots.size() < before;
}

// Only counts; the caller puts the description into the index itself. Calls 1 to 7 write nothing
// and the 8th saves and starts over, so a sudden end loses at most seven counted results when
// saves succeed. Any other save() in between also restarts the count, since it writes the whole
// index.
void Store::heard_one() {
  if (++unsaved >= 8) save();
}

}  // namespace presets::store
