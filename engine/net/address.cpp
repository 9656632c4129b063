#include "engine/net/address.h"

#include <string_view>

namespace net {

std::string host_of(const std::string& url) {
  std::size_t from = url.find("://");
  from = from == std::string::npos ? 0 : from + 3;
  std::string_view authority(url);
  authority = authority.substr(from, authority.find_first_of("/?#", from) - from);
  // Neither the user name and password before the host nor the port after it belong to it.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::size_t end = authority.find(':');
  if (authority.starts_with('[')) {  // an IPv6 address in brackets: its colons are its own
    const std::size_t close = authority.find(']');
    end = close == std::string_view::npos ? close : close + 1;
  }
  return std::string(authority.substr(0, end));
}

}  // namespace net
