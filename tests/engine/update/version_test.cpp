/*
 * Pins the update code's version grammar and ordering, then how the updates record is read and
 * written and what it says at the next start. The preferences test carries one filled record
 * through JSON and settings text and back, then gives just_updated a stored record and a running
 * version.
 */
#include "engine/update/version.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/library/settings.h"
#include "engine/update/prefs.h"
#include "engine/update/state.h"

namespace {

namespace tu = update;

TEST(UpdateVersions, Grammar) {
  for (const char* same : {"  v1.2.3 ", "1.2.3+build.7", "1.2.3+", "vv1.2.3"})
    EXPECT_EQ(tu::parse_version(same), (tu::UpdateVersion{1, 2, 3, {}})) << same;
  // Exactly three numbers are needed, an empty or hyphenated pre-release part is refused, and only
  // a lower-case v is dropped.
  for (const char* bad : {"1.2", "1.2.3.4", "1..3", "1.2.3-", "1.2.3-beta-2", "1.2.3-beta..1",
                          "1234567890.1.2", "", "V1.2.3", "1.2.x"})
    EXPECT_FALSE(tu::parse_version(bad)) << bad;
  EXPECT_EQ(tu::parse_version("0010.2.3")->major, 10u);
  EXPECT_EQ(tu::parse_version("1.0.0-rc.1")->pre, (std::vector<std::string>{"rc", "1"}));
}

TEST(UpdateVersions, Precedence) {
  // The newer one stands first. Numeric parts compare as numbers (10 above 2), a word ranks above
  // a number, a longer pre-release above its own prefix, and a release above its pre-releases.
  const std::pair<const char*, const char*> newer[] = {
      {"1.0.0", "1.0.0-rc.1"},   {"1.0.0-alpha.10", "1.0.0-alpha.2"},
      {"1.0.0-beta", "1.0.0-7"}, {"1.0.0-alpha.1", "1.0.0-alpha"},
      {"2.0.0", "1.99.99"},      {"1.0.0-beta", "1.0.0-alpha.9"}};
  for (const auto& [a, b] : newer) {
    EXPECT_TRUE(tu::is_newer_version(a, b)) << a << " > " << b;
    EXPECT_FALSE(tu::is_newer_version(b, a)) << b << " > " << a;
  }
  EXPECT_FALSE(tu::is_newer_version("1.0.0+a", "1.0.0+b"));
  EXPECT_FALSE(tu::is_newer_version("1.0.0+b", "1.0.0+a"));
  // A version that does not parse, on either side, gives false.
  EXPECT_FALSE(tu::is_newer_version("dev", "1.0.0"));
  EXPECT_FALSE(tu::is_newer_version("1.0.0", "dev"));
}

TEST(UpdatePrefs, ReadWriteAndTheStartAfterAnUpdate) {
  using M = std::map<std::string, nlohmann::ordered_json, std::less<>>;
  EXPECT_EQ(tu::load_prefs(M{}), tu::Prefs{});
  EXPECT_EQ(tu::load_prefs(M{{"updates", 5}}), tu::Prefs{});
  // One field of the wrong type drops the whole record: the valid last_check of 9 comes back as 0.
  EXPECT_EQ(tu::load_prefs(M{{"updates", {{"auto", "yes"}, {"last_check", 9}}}}), tu::Prefs{});
  const tu::Prefs off = tu::load_prefs(M{{"updates", {{"auto", false}}}});
  EXPECT_EQ(off, (tu::Prefs{false, 0, std::nullopt, std::nullopt, std::nullopt}));
  const tu::Prefs full{true, 77, "1.0.1", "0.9.22", "0.9.23"};
  EXPECT_EQ(tu::load_prefs(M{{"updates", *tu::prefs_to_json(full)}}), full);
  // Written in the record's own key order, which settings.json keeps.
  EXPECT_EQ(tu::prefs_to_json(tu::Prefs{})->dump(),
            R"({"auto":true,"last_check":0,"skip":null,"last_run":null,"pending":null})");
  library::Settings settings;
  tu::save_update_settings(settings.extra, full);
  const std::string text = library::write_settings(settings);
  EXPECT_NE(text.find(R"("updates": {
    "auto": true,
    "last_check": 77,
    "skip": "1.0.1",
    "last_run": "0.9.22",
    "pending": "0.9.23"
  })"),
            std::string::npos)
      << text;
  EXPECT_EQ(tu::load_prefs(library::read_settings(text)->extra), full);

  auto updated = tu::just_updated(tu::Prefs{true, 0, {}, "0.9.21", {}}, "0.9.22");
  ASSERT_TRUE(updated);
  EXPECT_EQ(std::get<tu::just::Updated>(*updated).from, "0.9.21");
  EXPECT_FALSE(tu::just_updated(tu::Prefs{true, 0, {}, "0.9.22", {}}, "0.9.22"));
  // The pending 0.9.23 is not the 0.9.22 now running, so the update did not take.
  auto missed = tu::just_updated(tu::Prefs{true, 0, {}, "0.9.22", "0.9.23"}, "0.9.22");
  ASSERT_TRUE(missed);
  EXPECT_EQ(std::get<tu::just::NotInstalled>(*missed).version, "0.9.23");
  EXPECT_FALSE(tu::just_updated(tu::Prefs{true, 0, {}, "0.9.22", "0.9.22"}, "0.9.22"));
  // A last run that is not a version proves no update.
  EXPECT_FALSE(tu::just_updated(tu::Prefs{true, 0, {}, "dev", {}}, "0.9.22"));
}

}  // namespace
