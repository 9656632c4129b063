/*
 * Checks how JSON arguments turn into an encoding, and how preset names or JSON objects turn into
 * export targets, by comparing the resulting fields or the exact error text. Two tables carry most
 * of the cases: a row holds raw JSON, the expected error or nullptr, and expected fields whose
 * initialisers equal the usual results, so a row spells out only what differs. Each loop parses a
 * row, branches on the error and compares the remaining fields. MP3 requests depend on the encoder
 * library, so the tests that make them ask mp3_available() and accept either outcome.
 */
#include "engine/export/encoding.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/export/mp3_encoder.h"

namespace {

using export_::Format;
using export_::Mp3Mode;
using nlohmann::json;

TEST(Encoding, DefaultsWithoutArguments) {
  auto e = export_::encoding_from_args(json::object(), std::nullopt, {});
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_EQ(e->format, Format::Wav);
  EXPECT_EQ(e->bit_depth, 24);
  // The rate is optional and stays empty when nobody asks for one; there is no default number to
  // compare with.
  EXPECT_FALSE(e->sample_rate);
  EXPECT_TRUE(e->dither);
  EXPECT_EQ(e->mp3_mode, Mp3Mode::Cbr);
  EXPECT_FALSE(e->tags.any());
  // Not an object: every field at its default.
  auto a = export_::encoding_from_args(json::array({1, 2}), std::nullopt, {});
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->bit_depth, 24);
}

TEST(Encoding, ParseFormat) {
  // Outer spaces, leading dots and case do not matter: ".Wave" is read as "wave", an alias of wav,
  // and "..mp3" shows that more than one dot is dropped. Unknown or empty text gives nullopt, not
  // a fallback format.
  EXPECT_EQ(export_::parse_format(" FLAC "), Format::Flac);
  EXPECT_EQ(export_::parse_format(".Wave"), Format::Wav);
  EXPECT_EQ(export_::parse_format("..mp3"), Format::Mp3);
  EXPECT_EQ(export_::parse_format("ogg"), std::nullopt);
  EXPECT_EQ(export_::parse_format(""), std::nullopt);
}

// Rows fill these fields by position, so a new field belongs at the end; inserted earlier, it
// would shift the values of the longer rows.
struct ArgsCase {
  const char* args;
  // Decides the format only when the JSON names none: {} with "aiff" is refused, while
  // "format":"wav" with "aiff" is accepted.
  std::optional<std::string> extension;
  const char* error;  // nullptr: accepted
  Format format = Format::Wav;
  int bit_depth = 24;
  std::optional<double> rate = std::nullopt;
  Mp3Mode mode = Mp3Mode::Cbr;
  bool dither = true;
};

