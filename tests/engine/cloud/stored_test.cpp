/*
 * Checks the text form of stored credentials, the line that describes them to the user, saving and
 * forgetting them, and the reading of an AWS credentials file. The storage tests point the
 * settings folder at a scratch directory through the environment, so they must set it before the
 * first load or save. The file tests do the same with the variable that names the AWS file.
 */
#include "engine/cloud/stored.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/engine/platform/test_env.h"

namespace {

namespace ta = cloud;

// Credentials kept in a scratch settings folder; no desktop Secret Service is asked.
struct StoredFixture : ::testing::Test {
  // Members are destroyed in reverse order, so the environment guard goes before the folder its
  // variables point to.
  platform_test::TempDir dir{"cloud-stored"};
  platform_test::EnvGuard env;
  void SetUp() override {
    env.set("TEMBRIX_SETTINGS_DIR", (dir / "settings").c_str());
    env.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
  }
};

TEST(StoredForm, WritesTagFirstAndReadsAnyOrder) {
  // Each pair is checked both ways. The text comparison is exact, so "kind" must come first
  // although "access_key" sorts before it, and an absent session token is written as null.
  const std::vector<std::pair<ta::Stored, std::string>> cases = {
      {ta::ApiKey{"k1"}, R"({"kind":"api_key","key":"k1"})"},
      {ta::Keys{"AK", "SK", std::nullopt},
       R"({"kind":"keys","access_key":"AK","secret_key":"SK","session_token":null})"},
      {ta::Keys{"AK", "SK", "T"},
       R"({"kind":"keys","access_key":"AK","secret_key":"SK","session_token":"T"})"},
      {ta::Profile{"work"}, R"({"kind":"profile","name":"work"})"},
      {ta::Credits{"r", "a@b.c"}, R"({"kind":"credits","refresh":"r","email":"a@b.c"})"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(ta::stored_json(value), text);
    EXPECT_EQ(ta::parse_stored(text), value) << text;
  }
  // Reading is looser than writing: the tag may come last, an unknown field is ignored and a
  // missing session token is the same as null.
  EXPECT_EQ(ta::parse_stored(R"({"access_key":"AK","secret_key":"SK","extra":1,"kind":"keys"})"),
            ta::Stored(ta::Keys{"AK", "SK", std::nullopt}));
  // A repeated key is refused instead of letting one of the two values win. The other texts lack a
  // tag or a field, or hold a wrong type.
  for (const char* bad : {"", "not json", "[]", R"({"key":"k"})", R"({"kind":"other","key":"k"})",
                          R"({"kind":"credits","refresh":"r"})", R"({"kind":"api_key","key":"a","key":"b"})",
                          R"({"kind":"api_key","key":5})",
                          R"({"kind":"keys","access_key":"a","secret_key":"b","session_token":3})"})
    EXPECT_FALSE(ta::parse_stored(bad).has_value()) << bad;
}

TEST(StoredForm, DescribesWithoutSecrets) {
  EXPECT_EQ(ta::describe_auth(ta::ApiKey{"abcdefgh"}), "Bedrock API key ending \u2026efgh");
  EXPECT_EQ(ta::describe_auth(ta::ApiKey{"abc"}), "Bedrock API key ending \u2026abc");
  // The last four are counted in characters, not bytes: the accented letter takes two bytes in
  // UTF-8 and still counts as one. A key shorter than four is shown whole, as above.
  EXPECT_EQ(ta::describe_auth(ta::ApiKey{"xxabc\u00e9"}), "Bedrock API key ending \u2026abc\u00e9");
  // Only the end of the access key id is shown, with no part of the secret or the token.
  EXPECT_EQ(ta::describe_auth(ta::Keys{"AKIA1234", "secret", "token"}), "AWS access key \u20261234");
  EXPECT_EQ(ta::describe_auth(ta::Profile{"work"}), "AWS profile \"work\"");
  EXPECT_EQ(ta::describe_auth(ta::Credits{"refresh", "me@x.org"}), "Tembrix credits (me@x.org)");
}

TEST_F(StoredFixture, SavesInAnOwnerOnlyFileAndForgets) {
  EXPECT_FALSE(ta::load_auth().has_value());
  EXPECT_TRUE(ta::forget_auth().ok());  // nothing stored
  ASSERT_TRUE(ta::save_auth(ta::Keys{"AK", "SK", "T"}).ok());
  // A second save of another kind replaces the first, so there is one credential at a time.
  ASSERT_TRUE(ta::save_auth(ta::Credits{"r", "me@x.org"}).ok());  // replaces
  EXPECT_EQ(ta::load_auth(), ta::Stored(ta::Credits{"r", "me@x.org"}));
  const auto file = dir / "settings" / "credentials.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir / "settings" / "settings.json"));
  // Text that does not parse loads as nothing, yet forgetting must still delete the file.
  platform_test::write_file(file, R"({"kind":"credits","refresh":"r"})");
  EXPECT_FALSE(ta::load_auth().has_value());
  EXPECT_TRUE(ta::forget_auth().ok());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(StoredFixture, SaveFailureIsNamed) {
  // A plain file in the folder's place makes the save fail even for root, which missing
  // permissions would not.
  platform_test::write_file(dir / "settings", "a file where the folder should be");
  auto st = ta::save_auth(ta::ApiKey{"k"});
  ASSERT_FALSE(st.ok());
  // A find from position 0 that returns 0 means "starts with". The rest of the message is left
  // open.
  EXPECT_EQ(st.error().rfind("could not write to the secret store: ", 0), 0u) << st.error();
}

TEST(AwsCredentialsFile, KeepsCompleteProfilesInOrder) {
  // The key before any section is dropped, and "work" goes because it has no secret. In "spaced"
  // the later of two ids wins, an empty secret counts as present and the upper-case key is not
  // recognised. A value is split at its first equals sign only, and a repeated section stays a
  // separate profile.
  const std::string text =
      "aws_access_key_id = before-any-section\n"
      "[default]\r\naws_access_key_id = AK1\r\naws_secret_access_key = S=with=equals\r\n"
      "[work]\naws_access_key_id=AK2\n"
      "[ spaced ]\n# comment\naws_access_key_id=A\naws_access_key_id=AK3\naws_secret_access_key=\n"
      "aws_session_token = tok\nAWS_SECRET_ACCESS_KEY=ignored\n"
      "[default]\naws_secret_access_key=S4\naws_access_key_id=AK4";
  const std::vector<ta::AwsProfile> want = {
      {"default", "AK1", "S=with=equals", std::nullopt},
      {"spaced", "AK3", "", "tok"},
      {"default", "AK4", "S4", std::nullopt},
  };
  EXPECT_EQ(ta::parse_aws_credentials(text), want);
}

TEST(AwsCredentialsFile, ReadsTheNamedFileOrNothing) {
  platform_test::TempDir dir("cloud-aws");
  platform_test::EnvGuard env;
  env.set("AWS_SHARED_CREDENTIALS_FILE", (dir / "creds").c_str());
  // The variable names a file that does not exist yet, which gives an empty list, not an error.
  EXPECT_TRUE(ta::read_aws_credentials().empty());
  platform_test::write_file(dir / "creds", "[p]\naws_access_key_id=a\naws_secret_access_key=b\n");
  ASSERT_EQ(ta::read_aws_credentials().size(), 1u);
  // The byte 0xFF cannot occur in UTF-8, and it costs the whole file.
  platform_test::write_file(dir / "creds", "[p]\naws_access_key_id=\xff\naws_secret_access_key=b\n");
  EXPECT_TRUE(ta::read_aws_credentials().empty());  // not UTF-8
}

}  // namespace
