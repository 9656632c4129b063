// One table per record of the project document: keys in the order they are written, what an
// absent key reads as, and when a key is left out.
#include "engine/model/records_codec.h"

namespace model {

using codec::Table;
using codec::Written;
// The key is written even when the value equals its default, so the text shows the setting openly.
constexpr auto always = Written::always;
// The key is left out when the value equals its default. This only works because an absent key
// reads as that same default: a project with metronome_pan 0.0 has no metronome_pan key and reads
// back as 0.0.
constexpr auto not_default = Written::not_default;

// The pointer has no name and is never read; its type alone picks the overload, so a null pointer
// of that type is enough to ask for a table. Key strings are separate from member names: renaming
// a C++ member leaves saved text readable, while changing a string changes the file format.
const codec::RecordDesc& record_desc(const Project*) {
  // Built on the first call and kept until the program ends. C++ guards the initialisation of a
  // function-local static, so threads that ask at the same moment share one finished table. The
  // order of the chained calls is the order of keys in the text, so moving one reorders saved
  // projects.
  static const auto d =
      Table<Project>("Project")
          .req<&Project::name>("name")
          .opt<&Project::path>("path", always, true)
          .req<&Project::sample_rate>("sample_rate")
          .req<&Project::bpm>("bpm")
          .req<&Project::time_sig>("time_sig")
          .req<&Project::key>("key")
          .req<&Project::scale>("scale")
          .req<&Project::loop_enabled>("loop_enabled")
          .req<&Project::loop_start>("loop_start")
          .req<&Project::loop_end>("loop_end")
          .req<&Project::metronome>("metronome")
          .opt<&Project::metronome_db>("metronome_db", not_default)
          .opt<&Project::metronome_pan>("metronome_pan", not_default)
          .req<&Project::tracks>("tracks")
          .req<&Project::master>("master")
          .req<&Project::assets>("assets")
          .opt<&Project::tempo>("tempo", not_default)
          .opt<&Project::markers>("markers", not_default)
          .dflt<&Project::automation_follows_clips>("automation_follows_clips", true, always)
          .opt<&Project::references>("references", always)
          .opt<&Project::midi_map>("midi_map", not_default)
          .opt<&Project::video>("video", not_default)
          .build();
  // The caller gets a reference, which stays valid because d is static; a plain local here would
  // leave it dangling.
  return d;
}

// The master has its own small table rather than a track's: it carries no id, name or clips. Its
// automation key appears only once the automation differs from the default.
const codec::RecordDesc& record_desc(const Master*) {
  static const auto d = Table<Master>("Master")
                            .req<&Master::volume_db>("volume_db")
                            .req<&Master::chain>("chain")
                            .opt<&Master::automation>("automation", not_default)
                            .build();
  return d;
}

// The id is written inside the record although Project::assets also files the asset under its id.
// Nothing in this table compares the two, so code that changes one has to change the other.
const codec::RecordDesc& record_desc(const Asset*) {
  static const auto d = Table<Asset>("Asset")
                            .req<&Asset::id>("id")
                            .req<&Asset::name>("name")
                            .req<&Asset::path>("path")
                            .req<&Asset::channels>("channels")
                            .req<&Asset::sample_rate>("sample_rate")
                            .req<&Asset::frames>("frames")
                            .req<&Asset::duration>("duration")
                            .build();
  return d;
}

// A key added later as req would make texts written before it incomplete. Keys that older projects
// may lack belong in opt or dflt, as with midi_in and low_latency here.
const codec::RecordDesc& record_desc(const Track*) {
  // An absent low_latency reads as true, and the same true decides when the key is left out, so
  // only a track with false carries it. If those two values differed, a left-out setting would
  // come back changed after a save and a load.
  static const auto d = Table<Track>("Track")
                            .req<&Track::id>("id")
                            .req<&Track::name>("name")
                            .req<&Track::kind>("kind")
                            .req<&Track::color>("color")
                            .req<&Track::volume_db>("volume_db")
                            .req<&Track::pan>("pan")
                            .req<&Track::mute>("mute")
                            .req<&Track::solo>("solo")
                            .req<&Track::armed>("armed")
                            .req<&Track::monitor>("monitor")
                            .req<&Track::input>("input")
                            .req<&Track::output>("output")
                            .req<&Track::sends>("sends")
                            .opt<&Track::instrument>("instrument", always, true)
                            .opt<&Track::midi_fx>("midi_fx", not_default)
                            .req<&Track::chain>("chain")
                            .req<&Track::clips>("clips")
                            .opt<&Track::automation>("automation", not_default)
                            .dflt<&Track::low_latency>("low_latency", true, not_default)
                            .opt<&Track::midi_in>("midi_in", not_default)
                            .opt<&Track::midi_ch>("midi_ch", not_default)
                            .build();
  return d;
}

// Both keys are required: a send without a bus or a level is not filled in from defaults.
const codec::RecordDesc& record_desc(const TrackSend*) {
  static const auto d =
      Table<TrackSend>("TrackSend").req<&TrackSend::bus>("bus").req<&TrackSend::level_db>("level_db").build();
  return d;
}

namespace {

// Former names of two built-in devices, mapped as they are read (exact matches only).
std::string legacy_device_name(std::string name) {
  // The whole name has to match, including case, so a name such as "Derazir 2" passes through
  // unchanged. Neither new name equals a former one, so mapping a project again after it was saved
  // changes nothing.
  if (name == "Derazir") return "Videz";
  // Only the name is mapped here. legacy_device_type has no entry to go with it, so a device named
  // "Sampler" becomes "Vero" and keeps its type.
  if (name == "Sampler") return "Vero";
  return name;
}

// Types are compared in their own lower-case spelling and apart from the name: a device of type
// "derazir" becomes "videz" even when it bears a name of its own. Other types come back as given.
std::string legacy_device_type(std::string type) { return type == "derazir" ? "videz" : type; }

// Runs on a Plugin record once its fields have been read, through after_read in the table below.
// Writing needs no reverse step, so a project that is loaded and saved again holds the new names.
void rename_former_devices(Plugin& p) {
  // The parameter takes over the text and the result is assigned back at once, so the moved-from
  // string is never read.
  p.type = legacy_device_type(std::move(p.type));
  p.name = legacy_device_name(std::move(p.name));
}

}  // namespace

// The rename step hangs on the device record and not on the project, so it covers a device
// wherever it is nested, as an instrument, a MIDI effect or part of a chain, and also one that is
// read by itself.
const codec::RecordDesc& record_desc(const Plugin*) {
  // An absent isolate reads as true, so the key is written only for a device where it is false. To
  // find devices that differ from the usual setting in a project text, look for the presence of
  // the key.
  static const auto d = Table<Plugin>("Plugin")
                            .req<&Plugin::id>("id")
                            .req<&Plugin::kind>("kind")
                            .req<&Plugin::type>("type")
                            .req<&Plugin::name>("name")
                            .req<&Plugin::bypass>("bypass")
                            .req<&Plugin::params>("params")
                            .opt<&Plugin::state>("state", always, true)
                            .opt<&Plugin::sidechain>("sidechain", not_default)
                            .dflt<&Plugin::isolate>("isolate", true, not_default)
                            .after_read(&rename_former_devices)
                            .build();
  return d;
}

// The source must be given. A text may lack post_fader, but writing always puts it in, so one save
// makes the choice explicit.
const codec::RecordDesc& record_desc(const SideKey*) {
  static const auto d = Table<SideKey>("SideKey")
                            .req<&SideKey::source>("source")
                            .opt<&SideKey::post_fader>("post_fader", always)
                            .build();
  return d;
}

// A mapping without port or plugin is complete: those keys are missing whenever they hold their
// defaults. ch differs, as it is written even at its default, so a missing ch points to a text
// that this table did not write.
const codec::RecordDesc& record_desc(const MidiMap*) {
  static const auto d = Table<MidiMap>("MidiMap")
                            .opt<&MidiMap::port>("port", not_default)
                            .opt<&MidiMap::ch>("ch", always)
                            .req<&MidiMap::cc>("cc")
                            .req<&MidiMap::track>("track")
                            .opt<&MidiMap::plugin>("plugin", not_default)
                            .req<&MidiMap::param>("param")
                            .req<&MidiMap::min>("min")
                            .req<&MidiMap::max>("max")
                            .opt<&MidiMap::stepped>("stepped", not_default)
                            .opt<&MidiMap::log>("log", not_default)
                            .build();
  return d;
}

// Large projects consist mainly of notes, so each key written per note counts. expr is left out at
// its default, and a plain note stays at four keys.
const codec::RecordDesc& record_desc(const Note*) {
  // write_project sets aside 170 bytes per note, so 10,000 notes add 1,700,000 bytes to its guess.
  // Another key written for every note would call for a larger figure there, or the text may have
  // to regrow while it is written.
  static const auto d = Table<Note>("Note")
                            .req<&Note::pitch>("pitch")
                            .req<&Note::velocity>("velocity")
                            .req<&Note::start>("start")
                            .req<&Note::length>("length")
                            .opt<&Note::expr>("expr", not_default)
                            .build();
  return d;
}

// Each key is left out on its own: an expression that has only a bend is written with the bend key
// alone. An empty object is also valid and reads as the default expression.
const codec::RecordDesc& record_desc(const NoteExpr*) {
  static const auto d = Table<NoteExpr>("NoteExpr")
                            .opt<&NoteExpr::bend>("bend", not_default)
                            .opt<&NoteExpr::pressure>("pressure", not_default)
                            .opt<&NoteExpr::slide>("slide", not_default)
                            .build();
  return d;
}

// write_project counts 100 bytes for each entry in a clip's ctl list, so 5,000 entries add 500,000
// bytes to the guess. A change to these keys affects that figure too.
const codec::RecordDesc& record_desc(const Ctl*) {
  static const auto d =
      Table<Ctl>("Ctl").req<&Ctl::at>("at").req<&Ctl::num>("num").req<&Ctl::val>("val").build();
  return d;
}

// No key may be missing, so a partial tuning record is not completed from defaults. The choice of
// having no tuning at all is made one level up, where the clip's tune key may be absent.
const codec::RecordDesc& record_desc(const TuneState*) {
  static const auto d = Table<TuneState>("TuneState")
                            .req<&TuneState::source_asset>("source_asset")
                            .req<&TuneState::source_offset>("source_offset")
                            .req<&TuneState::source_length>("source_length")
                            .req<&TuneState::key>("key")
                            .req<&TuneState::scale>("scale")
                            .req<&TuneState::strength>("strength")
                            .req<&TuneState::drift>("drift")
                            .req<&TuneState::vibrato>("vibrato")
                            .req<&TuneState::tolerance_cents>("tolerance_cents")
                            .req<&TuneState::speed_ms>("speed_ms")
                            .req<&TuneState::formant>("formant")
                            .req<&TuneState::notes>("notes")
                            .build();
  return d;
}

// Only index is required. A text with index alone is a valid edit whose pitch and shifts have
// their default values, yet writing it back adds all three keys.
const codec::RecordDesc& record_desc(const NoteEdit*) {
  static const auto d = Table<NoteEdit>("NoteEdit")
                            .req<&NoteEdit::index>("index")
                            .opt<&NoteEdit::pitch>("pitch", always)
                            .opt<&NoteEdit::start_shift>("start_shift", always)
                            .opt<&NoteEdit::end_shift>("end_shift", always)
                            .build();
  return d;
}

// The kind of a clip does not alter its set of keys. One table serves them all, so notes is
// required whatever the kind, and a clip without notes still needs the key.
const codec::RecordDesc& record_desc(const Clip*) {
  // tune is written even at its default, while stretch, takes and chords are not, so a plain clip
  // shows a tune key but no stretch key. The fade lengths are likewise required, whereas
  // fade_in_power and fade_out_power appear only when they differ from their defaults.
  static const auto d = Table<Clip>("Clip")
                            .req<&Clip::id>("id")
                            .req<&Clip::name>("name")
                            .req<&Clip::kind>("kind")
                            .req<&Clip::start>("start")
                            .req<&Clip::length>("length")
                            .req<&Clip::muted>("muted")
                            .opt<&Clip::asset>("asset", always, true)
                            .req<&Clip::offset>("offset")
                            .req<&Clip::gain_db>("gain_db")
                            .req<&Clip::fade_in>("fade_in")
                            .req<&Clip::fade_out>("fade_out")
                            .opt<&Clip::original_asset>("original_asset", always, true)
                            .opt<&Clip::original_offset>("original_offset", always)
                            .req<&Clip::notes>("notes")
                            .opt<&Clip::tune>("tune", always)
                            .opt<&Clip::stretch>("stretch", not_default)
                            .opt<&Clip::takes>("takes", not_default)
                            .opt<&Clip::chords>("chords", not_default)
                            .opt<&Clip::fade_in_power>("fade_in_power", not_default)
                            .opt<&Clip::fade_out_power>("fade_out_power", not_default)
                            .opt<&Clip::ctl>("ctl", not_default)
                            .build();
  return d;
}

// Project leaves out the whole tempo key while the tempo track equals its default. Once it is
// written, both lists appear together, so a change to points alone also brings a sigs key into the
// text.
const codec::RecordDesc& record_desc(const TempoTrack*) {
  static const auto d = Table<TempoTrack>("TempoTrack")
                            .opt<&TempoTrack::points>("points", always)
                            .opt<&TempoTrack::sigs>("sigs", always)
                            .build();
  return d;
}

// A project without a video has no video key, since Project leaves it out at its default. When
// there is one, everything from path to height is required, and the five keys after them appear
// only with values other than their defaults.
const codec::RecordDesc& record_desc(const Video*) {
  static const auto d = Table<Video>("Video")
                            .req<&Video::path>("path")
                            .req<&Video::name>("name")
                            .req<&Video::start>("start")
                            .req<&Video::fps>("fps")
                            .req<&Video::duration>("duration")
                            .req<&Video::width>("width")
                            .req<&Video::height>("height")
                            .opt<&Video::tc_start>("tc_start", not_default)
                            .opt<&Video::drop_frame>("drop_frame", not_default)
                            .opt<&Video::audio_track>("audio_track", not_default)
                            .opt<&Video::audio_clip>("audio_clip", not_default)
                            .opt<&Video::hits>("hits", not_default)
                            .build();
  return d;
}

}  // namespace model

