#include "engine/net/address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Address, TheHostOfAnAddress) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://updates.tembrix.app/download/", "updates.tembrix.app"},
      {"https://127.0.0.1:4443/download/", "127.0.0.1"},
      {"https://user:secret@packs.example/breaker/", "packs.example"},
      {"http://[::1]:8080/x", "[::1]"},
      {"https://host.example?q=1", "host.example"},
      {"file:///tmp/server/", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(net::host_of(url), host) << url;
}

}  // namespace
