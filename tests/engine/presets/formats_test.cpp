// The preset file readers on files written from the formats' descriptions, and on cut-short
// and foreign files; the plugin identity read from keys and files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/presets/formats_au.h"
#include "engine/presets/formats_nks.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/ids.h"
#include "tests/engine/presets/preset_files.h"

namespace {

namespace pf = preset_files;
namespace fmt = presets::formats;
namespace src = presets::sources;
using pf::Bytes;

// Thirty-two hex digits in mixed case: four 32-bit words, the first two in upper case and the last
// two in lower. It therefore checks that both cases are read, and that a parsed preset gives the
// class id back exactly as written.
constexpr const char* k_fmt_class = "0123456789ABCDEF0123456789abcdef";

TEST(PresetIds, ShortIdsAndPluginKeys) {
  // The same inputs give the same id; the id is "pp:" and 12 lower-case hex digits.
  const std::string id = presets::short_id("VST3|abc|x", "/p/a.fxb#0");
  EXPECT_EQ(id, presets::short_id("VST3|abc|x", "/p/a.fxb#0"));
  EXPECT_NE(id, presets::short_id("VST3|abc|x", "/p/a.fxb#1"));
  ASSERT_EQ(id.size(), 15U);
  // The search starts at index 3 to skip "pp:", which leaves the 12 digits that make up the length
  // of 15.
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 3), std::string::npos);
  // FNV-1a of the empty key: the offset basis, low 48 bits.
  EXPECT_EQ(presets::fnv1a64(""), 0xcbf29ce484222325ULL);

  // The class id is folded word by word as h * 31 + word, with unsigned wrap at 32 bits. The first
  // step gives 0xACF13568, and the next multiplication already overflows. Blanks and a newline
  // around the id are ignored.
  EXPECT_EQ(fmt::vst3_unique_id(std::string("  ") + k_fmt_class + "\n"),
            ((0x01234567U * 31U + 0x89ABCDEFU) * 31U + 0x01234567U) * 31U + 0x89abcdefU);
  // In order: 31 digits, 33 digits, and 32 characters whose last is no hex digit. Each must give
  // no id instead of a hash of what could be read.
  for (const char* bad : {"0123456789ABCDEF0123456789abcde", "0123456789ABCDEF0123456789abcdef0",
                          "0123456789ABCDEF0123456789abcdeg"})
    EXPECT_FALSE(fmt::vst3_unique_id(bad)) << bad;
  // The bytes are 0x41, 0x42, 0x00 and 0x01. The two that cannot be printed turn into question
  // marks, so the text keeps four characters.
  EXPECT_EQ(fmt::fourcc_text(0x41420001U), "AB??");

  // A VST2 id finds the VST3 build whose class id the SDK derives from it and the name.
  const std::uint32_t derived = *fmt::vst3_unique_id(
      "565354"
      "41424344"
      "73796e7468000000"
      "00");
  // The 16 bytes above are "VST", the four id bytes "ABCD", then "synth" in lower case filled with
  // zeros to nine bytes.
  EXPECT_EQ(fmt::vst2_compat_unique_id(0x41424344U, "Synth"), derived);
  // The name is folded to lower case before it goes into the class id, so the spelling a host
  // reports does not matter.
  EXPECT_EQ(fmt::vst2_compat_unique_id(0x41424344U, "SYNTH"), derived);

  // Only the field after the first bar is read, as hex, with an optional plus sign. "10000000a"
  // has nine digits and passes 32 bits, so it gives nothing instead of a wrapped value. An empty
  // field, a lone plus or a prefix other than VST3 gives nothing as well.
  const std::pair<const char*, std::optional<std::uint32_t>> keys[] = {
      {"VST3|0000000a|x|y", 10},      {"VST3|+0000000a", 10},    {"VST3", std::nullopt},
      {"VST|0000000a", std::nullopt}, {"VST3||x", std::nullopt}, {"VST3|10000000a", std::nullopt},
      {"VST3|+", std::nullopt}};
  for (const auto& [key, want] : keys) EXPECT_EQ(src::vst3_key_id(key), want) << key;
  // The blank in "Ab " belongs to the code and must not be trimmed, or the key would no longer
  // equal the plugin's own codes.
  EXPECT_EQ(src::au_key_codes("AU|com.x/aumu,Ab ,Manu"), (src::AuCodes{"aumu", "Ab ", "Manu"}));
  // Exactly three codes are needed: two here and four in the next line both give nothing.
  EXPECT_FALSE(src::au_key_codes("AU|x/aumu,Abcd"));
  EXPECT_FALSE(src::au_key_codes("AU|x/a,b,c,d"));

  // An Audio Unit build whose subtype is the VST2 id, and the VST3 build of the same name.
  const std::vector<presets::PluginEntry> plugins = {
      {"AU|x/aumu,ABCD,Manu", "Synth", "AU", "1", true},
      {"VST3|00000001|x", "synth", "VST3", "1", true},
  };
  // 0x41424344 reads "ABCD", the subtype of the first entry. That entry's name then leads to the
  // VST3 build, compared without regard to case, and the VST3 build is preferred. The result
  // points into the caller's vector, so it is valid only as long as that vector is left alone.
  EXPECT_EQ(src::match_vst2(plugins, 0x41424344U), &plugins[1]);
  EXPECT_EQ(src::match_au(plugins, {"aumu", "ABCD", "Manu"}), &plugins[0]);
}