namespace automation {

using model::codec::Table;
using model::codec::Written;

// This overload sits in the namespace of its record, as do the ones below. Argument-dependent
// lookup then finds it from a Point pointer without the caller naming automation; moved into
// model, it could be missed by templates that rely on that lookup.
const model::codec::RecordDesc& record_desc(const Point*) {
  // write_project reckons 95 bytes per point, so 20,000 points add 1,900,000 bytes to its guess.
  // Leaving out curve and bend at their defaults keeps a plain point down to t and v.
  static const auto d = Table<Point>("Point")
                            .req<&Point::t>("t")
                            .req<&Point::v>("v")
                            .opt<&Point::curve>("curve", Written::not_default)
                            .opt<&Point::bend>("bend", Written::not_default)
                            .build();
  return d;
}

// read has true as its default but is written all the same, unlike low_latency on a track. A lane
// text without the key therefore still loads, with read set to true. points is written even when
// the list is empty.
const model::codec::RecordDesc& record_desc(const Lane*) {
  static const auto d = Table<Lane>("Lane")
                            .req<&Lane::param>("param")
                            .dflt<&Lane::read>("read", true, Written::always)
                            .opt<&Lane::shown>("shown", Written::not_default)
                            .opt<&Lane::index>("index", Written::not_default)
                            .opt<&Lane::points>("points", Written::always)
                            .build();
  return d;
}

// Neither key is required, so an empty object reads as default automation. Track and Master drop
// their automation key while it equals the default; a change of mode alone is enough to bring the
// key back, and lanes is then written with it.
const model::codec::RecordDesc& record_desc(const Automation*) {
  static const auto d = Table<Automation>("Automation")
                            .opt<&Automation::mode>("mode", Written::always)
                            .opt<&Automation::lanes>("lanes", Written::always)
                            .build();
  return d;
}

// Id, name and time are required. A marker text with just these three is complete and reads with
// length and color at their defaults.
const model::codec::RecordDesc& record_desc(const Marker*) {
  static const auto d = Table<Marker>("Marker")
                            .req<&Marker::id>("id")
                            .req<&Marker::name>("name")
                            .req<&Marker::time>("time")
                            .opt<&Marker::length>("length", Written::not_default)
                            .opt<&Marker::color>("color", Written::not_default)
                            .build();
  return d;
}

}  // namespace automation

