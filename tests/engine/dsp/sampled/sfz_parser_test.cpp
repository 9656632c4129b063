/*
 * Checks the steps that come before conversion: turning SFZ text into regions, note names into
 * numbers and written paths into files, and reading roots, loops and licences from the files
 * around them. The tests write small files and call these functions directly. Each parsed region
 * already holds the opcodes it inherits, so the parser tests pick regions by the order of their
 * headers in the text and look for values that should or should not have reached them.
 */
#include <gtest/gtest.h>

#include "engine/content/sfz/license.h"
#include "engine/content/sfz/parser.h"
#include "engine/content/sfz/wav_info.h"
#include "tests/engine/dsp/sampled/corpus.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace sfz = dsp::sampled::sfz;
using sampled_corpus::write_text;

// Writes the text to x.sfz, replacing the one from an earlier call, and parses it, so includes are
// looked up from the given folder. A failure is recorded with EXPECT because ASSERT cannot be used
// in a function that returns a value. The empty Sfz returned then is caught by the caller's check
// on the number of regions.
sfz::Sfz parse_text(const test_support::TempDir& dir, const std::string& text) {
  write_text(dir / "x.sfz", text);
  auto r = sfz::parse(dir / "x.sfz");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r.value() : sfz::Sfz{};
}

TEST(SfzParser, OpcodesValuesAndHeaders) {
  test_support::TempDir dir("sfz-parse");
  // The volume before any header acts as a global value. Opcode names are lower-cased and loopmode
  // is stored as loop_mode, while "key = 60" is no opcode because of its spaces. A sample name may
  // contain spaces and runs up to the next opcode, header or line end.
  const auto s = parse_text(dir,
                            "volume=-3 // everywhere\n"
                            "<group> LoKey=40 loopmode=loop_continuous\nkey = 60 junk\n"
                            "<region>sample=My Piano C4.wav lokey=60 hikey=62\n"
                            "<region>sample=a.wav<region>sample=b.wav\n"
                            "<region>sample=C://x.wav\n"
                            "<curve>v000=0 <region> /* a\ncomment */ sample=c.wav\n"
                            "<effect>type=x\nsample=lost.wav\n"
                            "<master>tune=5<group>hivel=10<region>sample=d.wav\n"
                            "<master><region>sample=e.wav<global><region>sample=f.wav\n"
                            "<group>sample=never.wav\n"
                            "<region>");
  // Regions 0 to 3 belong to the first group, 4 follows the curve header, 5 and 6 sit under the
  // two masters, 7 follows the new global header and 8 the last group.
  ASSERT_EQ(s.regions.size(), 9u);
  // Unicode spaces part tokens as ASCII ones do (a no-break and an ideographic space here).
  const auto spaced = parse_text(dir, "<region>\u00a0lokey=60\u3000<group>\u00a0hikey=62 <region>");
  ASSERT_EQ(spaced.regions.size(), 2u);
  EXPECT_EQ(spaced.regions[0].opcodes.at("lokey"), "60");
  EXPECT_EQ(spaced.regions[1].opcodes.at("hikey"), "62");
  const auto& r0 = s.regions[0].opcodes;
  EXPECT_EQ(r0.at("sample"), "My Piano C4.wav");
  EXPECT_EQ(r0.at("lokey"), "60");
  EXPECT_EQ(r0.at("hikey"), "62");
  EXPECT_EQ(r0.at("volume"), "-3");
  EXPECT_EQ(r0.at("loop_mode"), "loop_continuous");
  EXPECT_FALSE(r0.count("key"));
  EXPECT_EQ(s.regions[1].opcodes.at("sample"), "a.wav");
  EXPECT_EQ(s.regions[2].opcodes.at("sample"), "b.wav");
  // A comment marker counts even inside a value, so everything from // on is cut.
  EXPECT_EQ(s.regions[3].opcodes.at("sample"), "C:");
  EXPECT_EQ(s.regions[4].opcodes.at("sample"), "c.wav");
  EXPECT_EQ(s.regions[5].opcodes.at("tune"), "5");
  EXPECT_EQ(s.regions[5].opcodes.at("hivel"), "10");
  EXPECT_EQ(s.regions[4].opcodes.at("lokey"), "40");  // the group before the curve header is still in force
  EXPECT_FALSE(s.regions[5].opcodes.count("lokey"));  // a master header empties the group
  EXPECT_FALSE(s.regions[6].opcodes.count("hivel"));
  EXPECT_EQ(s.regions[6].opcodes.at("volume"), "-3");
  EXPECT_FALSE(s.regions[7].opcodes.count("volume"));         // a global header empties everything
  EXPECT_EQ(s.regions[8].opcodes.at("sample"), "never.wav");  // the group's value reaches the last region
  EXPECT_EQ(s.skipped_headers.at("curve"), 1u);
  EXPECT_EQ(s.skipped_headers.at("effect"), 1u);
  // The lost.wav line stands under the effect header, so it has to be dropped with that header and
  // reach no region.
  for (const auto& r : s.regions)
    EXPECT_NE(r.opcodes.count("sample") ? r.opcodes.at("sample") : "", "lost.wav");
}