TEST(PresetFormats, Vst3PresetFiles) {
  const Bytes comp = {1, 2, 3};
  auto full =
      fmt::parse_vstpreset(pf::vstpreset(k_fmt_class, {{"Info", pf::text_bytes("<x/>")}, {"Comp", comp}}));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->class_id, k_fmt_class);
  EXPECT_EQ(full->component, comp);
  // A missing controller chunk is an empty optional and no error, whereas a missing component
  // chunk fails the whole file, as the cases below show.
  EXPECT_FALSE(full->controller);
  EXPECT_EQ(full->info, "<x/>");

  // A thousand empty chunks come before the component, far beyond the entries the reader looks at,
  // so a valid component in place 1001 is reported as missing.
  std::vector<pf::Chunk> many(1000, {"Xtra", {}});
  many.push_back({"Comp", comp});
  struct Case {
    Bytes file;
    const char* error;
  };
  Bytes cut_entry = pf::vstpreset(k_fmt_class, {{"Comp", comp}, {"Cont", comp}});
  cut_entry.resize(cut_entry.size() - 3);  // the last entry record runs past the end
  Bytes outside = pf::vstpreset(k_fmt_class, {{"Comp", comp}});
  // The last eight bytes are the entry's little-endian size. Setting the lowest to 0x7f claims 127
  // bytes where three were written.
  outside[outside.size() - 8] = 0x7f;  // the size points past the end
  const Case cases[] = {
      {pf::text_bytes("VST3 short"), "not a VST3 preset file"},
      {pf::fx_program(1, "x", {0.5F}), "not a VST3 preset file"},
      {pf::vstpreset(k_fmt_class, {{"Comp", comp}}, -5), "VST3 preset file has no component state"},
      {pf::vstpreset(k_fmt_class, many), "VST3 preset file has no component state"},  // only 64 entries read
      {outside, "VST3 preset chunk points outside the file"},
  };
  for (const Case& c : cases) {
    auto r = fmt::parse_vstpreset(c.file);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  Bytes no_list = pf::vstpreset(k_fmt_class, {{"Comp", comp}});
  // Byte 40 follows the 4-byte magic, the 4-byte version and the 32-character class id, and starts
  // the offset of the chunk list. The value 8 makes it point at the class id, where no list
  // begins.
  no_list[40] = 8;
  EXPECT_EQ(fmt::parse_vstpreset(no_list).error(), "VST3 preset file has no chunk list");
  auto quiet = fmt::parse_vstpreset(cut_entry);
  ASSERT_TRUE(quiet);
  // The cut record is dropped without an error and the component before it is still used. A
  // complete record with a bad size is treated more strictly, as the error above.
  EXPECT_FALSE(quiet->controller);
}