namespace takes {

using model::codec::Table;
using model::codec::Written;

// takes and comp have to be present even when they hold nothing. audition and flat_at show up only
// when they differ from their defaults, so their absence is normal.
const model::codec::RecordDesc& record_desc(const TakeGroup*) {
  static const auto d = Table<TakeGroup>("TakeGroup")
                            .req<&TakeGroup::takes>("takes")
                            .req<&TakeGroup::comp>("comp")
                            .opt<&TakeGroup::length>("length", Written::always)
                            .opt<&TakeGroup::audition>("audition", Written::not_default)
                            .opt<&TakeGroup::flat_at>("flat_at", Written::not_default)
                            .build();
  return d;
}

// Only id and name are required. asset, notes and ctl are left out at their defaults, so a take
// shows keys just for the content it has, while its placement and gain are written every time.
const model::codec::RecordDesc& record_desc(const Take*) {
  static const auto d = Table<Take>("Take")
                            .req<&Take::id>("id")
                            .req<&Take::name>("name")
                            .opt<&Take::color>("color", Written::not_default)
                            .opt<&Take::rating>("rating", Written::always)
                            .opt<&Take::asset>("asset", Written::not_default)
                            .opt<&Take::start>("start", Written::always)
                            .opt<&Take::length>("length", Written::always)
                            .opt<&Take::offset>("offset", Written::always)
                            .opt<&Take::gain_db>("gain_db", Written::always)
                            .opt<&Take::notes>("notes", Written::not_default)
                            .opt<&Take::ctl>("ctl", Written::not_default)
                            .build();
  return d;
}

// xfade may be absent when read but is always written, so loading a text and saving it again can
// add a key. Compare projects as records rather than as text when looking for real changes.
const model::codec::RecordDesc& record_desc(const Seg*) {
  static const auto d = Table<Seg>("Seg")
                            .req<&Seg::start>("start")
                            .req<&Seg::end>("end")
                            .req<&Seg::take>("take")
                            .opt<&Seg::xfade>("xfade", Written::always)
                            .build();
  return d;
}

}  // namespace takes

