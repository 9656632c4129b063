// Links in the program's scheme: the queue's rules and the hand-over between two processes'
// ends of the socket in the settings folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/kit/url/url_events.h"

namespace {

namespace fs = std::filesystem;

TEST(UrlQueue, KeepsTheNewestFourAndDropsWhatDoesNotFit) {
  app::url::UrlQueue q;
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(q.push("tembrix://open/" + std::to_string(i)));
  for (int i = 3; i <= 6; ++i) EXPECT_EQ(q.take(256), "tembrix://open/" + std::to_string(i));
  EXPECT_FALSE(q.take(256));

  EXPECT_FALSE(q.push("tembrix:" + std::string(193, 'a')));  // 201 units
  EXPECT_TRUE(q.push("tembrix:" + std::string(192, 'a')));   // 200
  EXPECT_FALSE(q.take(0));                                   // left in place
  EXPECT_FALSE(q.take(100));                                 // too long for the buffer: consumed
  EXPECT_FALSE(q.take(256));
  // A four-byte character counts two units.
  EXPECT_FALSE(q.push("tembrix:" + std::string(191, 'a') + "\xF0\x9F\x8E\xB5"));

  EXPECT_TRUE(app::url::is_app_url("TEMBRIX:x"));
  EXPECT_FALSE(app::url::is_app_url("tembrix"));
  EXPECT_FALSE(app::url::is_app_url("http://tembrix:80"));
}

TEST(UrlSocket, ASecondProcessHandsItsLinkToTheRunningOne) {
  std::string templ = (fs::temp_directory_path() / "tembrix-url-XXXXXX").string();
  const fs::path dir = mkdtemp(templ.data());
  setenv("TEMBRIX_SETTINGS_DIR", dir.c_str(), 1);
  EXPECT_FALSE(app::url::forward("tembrix://nobody-listens"));

  auto q = std::make_shared<app::url::UrlQueue>();
  {
    std::shared_ptr<void> listener = app::url::listen(q, nullptr);
    ASSERT_TRUE(listener);
    EXPECT_EQ(fs::status(app::url::socket_path()).permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_FALSE(app::url::listen(q, nullptr));                  // one program owns the socket
    EXPECT_TRUE(app::url::forward("http://elsewhere.example"));  // not our scheme: ignored
    EXPECT_TRUE(app::url::forward("tembrix://cloud/project/42"));
    std::optional<std::string> got;
    for (int i = 0; i < 200 && !got; ++i) {
      got = q->take(256);
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, "tembrix://cloud/project/42");
  }
  EXPECT_FALSE(fs::exists(app::url::socket_path()));
  unsetenv("TEMBRIX_SETTINGS_DIR");
  fs::remove_all(dir);
}

}  // namespace
