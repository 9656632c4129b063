// Preset files found under a root, attributed to installed plugins and made into presets;
// ids stable across rescans, and the cache.
#include "engine/presets/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/presets/formats_vst.h"
#include "engine/presets/ids.h"
#include "tests/engine/presets/preset_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace pf = preset_files;
using presets::PluginEntry;
using presets::PresetRef;

constexpr const char* k_synth_class = "00112233445566778899AABBCCDDEEFF";
constexpr const char* k_nobody_class = "FFEEDDCCBBAA99887766554433221100";

std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

std::vector<PluginEntry> installed_plugins() {
  const std::uint32_t id = *presets::formats::vst3_unique_id(k_synth_class);
  return {
      {"VST3|" + hex8(id) + "|0|Synth|V", "Synth", "VST3", "1.0", true},
      {"VST3|00000002|0|Pro|V", "Pro", "VST3", "1.0", false},
      {"VST3|00000003|0|Pro-Q|V", "Pro-Q", "VST3", "1.0", false},
      {"AU|x/aumu,Keys,Manu", "Keys", "AU", "2", true},
      {"VST3|00000005|0|EQ|V", "EQ", "VST3", "1.0", false},
  };
}

const PresetRef* named(const std::vector<PresetRef>& refs, std::string_view name) {
  for (const PresetRef& r : refs) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

class PresetDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path r = root_.path();
    pf::write(r / "Synth/Bass/Sub.vstpreset", pf::vstpreset(k_synth_class, {{"Comp", {1}}}));
    pf::write(r / "Other/Synth/Found.vstpreset", pf::vstpreset(k_nobody_class, {{"Comp", {1}}}));
    pf::write(r / "Keys/Lost.vstpreset", pf::vstpreset(k_nobody_class, {{"Comp", {1}}}));
    pf::write(r / "Synth/Banks/Mine.fxb",
              pf::fx_bank(99, {pf::fx_program(99, "", {0.1F}), pf::fx_program(99, "Lead", {0.2F})}));
    for (const char* f : {"a.bin", "b.bin", "c.bin", "d.dat", "e.dat", "x.wav", "y.wav", "z.wav"})
      pf::write(r / "Synth/own" / f, pf::text_bytes("vendor data"));
    pf::write(r / "Synth.vst3/Inside.vstpreset", pf::vstpreset(k_synth_class, {{"Comp", {1}}}));
    pf::write(r / "Bank.2/Synth Leads/Two.vstpreset", pf::vstpreset(k_synth_class, {{"Comp", {1}}}));
    pf::write(r / "Pro-Q 3/Presets/Air.fxp", pf::fx_program(1234, "Air", {0.5F}));
    pf::write(r / "Keys/Factory/k.aupreset",
              pf::aupreset("Rhodes", pf::code("aumu"), pf::code("Keys"), pf::code("Manu")));
    pf::write(r / "Synth/broken.vstpreset", pf::text_bytes("VST3 but nothing more"));
    pf::write(r / "Synth/.hidden.vstpreset", pf::vstpreset(k_synth_class, {{"Comp", {1}}}));
    pf::write(r / "EQ/tiny.fxp", pf::text_bytes("CcnK"));
    const std::uint32_t w[4] = {0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF};
    const nlohmann::json ids = {{"VST3.uid", {w[0], w[1], w[2], w[3]}}};
    const nlohmann::json info = {
        {"name", "Glass Pad"}, {"bankchain", {"Factory", "Pads"}}, {"types", {"Pad"}}};
    pf::write(r / "Elsewhere/pad.nksf", pf::nksf({pf::nks_chunk("NISI", info), pf::nks_chunk("PLID", ids)}));
  }

  test_support::TempDir root_{"preset-roots"};
  std::vector<PluginEntry> plugins_ = installed_plugins();
};