namespace tempo {

using model::codec::Table;

// A tempo point needs both its beat and its bpm. ramp is the one key that may be absent, and it
// reads as its default then.
const model::codec::RecordDesc& record_desc(const TempoPoint*) {
  static const auto d = Table<TempoPoint>("TempoPoint")
                            .req<&TempoPoint::beat>("beat")
                            .req<&TempoPoint::bpm>("bpm")
                            .opt<&TempoPoint::ramp>("ramp", model::codec::Written::always)
                            .build();
  return d;
}

// A signature change is meaningless without its place, so bar and sig are both required.
const model::codec::RecordDesc& record_desc(const SigPoint*) {
  static const auto d =
      Table<SigPoint>("SigPoint").req<&SigPoint::bar>("bar").req<&SigPoint::sig>("sig").build();
  return d;
}

}  // namespace tempo

namespace stretch {

using model::codec::Table;
using model::codec::Written;

// The settings and the rendered result are kept in one record: source_asset and rendered_asset are
// both required, so a text that names only the source is incomplete.
const model::codec::RecordDesc& record_desc(const StretchState*) {
  // formant reads as true when absent and is written in either case. The key of the same name in
  // TuneState is required instead, so the two cannot share one rule when texts are made by hand.
  static const auto d = Table<StretchState>("StretchState")
                            .req<&StretchState::source_asset>("source_asset")
                            .req<&StretchState::source_offset>("source_offset")
                            .req<&StretchState::source_length>("source_length")
                            .req<&StretchState::length>("length")
                            .req<&StretchState::mode>("mode")
                            .req<&StretchState::resolved>("resolved")
                            .opt<&StretchState::pitch>("pitch", Written::always)
                            .dflt<&StretchState::formant>("formant", true, Written::always)
                            .opt<&StretchState::markers>("markers", Written::always)
                            .opt<&StretchState::follow_tempo>("follow_tempo", Written::always)
                            .req<&StretchState::rendered_asset>("rendered_asset")
                            .build();
  return d;
}

// A warp marker ties one src to one dst, so neither has a default to fall back on.
const model::codec::RecordDesc& record_desc(const WarpMarker*) {
  static const auto d =
      Table<WarpMarker>("WarpMarker").req<&WarpMarker::src>("src").req<&WarpMarker::dst>("dst").build();
  return d;
}

}  // namespace stretch

