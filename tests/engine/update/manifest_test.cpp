/*
 * Follows update information from JSON text to an offer: reading it, deciding whether this
 * installation gets an offer, limiting the download address, and fetching the text over HTTPS.
 * Apart from the fetch test, the checks need no host; they use a fixed endpoint and a helper that
 * varies only the mac asset of an otherwise valid manifest. Many messages are compared word for
 * word, so a change of wording in the engine has to be made here too.
 */
#include "engine/update/manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/update/version.h"
#include "tests/engine/update/update_host.h"

namespace {

namespace tu = update;
using nlohmann::json;

// Has the shape of a SHA-256 digest, 64 hex digits, in upper case; the offer must give it back in
// lower case.
const std::string k_sum(64, 'A');

// The values are matched by position: manifest address, download prefix, the HTTPS flag,
// installation kind. Reordering the fields of UpdateEndpoint would break this.
tu::UpdateEndpoint endpoint(std::optional<tu::InstallKind> kind = tu::InstallKind::DiskImage) {
  return {"https://u.example/download/latest.json", "https://u.example/download/", true, kind};
}

// A null argument leaves the "mac" key out altogether. The result is dereferenced unchecked, so
// the asset must be one that read_manifest accepts, even if check_manifest refuses it later.
tu::Manifest manifest(json mac) {
  json doc{
      {"version", "2.0.0"}, {"notes", {"a", "b", "c", "d", "e", "f", "g", "h"}}, {"notes_url", "https://n"}};
  if (!mac.is_null()) doc["mac"] = std::move(mac);
  return *tu::read_manifest(doc.dump());
}

std::string problem(const tu::CheckOutcome& o) {
  const auto* p = std::get_if<tu::outcome::Problem>(&o);
  return p != nullptr ? p->message : "(no problem)";
}

TEST(UpdateManifest, ReadingRules) {
  // An unknown key is ignored, and an explicit null counts as an absent asset.
  auto m =
      tu::read_manifest(R"({"version":"1.2.3","extra":{"x":1},"mac":null,"windows":{"url":"u","size":5}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_FALSE(m->mac);
  EXPECT_EQ(m->windows->size, 5u);
  // The reader accepts a document without a version; fetch_manifest is the step that turns down an
  // empty one, as the fetch test shows.
  EXPECT_TRUE(tu::read_manifest("{}"));
  // Repeated keys at the top and inside an asset, wrong types, a negative size, an array as root,
  // and text that is not JSON.
  for (const char* bad : {R"({"version":"1","version":"2"})", R"({"mac":{"url":"a","url":"b"}})",
                          R"({"version":5})", R"({"mac":{"size":-1}})", R"({"notes":[1]})", "[1]", "garbage"})
    EXPECT_FALSE(tu::read_manifest(bad)) << bad;
  EXPECT_NE(tu::read_manifest(R"({"mac":{"size":"big"}})").error().find("struct MacAsset"),
            std::string::npos);
}

TEST(UpdateManifest, OffersForThisInstallation) {
  // The asset carries its own version, 2.0.1, which takes precedence over the manifest's 2.0.0 in
  // the offer.
  const json mac{{"url", "https://u.example/download/Tembrix-2.0.1.dmg"},
                 {"sha256", k_sum},
                 {"size", 10},
                 {"version", "2.0.1"},
                 {"min_os", "14.1"}};
  auto o = tu::check_manifest(manifest(mac), tu::InstallKind::DiskImage, endpoint(), std::string("14.2"));
  ASSERT_TRUE(std::holds_alternative<tu::outcome::Offer>(o)) << problem(o);
  const tu::UpdateOffer& offer = std::get<tu::outcome::Offer>(o).offer;
  EXPECT_EQ(offer.version, "2.0.1");
  EXPECT_EQ(offer.sha256, std::string(64, 'a'));
  // The helper supplies eight notes; the offer keeps six.
  EXPECT_EQ(offer.notes.size(), 6u);
  EXPECT_EQ(offer.notes_url, "https://n");

  // Versions compare part by part: 14.0.3 is below 14.1 because 0 < 1 in the second part, and the
  // third part no longer counts.
  EXPECT_EQ(problem(tu::check_manifest(manifest(mac), tu::InstallKind::DiskImage, endpoint(),
                                       std::string("14.0.3"))),
            "Tembrix 2.0.1 needs macOS 14.1 or later");
  json relaxed = mac;
  // A minimum that cannot be read as a version does not block the update, not even on 13.0.
  relaxed["min_os"] = "14.x";
  EXPECT_FALSE(std::holds_alternative<tu::outcome::Problem>(
      tu::check_manifest(manifest(relaxed), tu::InstallKind::DiskImage, endpoint(), std::string("13.0"))));

  // A build with no installer of its own, and a manifest without its asset: nothing.
  EXPECT_TRUE(std::holds_alternative<tu::outcome::Nothing>(
      tu::check_manifest(manifest(mac), std::nullopt, endpoint(), {})));
  EXPECT_TRUE(std::holds_alternative<tu::outcome::Nothing>(
      tu::check_manifest(manifest(nullptr), tu::InstallKind::DiskImage, endpoint(), {})));
  // The asset has only "url", which is not enough for a portable installation; the frame test in
  // the state tests uses "portable_url" for that kind.
  EXPECT_TRUE(std::holds_alternative<tu::outcome::Nothing>(
      tu::check_manifest(*tu::read_manifest(R"({"version":"2.0.0","windows":{"url":"x"}})"),
                         tu::InstallKind::Portable, endpoint(), {})));

  // Each row breaks one thing: an empty address, a version with two parts, 63 digits, a "g" among
  // the digits, a size of 2^31 + 1, and a file type that does not fit a disk image.
  const std::pair<json, const char*> broken[] = {
      {json{{"url", ""}, {"sha256", k_sum}}, "the update information points somewhere unexpected"},
      {json{{"url", "https://u.example/download/x.dmg"}, {"sha256", k_sum}, {"version", "2.0"}},
       "the update information has a bad version"},
      {json{{"url", "https://u.example/download/x.dmg"}, {"sha256", std::string(63, 'a')}},
       "the update information is incomplete"},
      {json{{"url", "https://u.example/download/x.dmg"}, {"sha256", std::string(63, 'a') + "g"}},
       "the update information is incomplete"},
      {json{{"url", "https://u.example/download/x.dmg"}, {"sha256", k_sum}, {"size", 2147483649ull}},
       "the update information is incomplete"},
      {json{{"url", "https://u.example/download/x.zip"}, {"sha256", k_sum}},
       "the update information is incomplete"},
  };
  for (const auto& [asset, message] : broken)
    EXPECT_EQ(problem(tu::check_manifest(manifest(asset), tu::InstallKind::DiskImage, endpoint(), {})),
              message)
        << asset.dump();
  // 2147483648 is 2^31 and still allowed, one byte less than the refused row above, so the limit
  // is inclusive.
  json largest{{"url", "https://u.example/download/x.dmg"}, {"sha256", k_sum}, {"size", 2147483648ull}};
  EXPECT_TRUE(std::holds_alternative<tu::outcome::Offer>(
      tu::check_manifest(manifest(largest), tu::InstallKind::DiskImage, endpoint(), {})));
}

TEST(UpdateManifest, DownloadAddressesStayInTheDownloadFolder) {
  // Only a plain file name directly under the prefix passes. Subfolders, queries and a leading
  // ".." fail, and scheme and extension are case-sensitive. The long name has 125 + 4 = 129
  // characters, while a bare ".dmg" is accepted.
  const std::pair<std::string, bool> cases[] = {
      {"https://u.example/download/Tembrix-1.2.3.dmg", true},
      {"https://u.example/download/a.zip", true},
      {"https://u.example/download/sub/a.dmg", false},
      {"https://u.example/download/a.dmg?x=1", false},
      {"https://u.example/download/..a.dmg", false},
      {"https://u.example/download/" + std::string(125, 'a') + ".dmg", false},
      {"HTTPS://u.example/download/a.dmg", false},
      {"https://u.example/download/a.DMG", false},
      {"https://u.example/download/.dmg", true},
      {"https://other.example/download/a.dmg", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(tu::download_url_allowed(endpoint(), url), ok) << url;
}

TEST(UpdateManifest, FetchedOverHttpsWithinItsLimit) {
  update_test::UpdateHost host;
  ASSERT_TRUE(host.ok());
  host.put("latest.json", R"({"version":"9.0.0","notes":["x"]})");
  auto m = tu::fetch_manifest(host.endpoint());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "9.0.0");
  EXPECT_EQ(host.user_agent(), "Tembrix/" + std::string(tu::program_version()));

  // 262144 spaces are exactly 256 KiB, and the two braces take the body past the limit.
  host.put("latest.json", std::string(262144, ' ') + "{}");
  EXPECT_EQ(tu::fetch_manifest(host.endpoint()).error(),
            "could not read the update information (larger than 256 KiB)");
  // The spaces end 4 bytes below the limit and the 19 bytes of JSON run 15 past it, so the limit
  // falls inside the document. The error must speak of reading, not of invalid content.
  host.put("latest.json", std::string(262140, ' ') + R"({"version":"9.0.0"})");
  EXPECT_TRUE(
      tu::fetch_manifest(host.endpoint()).error().starts_with("could not read the update information ("));
  host.put("latest.json", "\x01garbage");
  EXPECT_TRUE(
      tu::fetch_manifest(host.endpoint()).error().starts_with("the update information is not valid ("));
  host.put("latest.json", R"({"version":""})");
  EXPECT_EQ(tu::fetch_manifest(host.endpoint()).error(), "the update information has no version");

  // Same address and port as the unreachable case below, but the message differs: the scheme is
  // refused before a connection failure could be reported.
  tu::UpdateEndpoint plain = host.endpoint();
  plain.manifest_url = "http://127.0.0.1:1/download/latest.json";
  EXPECT_EQ(tu::fetch_manifest(plain).error(), "refusing a non-https update address");
  tu::UpdateEndpoint gone = host.endpoint();
  gone.manifest_url = "https://127.0.0.1:1/download/latest.json";
  EXPECT_TRUE(tu::fetch_manifest(gone).error().starts_with("could not reach 127.0.0.1 ("));
  tu::UpdateEndpoint missing = host.endpoint();
  missing.manifest_url = host.base() + "/download/none.json";
  EXPECT_EQ(tu::fetch_manifest(missing).error(), "could not reach 127.0.0.1 (HTTP 404)");
}

TEST(UpdateManifest, TheUpdateHostComesFromTheEnvironment) {
  // The value ends in a slash, and the addresses built from it must not contain a double one. The
  // variable is removed right after the read, before the checks, so that it does not reach other
  // tests.
  setenv("TEMBRIX_UPDATE_HOST", "https://127.0.0.1:4443/", 1);
  const tu::UpdateEndpoint e = tu::UpdateEndpoint::defaults();
  unsetenv("TEMBRIX_UPDATE_HOST");
  EXPECT_EQ(e.manifest_url, "https://127.0.0.1:4443/download/latest.json");
  EXPECT_EQ(e.download_prefix, "https://127.0.0.1:4443/download/");
  EXPECT_TRUE(e.https_only);
  EXPECT_FALSE(e.kind);  // this platform has no installer: nothing is ever offered
}

}  // namespace