TEST_F(PresetDiscovery, FilesAttributedToTheirPlugins) {
  presets::sources::FileCache cache;
  const presets::Root roots[] = {{root_.path(), 10}};
  const std::vector<PresetRef> refs = presets::sources::discover(roots, plugins_, cache);

  struct Want {
    const char* name;
    const char* plugin;
    const char* source;
    std::vector<std::string> folder;
  };
  const Want want[] = {
      {"Sub", "Synth", "vstpreset", {"Bass"}},
      {"Found", "Synth", "vstpreset", {}},  // by the folder, the class id is nobody's
      {"Mine 1", "Synth", "fxb", {"Banks", "Mine"}},
      {"Lead", "Synth", "fxb", {"Banks", "Mine"}},
      {"Two", "Synth", "vstpreset", {}},
      {"Air", "Pro-Q", "fxp", {}},  // the longer name wins; "Presets" is left out
      {"Rhodes", "Keys", "aupreset", {"Factory"}},
      {"Glass Pad", "Synth", "nksf", {"Factory", "Pads"}},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const PresetRef* r = named(refs, w.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->plugin, w.plugin);
    EXPECT_EQ(r->source, w.source);
    EXPECT_EQ(r->folder, w.folder);
  }
  EXPECT_EQ(named(refs, "Glass Pad")->tags, std::vector<std::string>{"Pad"});
  EXPECT_EQ(named(refs, "Mine 1")->program, 0U);
  EXPECT_EQ(named(refs, "Lead")->program, 1U);
  EXPECT_EQ(named(refs, "Lead")->id, presets::short_id(plugins_[0].uid, *named(refs, "Lead")->file + "#1"));
  // A VST3 preset in an Audio Unit's folder, a bundle's inside, hidden, broken and tiny files: nothing.
  for (const char* none : {"Lost", "Inside", "broken", ".hidden", "tiny"})
    EXPECT_EQ(named(refs, none), nullptr) << none;
  // Three vendor files of one kind are raw presets; two of another kind and audio files are not.
  std::vector<const PresetRef*> raw;
  for (const PresetRef& r : refs) {
    if (r.source == "raw") raw.push_back(&r);
  }
  ASSERT_EQ(raw.size(), 3U);
  EXPECT_EQ(raw[0]->kind, "raw:bin");
  EXPECT_EQ(refs.size(), std::size(want) + 3);

  // The same files give the same ids on a rescan.
  presets::sources::FileCache fresh;
  const std::vector<PresetRef> again = presets::sources::discover(roots, plugins_, fresh);
  ASSERT_EQ(again.size(), refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(again[i].id, refs[i].id);
}

// A folder reached from two roots (a store root inside a standard one) gives each preset once:
// folder-matched copies share folder and id and the second is dropped. The two vendor files of
// one kind stay two files, however often they are reached, and make no raw group.
TEST_F(PresetDiscovery, FolderReachedTwiceGivesEachPresetOnce) {
  presets::sources::FileCache cache;
  const presets::Root one[] = {{root_.path(), 10}};
  const presets::Root two[] = {{root_.path(), 10},
                               {root_.path() / "Synth/Bass", 10},
                               {root_.path() / "Synth/Banks", 10},
                               {root_.path() / "Synth/own", 10}};
  const std::vector<PresetRef> once = presets::sources::discover(one, plugins_, cache);
  const std::vector<PresetRef> twice = presets::sources::discover(two, plugins_, cache);
  ASSERT_EQ(twice.size(), once.size());
  for (std::size_t i = 0; i < once.size(); ++i) {
    EXPECT_EQ(twice[i].id, once[i].id);
    EXPECT_EQ(twice[i].folder, once[i].folder);
  }
}

// A root written with a trailing "/" (a folder text typed by hand) gives the same presets and
// folder paths as the root without it.
TEST_F(PresetDiscovery, TrailingSlashOnARootKeepsFolderPaths) {
  pf::write(root_ / "Elsewhere/Deep/Far.vstpreset", pf::vstpreset(k_synth_class, {{"Comp", {1}}}));
  presets::sources::FileCache cache;
  const presets::Root plain[] = {{root_.path(), 10}};
  const presets::Root slashed[] = {{root_.path() / "", 10}};
  ASSERT_EQ(slashed[0].folder.native().back(), '/');
  const std::vector<PresetRef> want = presets::sources::discover(plain, plugins_, cache);
  const std::vector<PresetRef> got = presets::sources::discover(slashed, plugins_, cache);
  const PresetRef* far = named(got, "Far");
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->folder, (std::vector<std::string>{"Elsewhere", "Deep"}));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_EQ(got[i].folder, want[i].folder);
  }
}

TEST_F(PresetDiscovery, RootsAreCachedUntilRefreshOrChange) {
  ::setenv("TEMBRIX_PRESET_ROOTS", "none", 1);
  EXPECT_TRUE(presets::user_folders().empty());
  presets::sources::FileCache cache;
  const std::vector<std::string> extra = {root_.path().string()};
  const std::size_t first = presets::roots(cache, extra, plugins_, false)->size();
  pf::write(root_ / "Synth/New.vstpreset", pf::vstpreset(k_synth_class, {{"Comp", {1}}}));
  EXPECT_EQ(presets::roots(cache, extra, plugins_, false)->size(), first);
  EXPECT_EQ(presets::roots(cache, extra, plugins_, true)->size(), first + 1);
  // Another plugin list is another discovery; without the extra root nothing is found.
  EXPECT_LT(presets::roots(cache, extra, std::span(plugins_).first(1), false)->size(), first);
  EXPECT_TRUE(presets::roots(cache, {}, plugins_, false)->empty());

  // A file whose time changed is read again.
  const std::filesystem::path bad = root_ / "Synth/late.fxp";
  pf::write(bad, pf::text_bytes("not yet a preset"));
  EXPECT_EQ(named(*presets::roots(cache, extra, plugins_, true), "Late"), nullptr);
  pf::write(bad, pf::fx_program(99, "Late", {0.1F}));
  std::filesystem::last_write_time(bad, std::filesystem::last_write_time(bad) + std::chrono::seconds(5));
  EXPECT_NE(named(*presets::roots(cache, extra, plugins_, true), "Late"), nullptr);
}

}  // namespace

// "Presets" folders are found the given number of levels below a base folder, never deeper
// and never in hidden folders or directly in the base.
TEST(PresetFolders, PresetsFoldersBelowABase) {
  test_support::TempDir base("preset-folders");
  for (const char* dir : {"Presets", "Vendor/Synth/Presets", "Vendor/Presets", "Vendor/Synth/Extra/Presets",
                          ".Hidden/Presets", "Solo/Presets"})
    std::filesystem::create_directories(base / dir);
  std::vector<presets::Root> found;
  presets::add_presets_folders(base.path(), 2, found);
  std::vector<std::filesystem::path> folders;
  for (const presets::Root& r : found) {
    EXPECT_EQ(r.depth, 6);
    folders.push_back(r.folder.lexically_relative(base.path()));
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders,
            (std::vector<std::filesystem::path>{"Solo/Presets", "Vendor/Presets", "Vendor/Synth/Presets"}));

  found.clear();
  presets::add_presets_folders(base.path(), 1, found);
  ASSERT_EQ(found.size(), 2U);  // Solo/Presets and Vendor/Presets
}