namespace reference {

using model::codec::Table;
using model::codec::Written;

// analysis is optional in the record, so a reference that has not been measured yet is still
// valid. An absent offset reads as 0.0, which makes reference time equal to timeline time; with an
// offset of 12.5, timeline second 30 is reference second 42.5.
const model::codec::RecordDesc& record_desc(const Reference*) {
  static const auto d = Table<Reference>("Reference")
                            .req<&Reference::id>("id")
                            .req<&Reference::name>("name")
                            .req<&Reference::asset>("asset")
                            .opt<&Reference::offset>("offset", Written::always)
                            .opt<&Reference::loop_enabled>("loop_enabled", Written::always)
                            .opt<&Reference::loop_start>("loop_start", Written::always)
                            .opt<&Reference::loop_end>("loop_end", Written::always)
                            .opt<&Reference::analysis>("analysis", Written::always)
                            .build();
  return d;
}

// No key is required, so a profile that lacks some measures still loads, with 0.0 for a missing
// number and an empty list for a missing list. One position stands for the same band in band_hz,
// spectrum_db, width_db and correlation; since each list is read by itself, compare their lengths
// before indexing across them.
const model::codec::RecordDesc& record_desc(const Profile*) {
  // Every measure is written, zeros included. As 0.0 is also what an absent number reads as, a 0.0
  // in a text that was loaded and saved again does not prove that the value was measured.
  static const auto d = Table<Profile>("Profile")
                            .opt<&Profile::duration_s>("duration_s", Written::always)
                            .opt<&Profile::integrated_lufs>("integrated_lufs", Written::always)
                            .opt<&Profile::true_peak_dbtp>("true_peak_dbtp", Written::always)
                            .opt<&Profile::loudness_range_lu>("loudness_range_lu", Written::always)
                            .opt<&Profile::short_term_max_lufs>("short_term_max_lufs", Written::always)
                            .opt<&Profile::crest_db>("crest_db", Written::always)
                            .opt<&Profile::band_hz>("band_hz", Written::always)
                            .opt<&Profile::spectrum_db>("spectrum_db", Written::always)
                            .opt<&Profile::width_db>("width_db", Written::always)
                            .opt<&Profile::correlation>("correlation", Written::always)
                            .opt<&Profile::width_overall_db>("width_overall_db", Written::always)
                            .opt<&Profile::correlation_overall>("correlation_overall", Written::always)
                            .opt<&Profile::low_side_db>("low_side_db", Written::always)
                            .opt<&Profile::low_correlation>("low_correlation", Written::always)
                            .opt<&Profile::short_term_lufs>("short_term_lufs", Written::always)
                            .opt<&Profile::short_term_hop_s>("short_term_hop_s", Written::always)
                            .opt<&Profile::loud_share>("loud_share", Written::always)
                            .build();
  return d;
}

}  // namespace reference

namespace model {

// The file returns to namespace model for this table because Hit belongs there, which keeps the
// overload where lookup from a Hit pointer searches.
const model::codec::RecordDesc& record_desc(const Hit*) {
  static const auto d = model::codec::Table<Hit>("Hit")
                            .req<&Hit::id>("id")
                            .req<&Hit::name>("name")
                            .req<&Hit::time>("time")
                            .build();
  return d;
}

}  // namespace model

namespace current {

// All three keys are required. A table for a further record follows the same pattern: it goes into
// the namespace of its type and is also declared in records_codec.h, since other sources see the
// overloads only through that header.
const model::codec::RecordDesc& record_desc(const ChordMark*) {
  static const auto d = model::codec::Table<ChordMark>("ChordMark")
                            .req<&ChordMark::at>("at")
                            .req<&ChordMark::len>("len")
                            .req<&ChordMark::name>("name")
                            .build();
  return d;
}

}  // namespace current
