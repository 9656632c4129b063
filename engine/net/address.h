#pragma once
// Reading the parts of a web address, for messages and for comparing servers.

#include <string>

namespace net {

// The host part of an address ("updates.tembrix.app"): without the scheme, a user name or
// password, the port and the path; an IPv6 host keeps its brackets. Empty for a file:// address.
std::string host_of(const std::string& url);

}  // namespace net
