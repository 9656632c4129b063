#pragma once
// The settings of every update request: 10 s to connect, the caller's limit for the body, no
// redirects, https only when asked, "User-Agent: Tembrix/<version>".

#include <chrono>
#include <string>

#include "engine/net/fetch.h"
#include "engine/update/version.h"

namespace update {

inline net::HttpRequest update_agent(const std::string& url, bool https_only,
                                     std::chrono::seconds body_limit) {
  net::HttpRequest r;
  r.method = "GET";
  r.url = url;
  r.https_only = https_only;
  r.connect_timeout = std::chrono::seconds(10);
  r.timeout = std::chrono::seconds(10) + body_limit;
  r.headers = {{"User-Agent", "Tembrix/" + std::string(program_version())}};
  return r;
}

}  // namespace update