TEST(SfzParser, ControlDefinesIncludesBomAndCrlf) {
  test_support::TempDir dir("sfz-parse");
  // Read twice, with a different $NAME each time. The longest defined name wins: $VELHI gives 127
  // and not 64HI, and $VELX is $VEL followed by an X. $V stays as written, since a defined name
  // that is merely longer does not match it.
  write_text(dir / "inc" / "part.sfz", "<region>sample=$NAME.wav lovel=$VELX hivel=$VELHI v=$V\r\n");
  const auto s =
      parse_text(dir,
                 "\xEF\xBB\xBF<control>default_path=Samples\\Piano\\ note_offset=2 octave_offset=-1\r\n"
                 "#define $VEL 64\r\n#define $VELHI 127\r\n#define $NAME one\r\n"
                 "#include \"inc/part.sfz\"\r\n#define $NAME two\r\n#include \"INC/Part.SFZ\"\r\n"
                 "#include \"missing.sfz\"\r\n<control>set_cc1=3\r\n<region>sample=z.wav\r\n");
  ASSERT_EQ(s.regions.size(), 3u);
  EXPECT_EQ(s.regions[0].opcodes.at("sample"), "one.wav");
  EXPECT_EQ(s.regions[0].opcodes.at("lovel"), "64X");
  EXPECT_EQ(s.regions[0].opcodes.at("hivel"), "127");
  EXPECT_EQ(s.regions[0].opcodes.at("v"), "$V");
  EXPECT_EQ(s.regions[1].opcodes.at("sample"), "two.wav");
  EXPECT_EQ(s.regions[0].default_path, "Samples/Piano/");
  // An octave is 12 notes, so the two offsets combine to 2 + 12 * -1 = -10.
  EXPECT_EQ(s.regions[0].note_offset, 2 - 12);
  EXPECT_EQ(s.regions[2].note_offset, 2 - 12);  // later control headers keep the offsets
  EXPECT_EQ(s.control.at("set_cc1"), "3");
  // A missing include gives a warning and parsing goes on, which is why the z.wav region after it
  // is still there as the third.
  EXPECT_EQ(s.warnings, std::vector<std::string>{"#include \"missing.sfz\" not found"});
  EXPECT_EQ(s.dir, dir.path());
  // Offsets whose sum leaves 32 bits are held at its ends.
  const auto far = parse_text(dir,
                              "<control>note_offset=1 octave_offset=200000000\n<region>sample=a.wav\n"
                              "<control>octave_offset=-200000000\n<region>sample=b.wav\n");
  // The first sum is 1 + 12 * 200000000 = 2400000001, above INT32_MAX. The second header replaces
  // the octave offset and keeps the note offset of 1, giving -2399999999, below INT32_MIN.
  ASSERT_EQ(far.regions.size(), 2u);
  EXPECT_EQ(far.regions[0].note_offset, INT32_MAX);
  EXPECT_EQ(far.regions[1].note_offset, INT32_MIN);
}