TEST(Encoding, ArgumentsAreCheckedAndResolved) {
  const bool mp3 = export_::mp3_available();
  // Values of the wrong type are ignored, values of the right type are checked: "16" as text
  // leaves the depth at 24, but -16 is an error. Depths are truncated (16.9 gives 16), rates are
  // rounded (44100.5 gives 44101), and the rate's range is tested before rounding, or 7999.9 would
  // pass as 8000. FLAC with depth 20 gets the general depth error, so that check comes ahead of
  // the FLAC one.
  const ArgsCase cases[] = {
      {R"({"format":"FLAC"})", std::nullopt, nullptr, Format::Flac},
      {R"({"format":".Wave"})", std::nullopt, nullptr, Format::Wav},
      {R"({"format":"ogg"})", std::nullopt, "unknown format 'ogg' — use wav, flac or mp3"},
      {R"({})", "aiff", "cannot write .aiff files — use .wav, .flac or .mp3"},
      {R"({"format":"wav"})", "aiff", nullptr, Format::Wav},
      {R"({})", "FLAC", nullptr, Format::Flac},
      {R"({"format":"flac","bit_depth":32})", std::nullopt,
       "FLAC is 16 or 24 bit — use bit_depth 24, or wav for 32-bit float"},
      {R"({"format":"wav","bit_depth":32})", std::nullopt, nullptr, Format::Wav, 32},
      {R"({"bit_depth":16.9})", std::nullopt, nullptr, Format::Wav, 16},
      {R"({"bit_depth":20})", std::nullopt, "bit_depth must be 16, 24 or 32"},
      {R"({"format":"flac","bit_depth":20})", std::nullopt, "bit_depth must be 16, 24 or 32"},
      {R"({"bit_depth":-16})", std::nullopt, "bit_depth must be 16, 24 or 32"},
      {R"({"bit_depth":"16"})", std::nullopt, nullptr, Format::Wav, 24},
      {R"({"mp3_mode":"VBR"})", std::nullopt, nullptr, Format::Wav, 24, std::nullopt, Mp3Mode::Vbr},
      {R"({"mp3_mode":"v0"})", std::nullopt, nullptr, Format::Wav, 24, std::nullopt, Mp3Mode::Vbr},
      {R"({"mp3_mode":"CBR320"})", std::nullopt, nullptr, Format::Wav, 24, std::nullopt, Mp3Mode::Cbr},
      {R"({"mp3_mode":"ABR"})", std::nullopt, "unknown mp3_mode 'abr' — use cbr (320 kbps) or vbr"},
      {R"({"sample_rate":8000})", std::nullopt, nullptr, Format::Wav, 24, 8000.0},
      {R"({"sample_rate":384000})", std::nullopt, nullptr, Format::Wav, 24, 384000.0},
      {R"({"sample_rate":44100.5})", std::nullopt, nullptr, Format::Wav, 24, 44101.0},
      {R"({"sample_rate":7999.9})", std::nullopt, "sample_rate 7999.9 is out of range (8000–384000)"},
      {R"({"sample_rate":500})", std::nullopt, "sample_rate 500 is out of range (8000–384000)"},
      {R"({"sample_rate":"44100"})", std::nullopt, nullptr},
      {R"({"dither":false})", std::nullopt, nullptr, Format::Wav, 24, std::nullopt, Mp3Mode::Cbr, false},
      {R"({"dither":0})", std::nullopt, nullptr, Format::Wav, 24, std::nullopt, Mp3Mode::Cbr, true},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.args);
    auto e = export_::encoding_from_args(json::parse(c.args), c.extension, {});
    if (c.error) {
      // ASSERT leaves the whole test, so the first row with the wrong outcome also ends the rows
      // after it; the trace above names that row.
      ASSERT_FALSE(e.ok());
      EXPECT_EQ(e.error(), c.error);
      continue;
    }
    ASSERT_TRUE(e.ok()) << e.error();
    EXPECT_EQ(e->format, c.format);
    EXPECT_EQ(e->bit_depth, c.bit_depth);
    EXPECT_EQ(e->sample_rate, c.rate);
    EXPECT_EQ(e->mp3_mode, c.mode);
    EXPECT_EQ(e->dither, c.dither);
  }

  // MP3 takes any bit depth and ignores it, or is refused as a whole without the library.
  auto m = export_::encoding_from_args(json::parse(R"({"format":"mp3","bit_depth":32})"), std::nullopt, {});
  if (mp3) {
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->format, Format::Mp3);
    // Depth 20 fails for wav and flac in the table but passes here, with mp3 chosen by the
    // extension alone.
    auto odd = export_::encoding_from_args(json::parse(R"({"bit_depth":20})"), "mp3", {});
    EXPECT_TRUE(odd.ok());
  } else {
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), export_::kMp3Unavailable);
  }
}

TEST(Encoding, TagsAreMovedIn) {
  export_::Tags tags;
  tags.title = "Song";
  auto e = export_::encoding_from_args(json::object(), std::nullopt, tags);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->tags.title, "Song");
}

