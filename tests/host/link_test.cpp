// Frames on the control link between the program and a plugin helper: what a reader makes of
// the bytes a peer sends, up to the size limits, a stream that ends early and JSON it cannot read.

#include "host/isolate/link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using host::isolate::read_frame;

// Writes a frame's header (with the given lengths) and then `body` into one end of a socket
// pair, closes it, and reads one frame from the other end.
util::Result<host::isolate::Frame> read_sent(std::uint32_t json_len, std::uint32_t payload_len,
                                             const std::string& body) {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::uint8_t header[8];
  std::memcpy(header, &json_len, 4);
  std::memcpy(header + 4, &payload_len, 4);
  EXPECT_EQ(::send(fds[0], header, 8, 0), 8);
  if (!body.empty()) {
    EXPECT_EQ(::send(fds[0], body.data(), body.size(), 0), static_cast<ssize_t>(body.size()));
  }
  ::close(fds[0]);
  auto frame = read_frame(fds[1], [](const nlohmann::json&) { return host::isolate::k_max_payload; });
  ::close(fds[1]);
  return frame;
}

TEST(LinkFrame, ReadsWholeFramesAndNamesWhatIsWrongWithOthers) {
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  struct Case {
    const char* what;
    std::uint32_t json_len, payload_len;
    std::string body;
    std::string error;  // empty: the frame is read
  };
  const Case cases[] = {
      {"object and payload", 12, 3, R"({"op":"get"})" + std::string("abc"), ""},
      {"JSON one byte over its limit", 67108865, 0, "", "oversized frame"},
      {"payload one byte over its limit", 2, 1073741825, "{}", "oversized frame"},
      // At the limits the lengths are taken: the reader then waits for the bytes.
      {"JSON at its limit", 67108864, 0, "{", "failed to fill whole buffer"},
      {"payload at its limit", 2, 1073741824, "{}ab", "failed to fill whole buffer"},
      {"stream ends inside the JSON", 20, 0, R"({"op":)", "failed to fill whole buffer"},
      {"stream ends inside the payload", 2, 10, "{}abc", "failed to fill whole buffer"},
      {"nested too deep", static_cast<std::uint32_t>(deep.size()), 0, deep, "nested deeper than 127 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto frame = read_sent(c.json_len, c.payload_len, c.body);
    if (c.error.empty()) {
      ASSERT_TRUE(frame) << frame.error();
      EXPECT_EQ(frame->json, nlohmann::json({{"op", "get"}}));
      EXPECT_EQ(std::string(frame->payload.begin(), frame->payload.end()), "abc");
    } else {
      ASSERT_FALSE(frame);
      EXPECT_EQ(frame.error(), c.error);
    }
  }
}

// A late reply whose request was given up still carries its payload: the reader drops it and
// the next frame is read whole.
TEST(LinkFrame, PayloadBeyondWhatTheKindCarriesIsDroppedAndTheStreamGoesOn) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_TRUE(host::isolate::write_frame(fds[0], nlohmann::json{{"id", 3}, {"ok", true}}, {1, 2, 3, 4, 5}));
  ASSERT_TRUE(host::isolate::write_frame(fds[0], nlohmann::json{{"ev", "state"}}, {7, 8}));
  ::close(fds[0]);
  auto cap = [](const nlohmann::json& j) -> std::uint32_t { return j.contains("ev") ? 16 : 0; };
  auto late = read_frame(fds[1], cap);
  ASSERT_TRUE(late) << late.error();
  EXPECT_EQ(late->json, nlohmann::json({{"id", 3}, {"ok", true}}));
  EXPECT_TRUE(late->payload.empty());
  auto next = read_frame(fds[1], cap);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->json, nlohmann::json({{"ev", "state"}}));
  EXPECT_EQ(next->payload, (std::vector<std::uint8_t>{7, 8}));
  ::close(fds[1]);
}

TEST(LinkFrame, TextThatIsNotJsonFailsWithTheReadersMessage) {
  auto frame = read_sent(4, 0, "{bad");
  ASSERT_FALSE(frame);
  EXPECT_NE(frame.error().find("parse error at line 1, column 2"), std::string::npos) << frame.error();

  // Its payload is consumed with it: the next frame is read whole.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const std::uint8_t bad[] = {4, 0, 0, 0, 3, 0, 0, 0, '{', 'b', 'a', 'd', 'x', 'y', 'z'};
  ASSERT_EQ(::send(fds[0], bad, sizeof bad, 0), static_cast<ssize_t>(sizeof bad));
  ASSERT_TRUE(host::isolate::write_frame(fds[0], nlohmann::json{{"op", "quit"}}));
  ::close(fds[0]);
  auto cap = [](const nlohmann::json&) { return host::isolate::k_max_payload; };
  EXPECT_FALSE(read_frame(fds[1], cap));
  auto next = read_frame(fds[1], cap);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->json, nlohmann::json({{"op", "quit"}}));
  ::close(fds[1]);
}

}  // namespace
