/*
 * Checks the storage client: which ids it lets through, its single retry after a 401, what it
 * makes of statuses and reply bodies, and how it reads the list of wanted blobs. Calls go through
 * a client from the fixture, whose token source notes whether a renewal was forced. The tests can
 * therefore compare the tokens asked for with the headers the fake server saw.
 */
#include "engine/cloud/storage.h"

#include <gtest/gtest.h>

#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace ta = cloud;
namespace tc = cloud;
using cloud_test::CloudFixture;
using nlohmann::json;

// A client whose token source hands out "t1", then "t2" on a forced renewal.
struct StorageFixture : CloudFixture {
  // One entry per token request, in order; true means a forced renewal.
  std::vector<bool> forced;
  tc::Client client() {
    return tc::Client(fake.base(), [this](bool force) -> ta::Sent<std::string> {
      forced.push_back(force);
      return std::string(force ? "t2" : "t1");
    });
  }
};

TEST_F(StorageFixture, ChecksIdsBeforeSending) {
  fake.del(R"(/v1/cloud/projects/([A-Za-z0-9-]+))", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  const std::string longest(64, 'a');
  EXPECT_TRUE(client().delete_project(longest).ok());
  // Ids are 1 to 64 letters, digits or hyphens. A slash or ".." would otherwise change the path
  // the request goes to.
  for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("a_b"), std::string("a.b"),
                                 std::string("a/b"), std::string("..")}) {
    EXPECT_EQ(client().delete_project(bad).error(), tc::not_in_cloud()) << bad;
    EXPECT_EQ(client().delete_link(bad).error().status, 404);
    EXPECT_EQ(client().delete_snapshot("p1", bad).error().status, 404);
  }
  // The one request is the delete with the 64-character id; the bad ids ended in the client.
  EXPECT_EQ(fake.seen().size(), 1u);
  EXPECT_EQ(tc::Client::make(ta::ApiKey{"k"}).error(),
            (ta::SendError{"Sign in to your Tembrix account first.", 0, false}));
}

TEST_F(StorageFixture, RetriesOnceWithARenewedToken) {
  // The route keeps answering 401, so the renewed token is refused too, and that second answer is
  // the one returned.
  answer("/v1/cloud/links/L1", 401, R"({"message":"Token expired."})");
  EXPECT_EQ(client().update_link("L1", json{{"download", true}}).error(),
            (ta::SendError{"Token expired.", 401, false}));
  EXPECT_EQ(forced, (std::vector<bool>{false, true}));
  const auto seen = fake.seen("/v1/cloud/links/L1");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer t1");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer t2");
  EXPECT_EQ(seen[0].body, R"({"download":true})");
  // Text that is not UTF-8 goes as U+FFFD instead of ending the job that sends it.
  answer("/v1/cloud/links/L3", 200, "{}");
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xff escape.
  EXPECT_TRUE(client()
                  .update_link("L3", json{{"note",
                                           "a\xff"
                                           "b"}})
                  .ok());
  EXPECT_EQ(fake.seen("/v1/cloud/links/L3").at(0).body,
            "{\"note\":\"a\xef\xbf\xbd"
            "b\"}");

  // Other 2xx statuses are not taken as success: they come back as errors that carry the status.
  for (int status : {201, 204}) {
    answer("/v1/cloud/links/L2", status, "{}");
    EXPECT_EQ(client().update_link("L2", json::object()).error().status, status);
  }
  answer("/v1/cloud/odd", 200, "<html>", "text/html");
  // A 200 whose body is not JSON reads as an empty object. A call without a body sends JSON null,
  // and the method PATCH arrives as POST.
  EXPECT_EQ(*client().request("PATCH", "/v1/cloud/odd"), json::object());
  EXPECT_EQ(fake.seen("/v1/cloud/odd").at(0).body, "null");
  EXPECT_EQ(fake.seen("/v1/cloud/odd").at(0).method, "POST");
}

TEST_F(StorageFixture, AsksWhichBlobsTheCloudLacks) {
  // Just "a" and "f" are usable. The others have a size that is text, negative or fractional, lack
  // the url, or are not objects, and they are skipped without failing the call. The size of "f" is
  // the largest 64-bit value and must survive unchanged.
  answer("/v1/cloud/upload", 200,
         R"({"need":[{"sha":"a","size":1,"url":"https://u/a"},{"sha":"b","size":"2","url":"u"},)"
         R"({"sha":"c","size":3},{"sha":"d","size":-1,"url":"u"},{"sha":"e","size":1.5,"url":"u"},7,)"
         R"({"sha":"f","size":18446744073709551615,"url":"https://u/f"}]})");
  auto needs = client().upload({{"a", 1}, {"f", 2}});
  ASSERT_TRUE(needs.ok());
  EXPECT_EQ(*needs,
            (std::vector<tc::Need>{{"a", "https://u/a", 1}, {"f", "https://u/f", 18446744073709551615ull}}));
  EXPECT_EQ(fake.seen("/v1/cloud/upload").at(0).body,
            R"({"files":[{"sha":"a","size":1},{"sha":"f","size":2}]})");
  // A reply with no list, a wrong type or no body means nothing is needed.
  for (const char* reply : {"{}", R"({"need":"all"})", ""}) {
    answer("/v1/cloud/upload", 200, reply);
    EXPECT_TRUE(client().upload({})->empty()) << reply;
  }
}

}  // namespace