TEST(Targets, Presets) {
  const json presets = export_::target_presets();
  // Must hold before the indexing below: reading past the end of a const JSON array is undefined
  // behaviour.
  ASSERT_EQ(presets.size(), 5u);
  const char* names[] = {"streaming", "loud", "archive", "cd", "mp3"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(presets[i]["name"], names[i]);
  // The JSON library compares -14 and -14.0 as equal, so a value check would miss a change of
  // number type.
  EXPECT_TRUE(presets[0]["lufs"].is_number_float());
  EXPECT_TRUE(presets[0]["bit_depth"].is_number_integer());
  EXPECT_FALSE(presets[2].contains("lufs"));
  EXPECT_EQ(presets[3]["sample_rate"], 44100);
  EXPECT_EQ(presets[4]["mp3_mode"], "cbr");
  // Lookup ignores case but does not trim, unlike parse_format: "LOUD" is found, " loud" is not.
  EXPECT_EQ(export_::find_preset(presets, "LOUD").value()["lufs"], -9.0);
  EXPECT_FALSE(export_::find_preset(presets, " loud"));
}

struct TargetCase {
  const char* value;
  const char* error;
  const char* name = "";
  // Empty means the target keeps the level of the mix, as the archive and cd presets do.
  std::optional<double> lufs = std::nullopt;
  double ceiling = -1.0;
  Format format = Format::Wav;
  int bit_depth = 24;
  std::optional<double> rate = std::nullopt;
};

TEST(Targets, FromValue) {
  // The name is the trimmed "name", else the preset, else the loudness, else "mix level". A
  // ceiling is clamped to -12..0 (3 gives 0, -20 gives -12), whereas a loudness outside -40..-3 is
  // an error, with both ends allowed. "target_lufs" wins over "lufs", and a preset that is not
  // text, such as 7, is ignored.
  const TargetCase cases[] = {
      {R"("Streaming")", nullptr, "streaming", -14.0},
      {R"("archive")", nullptr, "archive", std::nullopt},
      {R"(" streaming")",
       "unknown target ' streaming'. Presets: streaming, loud, archive, cd, mp3. Or give an object with "
       "name, "
       "lufs, ceiling_db, format"},
      {R"({"lufs":-16})", nullptr, "-16 LUFS", -16.0},
      {R"({"lufs":-16.5})", nullptr, "-16.5 LUFS", -16.5},
      {R"({"lufs":null})", nullptr, "mix level"},
      {R"({"name":"  Club  ","lufs":-8})", nullptr, "Club", -8.0},
      {R"({"name":"   ","lufs":-8})", nullptr, "-8 LUFS", -8.0},
      {R"({"preset":"loud","ceiling_db":3})", nullptr, "loud", -9.0, 0.0},
      {R"({"preset":"loud","ceiling_db":-20})", nullptr, "loud", -9.0, -12.0},
      {R"({"preset":"loud","ceiling_db":"x"})", nullptr, "loud", -9.0, -1.0},
      {R"({"preset":"cd","format":"flac"})", nullptr, "cd", std::nullopt, -1.0, Format::Flac, 16, 44100.0},
      {R"({"preset":"nope"})", "unknown preset 'nope'. Presets: streaming, loud, archive, cd, mp3"},
      {R"({"preset":7,"lufs":-20})", nullptr, "-20 LUFS", -20.0},
      {R"({"lufs":-20,"target_lufs":-12})", nullptr, "-12 LUFS", -12.0},
      {R"({"lufs":-3})", nullptr, "-3 LUFS", -3.0},
      {R"({"lufs":-40})", nullptr, "-40 LUFS", -40.0},
      {R"({"lufs":-2})", "a target's lufs must be a number between -40 and -3"},
      {R"({"lufs":-41})", "a target's lufs must be a number between -40 and -3"},
      {R"({"lufs":5})", "a target's lufs must be a number between -40 and -3"},
      {R"({"lufs":"-14"})", "a target's lufs must be a number between -40 and -3"},
      {R"({"lufs":-14,"bit_depth":20})", "bit_depth must be 16, 24 or 32"},
      {R"(14)", "each target is a preset name or an object"},
  };
  export_::Tags tags;
  tags.artist = "Band";
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.value);
    auto t = export_::target_from_value(json::parse(c.value), tags);
    if (c.error) {
      ASSERT_FALSE(t.ok());
      EXPECT_EQ(t.error(), c.error);
      continue;
    }
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->name, c.name);
    EXPECT_EQ(t->lufs, c.lufs);
    EXPECT_EQ(t->ceiling_db, c.ceiling);
    EXPECT_EQ(t->encoding.format, c.format);
    EXPECT_EQ(t->encoding.bit_depth, c.bit_depth);
    EXPECT_EQ(t->encoding.sample_rate, c.rate);
    // The tags come from the caller and not from the value, so every accepted row must carry them.
    EXPECT_EQ(t->encoding.tags.artist, "Band");
  }
}

TEST(Targets, ListStopsAtTheFirstFailure) {
  auto ok = export_::targets_from_list(json::parse(R"(["loud", {"lufs": -18, "name": "quiet"}])"), {});
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].name, "loud");
  EXPECT_EQ((*ok)[1].name, "quiet");

  // The second and third entries are both invalid; getting the loudness error and not the
  // unknown-preset one shows that the list is read in order and given up at the first failure.
  auto bad = export_::targets_from_list(json::parse(R"(["loud", {"lufs": 0}, "nope"])"), {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "a target's lufs must be a number between -40 and -3");
}

TEST(Targets, Mp3PresetFollowsTheLibrary) {
  auto t = export_::target_from_value("mp3", {});
  if (export_::mp3_available()) {
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->encoding.format, Format::Mp3);
    EXPECT_EQ(t->encoding.mp3_mode, Mp3Mode::Cbr);
    EXPECT_EQ(t->lufs, -14.0);
  } else {
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), export_::kMp3Unavailable);
  }
}

}  // namespace
