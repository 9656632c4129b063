/*
 * Exercises the stored consent record and the two calls that act on it. The first tests read
 * settings members into a Consent and write them back, with no client involved. The UsageSharing
 * tests pass a record to begin_usage_sharing when a run starts and to choose_usage_sharing when
 * the user answers, then look at what a real client delivered to a fake service. The record one
 * call gives back is the input of the next.
 */
#include "engine/analytics/consent.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/analytics/client.h"
#include "engine/analytics/sharing.h"
#include "tests/engine/analytics/fake_service.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ta = analytics;
using nlohmann::json;
using namespace std::chrono_literals;

ta::SettingsMembers with(json analytics) { return {{"analytics", std::move(analytics)}, {"zeta", 1}}; }

TEST(ConsentRecord, ReadsAndWritesItsStoredForm) {
  EXPECT_EQ(ta::Consent::read({{"zeta", 1}}), ta::Consent{});
  const ta::Consent off = ta::Consent::read(with({{"enabled", false}}));
  EXPECT_EQ(off, (ta::Consent{false, false, std::nullopt}));
  ta::SettingsMembers m = with({{"enabled", false}});
  off.write(m);
  // A false notice_seen and a missing install id are left out of the stored form, while enabled is
  // written.
  EXPECT_EQ(m["analytics"], (json{{"enabled", false}}));
  EXPECT_EQ(m["zeta"], 1);

  const ta::Consent full = ta::Consent::read(
      with({{"enabled", true}, {"install_id", "abc"}, {"notice_seen", true}, {"extra", 5}}));
  EXPECT_EQ(full, (ta::Consent{true, true, "abc"}));
  // write replaces the analytics member as a whole. Consent has no field for the extra member, so
  // that is lost on reading and does not come back.
  full.write(m);
  EXPECT_EQ(m["analytics"], (json{{"enabled", true}, {"install_id", "abc"}, {"notice_seen", true}}));

  // One member of the wrong type voids the whole record: with enabled as "yes", the well-formed
  // install_id "abc" is lost too.
  for (const json& bad : {json{{"enabled", "yes"}, {"install_id", "abc"}}, json{{"notice_seen", nullptr}},
                          json{{"install_id", 5}}, json(5), json::array()})
    EXPECT_EQ(ta::Consent::read(with(bad)), ta::Consent{}) << bad.dump();
  // An explicit null reads like an absent member here, which matters because an unanswered record
  // is stored with enabled as null.
  EXPECT_EQ(ta::Consent::read(with({{"enabled", nullptr}, {"install_id", nullptr}})), ta::Consent{});
  ta::Consent{}.write(m);
  EXPECT_EQ(m["analytics"], (json{{"enabled", nullptr}}));
}

TEST(ConsentRecord, TheWindowsOldKeyIsReadOnceAsAnAnswer) {
  // An answer under the old key implies the notice was seen, so notice_seen becomes true. Writing
  // the record back drops the old key and puts enabled in its place.
  const ta::Consent yes = ta::Consent::read(with({{"consent", true}}));
  EXPECT_EQ(yes, (ta::Consent{true, true, std::nullopt}));
  ta::SettingsMembers m = with({{"consent", true}});
  yes.write(m);
  EXPECT_EQ(m["analytics"], (json{{"enabled", true}, {"notice_seen", true}}));
  EXPECT_EQ(ta::Consent::read(with({{"consent", false}})), (ta::Consent{false, true, std::nullopt}));
  // The record's own member wins over the old one.
  EXPECT_EQ(ta::Consent::read(with({{"consent", true}, {"enabled", false}})).enabled, false);
}

TEST(ConsentRecord, InstallIdsAreVersionFourUuids) {
  // The fixed 4 is the version digit and [89ab] carries the variant bits. 32 hex digits and four
  // hyphens make the 36 characters checked below.
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const std::string a = ta::new_install_id(), b = ta::new_install_id();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
}

class UsageSharing : public ::testing::Test {
 protected:
  test_support::TempDir dir_{"analytics-sharing"};
  analytics_test::FakeService service_;
  // Members are built in the order declared, so client_ comes last: its options read dir_ and
  // service_. It is also destroyed first, while the server and the folder still exist.
  ta::Client client_{[this] {
                       ta::Options o;
                       o.dir = dir_ / "analytics";
                       o.endpoint = service_.url();
                       o.app_version = "0.9.22";
                       o.flush_after = 30ms;
                       return o;
                     }(),
                     std::make_shared<ta::Http>()};
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : service_.entries()) out.push_back(e["event"]);
    return out;
  }
};

TEST_F(UsageSharing, NothingLeavesBeforeTheNoticeIsAnswered) {
  const ta::SharingStart s = ta::begin_usage_sharing(&client_, ta::Consent{}, false);
  EXPECT_TRUE(s.save);
  EXPECT_TRUE(s.notice_due);
  EXPECT_EQ(s.consent.enabled, true);
  ASSERT_TRUE(s.consent.install_id);
  EXPECT_FALSE(ta::cloud_install_id(s.consent));  // no install id on cloud calls yet
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(client_.flush(2s));
  EXPECT_TRUE(service_.bodies().empty());

  const ta::Consent answered = ta::choose_usage_sharing(&client_, s.consent, true, "friend");
  EXPECT_TRUE(answered.notice_seen);
  EXPECT_EQ(answered.install_id, s.consent.install_id);
  EXPECT_EQ(ta::cloud_install_id(answered), s.consent.install_id);
  ASSERT_TRUE(client_.flush(2s));
  // Kept on: no second app_launched; the waiting events go out in order.
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "app_launched", "first_run", "heard_from"}));
}

TEST_F(UsageSharing, TurningItOffInTheNoticeDeletesTheQueue) {
  const ta::SharingStart s = ta::begin_usage_sharing(&client_, ta::Consent{}, false);
  // Gives the worker time to write its queue before the answer deletes it, so the folder check
  // below covers a queue that was there.
  client_.flush(2s);
  const ta::Consent off = ta::choose_usage_sharing(&client_, s.consent, false, "friend");
  // Refusing discards the install id, but notice_seen stays true, so the notice is not due again.
  EXPECT_EQ(off, (ta::Consent{false, true, std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(client_.options().dir));
  EXPECT_TRUE(service_.bodies().empty());
  EXPECT_FALSE(client_.enabled());

  // On again: a new id, app_launched, sent at once since the notice was answered.
  const ta::Consent on = ta::choose_usage_sharing(&client_, off, true);
  ASSERT_TRUE(on.install_id);
  ASSERT_TRUE(service_.wait_entries(2));
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "app_launched"}));
  EXPECT_EQ(service_.entries()[1]["distinct_id"], *on.install_id);
}

TEST_F(UsageSharing, StartsOnlyWhatTheRecordAllows) {
  EXPECT_FALSE(ta::begin_usage_sharing(&client_, ta::Consent{false, true, std::nullopt}, false).notice_due);
  EXPECT_FALSE(client_.running());
  // The last argument set to true stops everything, even for an empty record that is saved and
  // started in the tests above.
  const ta::SharingStart test = ta::begin_usage_sharing(&client_, ta::Consent{}, true);
  EXPECT_FALSE(test.save);
  EXPECT_FALSE(client_.running());
  const ta::SharingStart on = ta::begin_usage_sharing(&client_, ta::Consent{true, true, "id-9"}, false);
  EXPECT_FALSE(on.save);
  EXPECT_FALSE(on.notice_due);
  ASSERT_TRUE(service_.wait_entries(2));
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "app_launched"}));
}

}  // namespace
