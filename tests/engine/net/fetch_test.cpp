#include "engine/net/fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/serving.h"
#include "tests/support/temp_dir.h"

namespace {

// An HTTP server on 127.0.0.1 for one test.
class Server {
 public:
  Server() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_.start(server_);
  }
  httplib::Server& http() { return server_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  test_support::Serving serving_;
};

TEST(Fetch, ReadsFilesAndRefusesOtherSchemes) {
  test_support::TempDir dir("breaker-fetch");
  std::ofstream(dir / "three") << "abc";
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto got = net::fetch("file://" + (dir / "three").string(),
                        [&](uint64_t a, uint64_t b) { calls.emplace_back(a, b); });
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "abc");
  EXPECT_EQ(calls, (std::vector<std::pair<uint64_t, uint64_t>>{{3, 3}}));
  for (const char* bad : {"ftp://x", "HTTPS://x", "abc"})
    EXPECT_EQ(net::fetch(bad).error(), std::string("not a URL: ") + bad);
  EXPECT_EQ(net::fetch("file://").error().rfind("cannot read : ", 0), 0u);
  EXPECT_EQ(net::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Fetch, DownloadsOverHttpWithProgress) {
  Server server;
  const std::string body(204800, 'b');
  server.http().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/zip");
  });
  server.http().Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto got = net::fetch(server.url("/big"), [&](uint64_t a, uint64_t b) { calls.emplace_back(a, b); });
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->size(), body.size());
  ASSERT_GE(calls.size(), 4u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, 204800u);
    EXPECT_LE(calls[i].first - (i ? calls[i - 1].first : 0), 65536u);
  }
  EXPECT_EQ(calls.back().first, 204800u);
  EXPECT_EQ(
      net::fetch(server.url("/gone")).error().rfind("download failed (" + server.url("/gone") + "): ", 0),
      0u);
  // Over the cap: refused; a streamed download leaves no file behind.
  EXPECT_EQ(net::fetch(server.url("/big"), {}, 100000).error(), "download interrupted: larger than 1 MiB");
  test_support::TempDir dir("breaker-fetch");
  auto to_file = net::fetch_to_file(server.url("/big"), dir / "part.zip", {}, 100000);
  ASSERT_FALSE(to_file.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "part.zip"));
  auto whole = net::fetch_to_file(server.url("/big"), dir / "whole.zip");
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(*whole, 204800u);
  EXPECT_EQ(*net::sha256_file(dir / "whole.zip"), net::sha256_hex(body));
}

TEST(Fetch, TotalIsTheLengthOfTheResponseAfterRedirects) {
  Server server;
  server.http().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.url("/chunked"));
    res.set_content("moved to /chunked", "text/plain");  // a length of its own, for this reply only
  });
  server.http().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
      sink.write("abcdef", 6);
      sink.done();
      return true;
    });
  });
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  auto got = net::fetch(server.url("/moved"), [&](uint64_t a, uint64_t b) { calls.emplace_back(a, b); });
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "abcdef");
  ASSERT_FALSE(calls.empty());
  for (const auto& [received, total] : calls) EXPECT_EQ(total, 0u) << received;  // no length announced
}

TEST(Fetch, ContentLengthCountsOnlyPlainNumbers) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"1234", 1234}, {"+5", 5}, {"abc", 0}, {"99999999999999999999", 0}, {"", 0}, {"1 2", 0}};
  for (const auto& [text, want] : cases) EXPECT_EQ(net::content_length(text), want) << text;
}

}  // namespace