TEST(PresetFormats, HostStateBlockAndItsBase64) {
  // The text is the byte count, a dot, then groups of six bits taken from the lowest bit up, with
  // "." for 0, then A to Z, a to z, 0 to 9 and "+" for 63. 0xFF gives 63 and a remaining 3, hence
  // "+C".
  EXPECT_EQ(fmt::juce_base64(Bytes{0xFF}), "1.+C");
  // Sixteen bits need three groups, so three of the four dots are data and the first is the
  // separator.
  EXPECT_EQ(fmt::juce_base64(Bytes{0, 0}), "2....");
  EXPECT_EQ(fmt::juce_base64(pf::text_bytes("abc")), "3.gI1X");
  EXPECT_EQ(fmt::juce_base64(Bytes{}), "0.");
  const Bytes state = fmt::juce_vst3_state(pf::text_bytes("abc"), std::nullopt);
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
      "<VST3PluginState><IComponent>3.gI1X</IComponent></VST3PluginState>";
  // The nine extra bytes are the 4-byte mark, a 4-byte length and one closing zero.
  ASSERT_EQ(state.size(), xml.size() + 9);
  EXPECT_EQ(Bytes(state.begin(), state.begin() + 4), (Bytes{'V', 'C', '2', '!'}));
  // Only the lowest length byte is compared. That is enough because the text has 105 characters;
  // from 256 on this check would need the other bytes too. The closing zero is not counted.
  EXPECT_EQ(state[4], xml.size());
  EXPECT_EQ(std::string(state.begin() + 8, state.end() - 1), xml);
  EXPECT_EQ(state.back(), 0);
  const Bytes both = fmt::juce_vst3_state(Bytes{0xFF}, Bytes{0xFF});
  EXPECT_NE(std::string(both.begin(), both.end()).find("<IEditController>1.+C</IEditController>"),
            std::string::npos);
}