TEST(SfzParser, IncludeDepthAndReadErrors) {
  test_support::TempDir dir("sfz-parse");
  write_text(dir / "self.sfz", "#include \"self.sfz\"\n");
  auto self = sfz::parse(dir / "self.sfz");
  ASSERT_FALSE(self.ok());
  EXPECT_EQ(self.error(), "#include nests too deep at " + (dir / "self.sfz").string());
  // Sixteen nested includes below the file are read.
  for (int i = 0; i < 16; ++i)
    write_text(dir / ("n" + std::to_string(i) + ".sfz"), "#include \"n" + std::to_string(i + 1) + ".sfz\"\n");
  // n0 to n15 each include the next file, so this one sits sixteen levels below n0, the deepest
  // that is still read.
  write_text(dir / "n16.sfz", "<region>sample=deep.wav\n");
  auto deep = sfz::parse(dir / "n0.sfz");
  ASSERT_TRUE(deep.ok()) << deep.error();
  EXPECT_EQ(deep->regions.size(), 1u);
  // One more file on top makes seventeen levels, so the same chain now has to fail.
  write_text(dir / "m.sfz", "#include \"n0.sfz\"\n");
  EXPECT_FALSE(sfz::parse(dir / "m.sfz").ok());
  auto missing = sfz::parse(dir / "none.sfz");
  ASSERT_FALSE(missing.ok());
  // The reason for the failure follows the colon, so only the text before it is compared.
  EXPECT_EQ(missing.error().rfind("cannot read " + (dir / "none.sfz").string() + ": ", 0), 0u);
}

TEST(SfzParser, NoteValuesAndPaths) {
  struct Case {
    const char* text;
    std::optional<int> note;
  };
  // A name counts as 12 * (octave + 1) plus its step: a4 is 60 + 9 = 69. In bb3 the first b is the
  // note and the second a flat, giving 58, while B3 is 59. The sharp sign is split from the 4
  // because the hex escape would otherwise swallow the digit. Numbers are not limited to the key
  // range, so -5 passes.
  for (const Case& c :
       {Case{"60", 60}, Case{"+60", 60}, Case{"c4", 60}, Case{"a4", 69}, Case{"c-1", 0}, Case{"cb4", 59},
        Case{"bb3", 58}, Case{"Bb3", 58}, Case{"B3", 59}, Case{"C#4", 61}, Case{" e2 ", 40},
        Case{"c\xE2\x99\xAF"
             "4",
             61},
        Case{"c", std::nullopt}, Case{"h4", std::nullopt}, Case{"+", std::nullopt}, Case{"+-5", std::nullopt},
        Case{"-5", -5}, Case{"", std::nullopt}})
    EXPECT_EQ(sfz::note(c.text), c.note) << c.text;
  test_support::TempDir dir("sfz-paths");
  write_text(dir / "samples" / "piano" / "c4.wav", "x");
  write_text(dir / "x.wav", "x");
  // Backslashes count as separators and each part of the path is matched without regard to case,
  // so libraries written for Windows resolve elsewhere too.
  EXPECT_EQ(sfz::resolve_path(dir.path(), "Samples\\Piano\\C4.WAV"), dir / "samples" / "piano" / "c4.wav");
  EXPECT_EQ(sfz::resolve_path(dir.path(), "\"x.wav\""), dir / "x.wav");
  EXPECT_EQ(sfz::resolve_path(dir / "samples", "../X.wav"), dir / "x.wav");
  EXPECT_FALSE(sfz::resolve_path(dir.path(), "  "));
  EXPECT_FALSE(sfz::resolve_path(dir.path(), "nope.wav"));
  EXPECT_EQ(sfz::resolve_path(dir.path(), (dir / "x.wav").string()), dir / "x.wav");
}

