// The catalogue entries of the song-scan commands, in their fixed order.

#include "engine/catalog/command_spec.h"
#include "engine/modules/tonecast/tonecast_song.h"

namespace commands::tonecast_song {
namespace {

using nlohmann::json;

// Builds the property for the scan and capture entries alike, so both offer the same two words.
// The braces matter to nlohmann::json: a list whose elements are all pairs starting with a string
// becomes an object, anything else an array. So the outer list gives an object with the keys type
// and enum, while {"guitar", "bass"}, holding two plain strings, gives the array ["guitar",
// "bass"].
json instrument_schema() { return {{"type", "string"}, {"enum", {"guitar", "bass"}}}; }

}  // namespace

// Builds the four entries afresh on each call and returns them by value, so a caller can change
// its copy without touching shared state. The push_back calls set the order, and an entry inserted
// in the middle shifts those after it.
std::vector<CmdSpec> specs() {
  std::vector<CmdSpec> out;
  // The description is one string: adjacent literals are joined with nothing between them, so each
  // piece needs its own trailing space or two words run together. Only instrument is required.
  // Clip and file are alternatives, which a flat list of required names can't express, so the text
  // alone tells the caller to give one of them. The default of wait is likewise only words here
  // and has to agree with the handler.
  out.push_back(schema_object(
      "tonecast_scan",
      "Whole-song mode for Tonecast: scan a song (or a long region of it) and find, without being told "
      "where, "
      "every stretch in which the chosen instrument plays, grouped into candidate rigs to pick from. Source: "
      "clip "
      "(an audio clip on the timeline holding the song; start/end in timeline seconds) or file (a path; "
      "start/end "
      "in seconds of the file); leave start/end out for the whole thing. Returns candidates (\"Rig A: clean, "
      "left, "
      "48 s of material from 0:12\": id, character, stereo position, usable_seconds, confidence 0-1, enough: "
      "whether that is enough material, advice: what to tell the user about it, regions: what a capture of "
      "it "
      "would use) and stretches (start, end, position, confidence = how cleanly it can be taken out, info = "
      "how "
      "much it tells a capture, description in plain words, the rig it belongs to); plus presence and "
      "clarity, "
      "one value per second from presence_start, for drawing where the instrument plays over the waveform. A "
      "tone "
      "change (clean verse, distorted chorus) or a second guitar on the other side gives separate "
      "candidates. It "
      "finds an instrument that has its own place in the stereo picture; one that sits in the centre under a "
      "vocal comes back with low confidence or not at all (then drag over an exposed section and use "
      "tonecast_capture), and a candidate can be another pitched part (keys): read the stretch descriptions "
      "and "
      "tell the user what each candidate is before capturing. Takes a few seconds per song; blocks unless "
      "wait: "
      "false (then poll tonecast_scan_status). Changes nothing in the project. Follow with "
      "tonecast_capture_song.",
      {{"clip", schema_prop("string", "Audio clip id holding the song")},
       {"file", schema_prop("string", "Or: path to an audio file")},
       {"start", schema_prop("number",
                             "Start (timeline seconds for clip, file seconds for file); default the "
                             "beginning")},
       {"end", schema_prop("number", "End; default the end")},
       {"instrument", instrument_schema()},
       {"wait", schema_prop("boolean", "Default true")}},
      {"instrument"}, true));
  // json::object() gives an empty property set, where a default json would be null. The result
  // keeps the shape tonecast_scan returns, so a caller that polls after wait: false reads it the
  // same way.
  out.push_back(schema_object(
      "tonecast_scan_status",
      "State of the Tonecast song scan: running (stage, progress 0-1), or the result of the last finished "
      "scan "
      "(the same shape tonecast_scan returns), or the error. The last result stays available for "
      "tonecast_capture_song until the next scan.",
      json::object(), {}, true));
  // Takes no arguments, so a call can't name a scan: it applies to whichever one is running.
  out.push_back(schema_object("tonecast_scan_cancel", "Stop the running Tonecast song scan.", json::object(),
                              {}, false));
  // An array of arrays of numbers, for example [[12, 20], [45.5, 60]] for two stretches. The
  // innermost double braces are needed: {{"type", "number"}} is an object, while {"type",
  // "number"} would turn into an array of two strings. That the inner numbers are a start and an
  // end is told by the description.
  json regions = {{"type", "array"},
                  {"items", {{"type", "array"}, {"items", {{"type", "number"}}}}},
                  {"description", "Or: [[start, end], ...] seconds"}};
  // Only track is required because there are two ways to call this: candidate alone, which draws
  // on the last scan, or regions with their source and instrument. The properties marked "With
  // regions" belong to the second way. Unlike the two scan entries that read, this one passes
  // false at the end, as it puts a device on a track.
  out.push_back(schema_object(
      "tonecast_capture_song",
      "Capture an Tonecast from several stretches of a song at once and put it on a track (first insert, one "
      "undo step when it lands), measuring the tone over all of them, each weighted by how cleanly it could "
      "be "
      "isolated. Either candidate: \"A\" (a candidate rig of the last tonecast_scan: its best stretches are "
      "used "
      "and taken out of the stereo picture at the position the scan found), or regions: [[start, end], ...] "
      "in "
      "the same seconds as tonecast_capture with clip or file and instrument (e.g. the verse riff plus the "
      "chorus "
      "chords of the same guitar; pan: -1..1 takes that stereo position, otherwise each region is isolated "
      "as "
      "tonecast_capture does). di: an audio clip of the player's own DI, as in tonecast_capture. Blind "
      "match, amp "
      "and cabinet only, like tonecast_capture; the result has the same shape (match score, confidence, "
      "limits: "
      "say them to the user, including when it asks for more material). Blocks until done unless wait: false "
      "(tonecast_status then shows and lands it; tonecast_cancel stops it).",
      {{"track",
        schema_prop("string", "Track id or name to put the Tonecast on: the DI guitar or bass track.")},
       {"candidate", schema_prop("string", "Candidate id from the last tonecast_scan, e.g. \"A\"")},
       {"regions", regions},
       {"clip", schema_prop("string",
                            "With regions: audio clip id holding the song (default: the last scan's "
                            "source)")},
       {"file", schema_prop("string", "With regions: or a path to an audio file")},
       {"instrument", instrument_schema()},
       {"pan",
        schema_prop("number", "With regions: stereo position of the instrument, -1 (left) .. 1 (right)")},
       {"di",
        schema_prop("string", "Audio clip id with the player's own DI of the part (optional, best result)")},
       {"name", schema_prop("string", "Name for the rig")},
       {"wait", schema_prop("boolean", "Default true")}},
      {"track"}, false));
  return out;
}

}  // namespace commands::tonecast_song