TEST(PresetFormats, Vst2ProgramsAndBanks) {
  auto fxp = fmt::parse_fx(pf::fx_program(0x41424344U, "  Lead  ", {0.25F, 1.0F}));
  ASSERT_TRUE(fxp) << fxp.error();
  EXPECT_FALSE(fxp->bank);
  EXPECT_EQ(fxp->vst2_id, 0x41424344U);
  ASSERT_EQ(fxp->programs.size(), 1U);
  EXPECT_EQ(fxp->programs[0].name, "Lead");
  EXPECT_EQ(fxp->programs[0].params, (std::vector<float>{0.25F, 1.0F}));

  // The name fills its 28-byte field completely, leaving no room for a closing zero, so the reader
  // must stop at the field's end.
  auto chunk = fmt::parse_fx(pf::fx_program(7, std::string(28, 'N'), {}, Bytes{9, 8}));
  ASSERT_TRUE(chunk);
  EXPECT_TRUE(chunk->programs[0].chunk);
  EXPECT_EQ(chunk->programs[0].data, (Bytes{9, 8}));
  EXPECT_EQ(chunk->programs[0].name, std::string(28, 'N'));

  auto bank =
      fmt::parse_fx(pf::fx_bank(5, {pf::fx_program(5, "", {0.1F}), pf::fx_program(5, "Two", {0.2F})}));
  ASSERT_TRUE(bank);
  EXPECT_TRUE(bank->bank);
  ASSERT_EQ(bank->programs.size(), 2U);
  EXPECT_EQ(bank->programs[1].name, "Two");
  // A bank without programs is valid, so callers cannot count on a first program being there.
  auto empty = fmt::parse_fx(pf::fx_bank(5, {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->programs.empty());

  Bytes wrong = pf::fx_program(1, "x", {0.5F});
  wrong[8] = 'Z';
  Bytes short_chunk = pf::fx_program(1, "x", {}, Bytes{1, 2, 3});
  // The size field still says three bytes while two are left.
  short_chunk.pop_back();
  Bytes odd_bank = pf::fx_bank(5, {pf::fx_program(5, "a", {0.1F})});
  // The type mark starts at byte 8, after CcnK and the size. Changing its second letter passes the
  // header check and fails on the type.
  odd_bank[8 + 1] = 'Z';
  // The first file starts with the right marks but ends after 27 bytes, one short of the seven
  // 4-byte header fields, so it counts as no preset at all.
  const std::pair<Bytes, const char*> cases[] = {
      {Bytes{'C', 'c', 'n', 'K', 0, 0, 0, 0, 'F', 'x', 'C', 'k', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a VST2 preset (no CcnK header)"},
      {pf::fx_program(1, "x", {0.5F, 0.5F}, std::nullopt, 3), "file is cut short"},
      {short_chunk, "chunk is cut short"},
      {odd_bank, "unknown VST2 preset type"},
      {pf::vstpreset(k_fmt_class, {{"Comp", {1}}}), "not a VST2 preset (no CcnK header)"},
  };
  for (const auto& [file, want] : cases) {
    auto r = fmt::parse_fx(file);
    ASSERT_FALSE(r) << want;
    EXPECT_EQ(r.error(), want);
  }
  // An empty bank ends just where the chunk size of an FBCh bank belongs. Changing the type mark
  // and appending a size of 4 therefore gives a chunk bank whose data is missing until "abcd" is
  // added.
  Bytes fbch = pf::fx_bank(5, {});
  fbch[10] = 'C';
  fbch[11] = 'h';
  fbch[8] = 'F';
  fbch[9] = 'B';
  pf::be32(fbch, 4);
  EXPECT_EQ(fmt::parse_fx(fbch).error(), "bank chunk is cut short");
  pf::put(fbch, "abcd");
  auto whole = fmt::parse_fx(fbch);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->programs[0].data, pf::text_bytes("abcd"));
}

TEST(PresetFormats, NksFiles) {
  using nlohmann::json;
  const json info = {{"name", "Deep Sub"},
                     {"vendor", "V"},
                     {"bankchain", {"Factory", "", "Bass"}},
                     {"types", {{"Bass", "Sub"}, "Bass", "", "Bass"}},
                     {"modes", {"Sub"}}};
  const json ids = {{"VST3.uid", {1, 2, "x", 4}},
                    {"VST.magic", 1094861636},
                    {"AU.type", 1635085685},
                    {"AU.manufacturer", 1}};
  // Three bytes is an odd length, which RIFF follows with a padding byte. A reader that forgets
  // the padding, or stops at an unknown chunk, would find none of the chunks after it.
  pf::Chunk odd{"ODDC", {1, 2, 3}};
  // The first four bytes are a little-endian number in front of the plugin's state, and only the
  // 42 is handed on.
  pf::Chunk state{"PCHK", {1, 0, 0, 0, 42}};
  const Bytes file = pf::nksf({odd, pf::nks_chunk("NISI", info), pf::nks_chunk("PLID", ids), state});
  auto r = fmt::parse_nksf(file, true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "Deep Sub");
  EXPECT_EQ(r->bank_chain, (std::vector<std::string>{"Factory", "Bass"}));
  // Nested lists are flattened, empty texts dropped and equal neighbours merged: Bass, Sub, Bass,
  // Bass, Sub becomes Bass, Sub, Bass, Sub. Equal tags that are apart both stay.
  EXPECT_EQ(r->tags, (std::vector<std::string>{"Bass", "Sub", "Bass", "Sub"}));
  // An entry that is no number becomes 0 in its place, so the other words keep their positions.
  EXPECT_EQ(r->vst3_uid, (std::array<std::uint32_t, 4>{1, 2, 0, 4}));
  EXPECT_EQ(r->vst2_id, 1094861636U);
  EXPECT_FALSE(r->au);  // no subtype
  EXPECT_EQ(r->state, (Bytes{42}));
  EXPECT_TRUE(fmt::parse_nksf(file, false)->state.empty());

  // Foreign, cut short, no plugin ids, an empty id map, a nesting deeper than the reader goes.
  Bytes cut = file;
  // The last chunk has five bytes and one of padding. Taking two bytes away reaches the data
  // itself, not just the padding.
  cut.resize(cut.size() - 2);
  EXPECT_EQ(fmt::parse_nksf(pf::text_bytes("RIFF1234WAVE"), false).error(), "not an NKS file");
  EXPECT_EQ(fmt::parse_nksf(cut, false).error(), "NKS chunk is cut short");
  // The length is given because the text holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(fmt::parse_nksf(pf::text_bytes(std::string_view("RIFF\0\0\0\0NIKS", 12)), false).error(),
            "NKS file does not say which plugin it is for");
  json deep = json::array();
  for (int i = 0; i < 40; ++i) deep = json::array({deep});
  auto bare =
      fmt::parse_nksf(pf::nksf({pf::nks_chunk("NISI", deep), pf::nks_chunk("PLID", json::object())}), false);
  ASSERT_TRUE(bare) << bare.error();
  // Metadata nested too deeply is ignored and only costs the name. What the file must have is a
  // plugin id chunk, even an empty one.
  EXPECT_TRUE(bare->name.empty());
  EXPECT_FALSE(bare->vst2_id || bare->vst3_uid || bare->au);
  // A negative number must not wrap into a large unsigned id.
  const json neg = {{"VST.magic", -1}};
  EXPECT_FALSE(fmt::parse_nksf(pf::nksf({pf::nks_chunk("PLID", neg)}), false)->vst2_id);
}

TEST(PresetFormats, AudioUnitPresets) {
  auto r = fmt::parse_aupreset(pf::aupreset("Tom &amp; Jerry", -1, pf::code("Abcd"), pf::code("Manu")));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "Tom & Jerry");
  // The type -1 is 0xFFFFFFFF, four bytes that cannot be printed, hence four question marks. The
  // entity in the name is decoded.
  EXPECT_EQ(r->codes, (std::array<std::string, 3>{"????", "Abcd", "Manu"}));

  auto split =
      fmt::parse_aupreset(pf::text_bytes("<plist><dict><key>name</key><string>Warm <!-- x --> "
                                         "Pad</string><key>type</key><real>1</real></dict></plist>"));
  ASSERT_TRUE(split);
  // The comment splits the text into two pieces, and each is trimmed before they are joined, so
  // the blank after "Warm" is lost.
  EXPECT_EQ(split->name, "WarmPad");
  EXPECT_FALSE(split->codes);
  // A binary property list is accepted, but gives no name.
  EXPECT_TRUE(fmt::parse_aupreset(pf::text_bytes("bplist00\x01\x02"))->name.empty());

  std::string deep = "<plist>";
  // The arrays are opened 5000 deep and left open. The reader has to answer with an error;
  // recursion without a limit could exhaust the stack.
  for (int i = 0; i < 5000; ++i) deep += "<array>";
  // A well-formed list with the wrong top element gets its own message. 0xFF never occurs in
  // UTF-8, and ED A0 80 would encode half of a surrogate pair, so both count as unreadable files.
  const std::pair<std::string, const char*> cases[] = {
      {"<plist><array><string>x</string></array></plist>", "an AudioUnit preset is a dictionary"},
      {"<plist><dict><key>name</key><string>x</string>", "not a property list"},
      {"no tags at all", "not a property list"},
      {"<plist><dict>\xff</dict></plist>", "not a property list"},
      {"<plist><dict><key>name</key><string>\xED\xA0\x80</string></dict></plist>", "not a property list"},
      {deep, "not a property list"},
  };
  for (const auto& [text, want] : cases) {
    auto e = fmt::parse_aupreset(pf::text_bytes(text));
    ASSERT_FALSE(e) << want;
    EXPECT_EQ(e.error(), want);
  }
  // An integer with two signs is text, so it gives no codes.
  auto signs = fmt::parse_aupreset(pf::text_bytes(
      "<plist><dict><key>type</key><integer>+-5</integer><key>subtype</key><integer>+7</integer>"
      "<key>manufacturer</key><integer>1</integer></dict></plist>"));
  ASSERT_TRUE(signs);
  EXPECT_FALSE(signs->codes);
  auto named_int =
      fmt::parse_aupreset(pf::text_bytes("<plist><dict><key>name</key><integer>3</integer></dict></plist>"));
  ASSERT_TRUE(named_int);
  EXPECT_TRUE(named_int->name.empty());
}

TEST(PresetFormats, XmlTokens) {
  using Kind = fmt::XmlToken::Kind;
  struct Case {
    const char* text;
    std::vector<std::pair<Kind, std::string>> tokens;
  };
  // Declarations, comments and attributes give no token. A slash closes a tag only right before
  // ">", so "<key/ x>" starts an element named "key/". Entities are decoded once: "&amp;lt;"
  // becomes "&lt;", not "<". Text is trimmed, blank text gives no token, and an unfinished tag
  // ends the stream.
  const Case cases[] = {
      {R"(<?xml version="1.0"?><!DOCTYPE plist><!-- note --><plist version="1.0">)",
       {{Kind::start, "plist"}}},
      {"<true/><true /><key/ x>", {{Kind::empty, "true"}, {Kind::empty, "true"}, {Kind::start, "key/"}}},
      {"<string>  a &amp;lt; b  </string>",
       {{Kind::start, "string"}, {Kind::text, "a &lt; b"}, {Kind::end, ""}}},
      {"< \tdict\n>\n \t\n</dict >", {{Kind::start, "dict"}, {Kind::end, ""}}},
      {"<dict><key", {{Kind::start, "dict"}}},
  };
  for (const Case& c : cases) {
    fmt::XmlCursor cursor{c.text, 0};
    // The text of end tokens is replaced by an empty one, so the cases do not fix what an end
    // token carries there.
    std::vector<std::pair<Kind, std::string>> got;
    while (auto t = fmt::xml_token(cursor)) got.emplace_back(t->kind, t->kind == Kind::end ? "" : t->text);
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

}  // namespace