TEST(SfzWavInfo, SamplerChunkFacts) {
  test_support::TempDir dir("sfz-wav");
  using sampled_corpus::Smpl;
  using sampled_corpus::write_wav;
  // The audio has just 100 frames, yet the loop up to 5000 below is returned: the chunk's values
  // are not checked against the length of the audio.
  const std::vector<float> audio(100, 0.1f);
  write_wav(dir / "loop.wav", audio, 48000, Smpl{62, std::pair{1000u, 4999u}}, true);
  auto info = sfz::wav_info(dir / "loop.wav");
  EXPECT_EQ(info.root, 62);
  ASSERT_TRUE(info.loop_frames);
  EXPECT_EQ((*info.loop_frames)[0], 1000u);
  EXPECT_EQ((*info.loop_frames)[1], 5000u);
  // A root of 200 lies above the highest note, 127, and a loop that starts and ends on frame 7 is
  // no loop. Both are reported as absent.
  write_wav(dir / "flat.wav", audio, 48000, Smpl{200, std::pair{7u, 7u}});
  info = sfz::wav_info(dir / "flat.wav");
  EXPECT_FALSE(info.root);
  EXPECT_FALSE(info.loop_frames);
  write_wav(dir / "short.wav", audio, 48000, Smpl{40, std::nullopt});
  EXPECT_EQ(sfz::wav_info(dir / "short.wav").root, 40);
  write_wav(dir / "none.wav", audio, 48000);
  EXPECT_FALSE(sfz::wav_info(dir / "none.wav").root);
  write_text(dir / "avi.wav", "RIFF\x04\0\0\0AVI ");
  EXPECT_FALSE(sfz::wav_info(dir / "avi.wav").root);
  EXPECT_FALSE(sfz::wav_info(dir / "gone.wav").root);
  // A sampler chunk after 64 other chunks is not looked for.
  std::string many = "WAVE";
  // The explicit length of 8 keeps the zero bytes, at which a plain literal would stop. Each chunk
  // is a four-letter id and a size of 0.
  for (int i = 0; i < 64; ++i) many += std::string("junk\0\0\0\0", 8);
  // The chunk declares 0x24 = 36 bytes, which is 12 + 4 + 20, and holds the valid root 48 (0x30)
  // at offset 12. The missing root below therefore comes from the limit on chunks and not from bad
  // data.
  many += std::string("smpl\x24\0\0\0", 8) + std::string(12, '\0') + std::string("\x30\0\0\0", 4) +
          std::string(20, '\0');
  std::string file = "RIFF";
  // The RIFF size counts what follows it: 4 bytes of WAVE, 64 * 8 of junk, and 8 + 36 for the
  // sampler chunk, 560 in all.
  sampled_corpus::put32(file, std::uint32_t(many.size()));
  write_text(dir / "many.wav", file + many);
  EXPECT_FALSE(sfz::wav_info(dir / "many.wav").root);
}

TEST(SfzLicense, FindsTheFirstFolderWithFilesAndPrefersCc0) {
  test_support::TempDir dir("sfz-license");
  const fs::path lib = dir / "Library";
  fs::create_directories(lib / "Programs");
  // Programs holds no licence file yet, so the search moves up to Library. Files are added one by
  // one from here, and each check depends on those already written.
  write_text(lib / "LICENSE.txt", "Creative Commons Attribution 4.0 International");
  auto l = sfz::detect_license(lib / "Programs");
  EXPECT_EQ(l.id, "CC-BY-4.0");
  EXPECT_EQ(l.files, std::vector<fs::path>{lib / "LICENSE.txt"});
  // A file in the nearer folder ends the search there: the 4.0 text one level up no longer counts
  // and is not listed.
  write_text(lib / "Programs" / "readme.txt", "These samples use Attribution 3.0.");
  l = sfz::detect_license(lib / "Programs");
  EXPECT_EQ(l.id, "CC-BY-3.0");
  EXPECT_EQ(l.files.size(), 1u);
  // Within one folder the 4.0 licence wins over 3.0, and the CC0 text added next wins over both.
  write_text(lib / "Programs" / "COPYING", "cc by 4.0");
  EXPECT_EQ(sfz::detect_license(lib / "Programs").id, "CC-BY-4.0");
  write_text(lib / "Programs" / "ReadMe.md", "released under CC0");
  EXPECT_EQ(sfz::detect_license(lib / "Programs").id, "CC0-1.0");
  // A folder named license is not taken for a licence file. The Licence file is listed even though
  // its text yields no id.
  fs::create_directories(dir / "Other" / "license");
  write_text(dir / "Other" / "Licence", "All rights reserved. CC-BY-4.0");
  l = sfz::detect_license(dir / "Other");
  EXPECT_FALSE(l.id);
  EXPECT_EQ(l.files, std::vector<fs::path>{dir / "Other" / "Licence"});
  // Upper-cased in full: a dotless i ("\u0131") is an I, so this names the 4.0 licence.
  write_text(dir / "Other" / "README", "Attr\u0131bution 4.0");
  EXPECT_EQ(sfz::detect_license(dir / "Other").id, "CC-BY-4.0");
  fs::create_directories(dir / "Empty" / "a");
  EXPECT_TRUE(sfz::detect_license(dir / "Empty" / "a").files.empty());
}

}  // namespace
