/*
 * Builds the requests that go to the cloud service and turns what comes back into a value or a
 * sentence for the user. post_json() and get_json() take the same path: join the base address and
 * path, refuse an address that is not allowed, add the standard headers, run the exchange, then
 * read the body as checked UTF-8 and JSON. An HTTP refusal is still a successful result here;
 * callers look at the status themselves and may pass the reply to error_text(). The feature name
 * is kept per thread, while the install id is shared by all threads under a mutex.
 */
#include "engine/cloud/cloud_call.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/net/fetch.h"
#include "engine/util/json_depth.h"
#include "engine/util/utf8.h"

#ifndef TEMBRIX_CLOUD_DEFAULT
#define TEMBRIX_CLOUD_DEFAULT "https://cloud.tembrix.app"
#endif

namespace cloud {
namespace {

// Setting this affects the calling thread alone, so a job that works for another feature must set
// it on its own thread; a thread started from there begins at "assistant" again.
thread_local std::string thread_via = "assistant";

// Guards install_id. headers() copies the id out under the lock, so a change from another thread
// cannot touch the string while it is being used.
std::mutex install_mutex;
std::optional<std::string> install_id;

// None means "no usable charge", which is different from a charge of 0: relay() then works the
// cost out itself. "+0.5" gives 0.5, but "+-1" keeps its plus and fails to parse. "0.5 USD" is
// refused for the space, and "inf", which from_chars accepts, by the finite check.
std::optional<double> charge_of(const std::optional<std::string>& header) {
  if (!header || header->empty()) return std::nullopt;
  for (char c : *header)
    if (!(c == '\t' || (c >= 0x21 && c <= 0x7e))) return std::nullopt;
  // A decimal number may carry one sign, a "+" included (from_chars takes only "-").
  const char* begin = header->data();
  const char* end = begin + header->size();
  if (*begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  double value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Status 0 marks a failure without any HTTP reply.
SendError unreachable(const std::string& why, bool advice) {
  return {"Could not reach Tembrix (" + why + ")." + (advice ? " Check your connection." : ""), 0, false};
}

}  // namespace

std::string cloud_url() {
  if (const char* env = std::getenv("TEMBRIX_CLOUD")) {
    const std::string value(env);
    if (util::mended_utf8(value) == value) return value;
  }
  return TEMBRIX_CLOUD_DEFAULT;
}

std::optional<std::string> refused_address(std::string_view url) {
  if (url.starts_with("https://")) return std::nullopt;
  if (!url.starts_with("http://")) return "not a web address: " + std::string(url);
  std::string_view host = url.substr(7);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    if (port.find_first_not_of("0123456789") == std::string_view::npos) host = host.substr(0, colon);
  }
  if (host == "127.0.0.1") return std::nullopt;
  return "plain http is refused for " + std::string(host);
}

const std::string& request_via() { return thread_via; }
void set_request_via(std::string via) { thread_via = std::move(via); }

void set_install_id(std::optional<std::string> id) {
  std::lock_guard lock(install_mutex);
  install_id = std::move(id);
}

void headers(net::HttpRequest& request) {
  request.headers.emplace_back("x-tembrix-version", TEMBRIX_APP_VERSION);
  request.headers.emplace_back("x-tembrix-via", thread_via);
  std::optional<std::string> id;
  {
    std::lock_guard lock(install_mutex);
    id = install_id;
  }
  if (id) request.headers.emplace_back("x-tembrix-install", *id);
}

// Depth 1 is the top-level object's own keys: {"id":1,"id":2} is discarded, while a repeat inside
// a nested object is not looked for. The callback returns true throughout, so it only observes and
// drops nothing from the value.
nlohmann::json parse_unique(std::string_view text) {
  bool twice = false;
  std::set<std::string> seen;
  auto check = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
        !seen.insert(value.get<std::string>()).second)
      twice = true;
    return true;
  };
  // Nesting is measured on the raw text first, so the parser is not run on text that is too deep.
  if (util::json_too_deep(text) != std::string_view::npos)
    return nlohmann::json(nlohmann::json::value_t::discarded);
  nlohmann::json j = nlohmann::json::parse(text, check, false);
  return twice ? nlohmann::json(nlohmann::json::value_t::discarded) : j;
}

std::string reply_text(bool whole, std::string body) {
  if (!whole || util::mended_utf8(body) != body) return {};
  return body;
}

Sent<PostReply> post_json(std::string_view path, const std::optional<std::string>& token,
                          const nlohmann::json& body, std::chrono::seconds limit) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = cloud_url() + std::string(path);
  request.timeout = limit;
  // Checked before the token is added and anything is sent, so a refused address gets neither.
  if (auto why = refused_address(request.url)) return unreachable(*why, true);
  request.headers.emplace_back("content-type", "application/json");
  headers(request);
  if (token) request.headers.emplace_back("authorization", "Bearer " + *token);
  // Text that is not UTF-8 (a file name from disk, say) goes with its bad bytes replaced
  // rather than stopping the request with an exception.
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto got = net::exchange(request);
  if (!got) return unreachable(got.error(), true);
  PostReply reply;
  reply.status = got->status;
  reply.charge = charge_of(got->header("x-tembrix-charge-usd"));
  const std::string text = reply_text(got->body_whole, std::move(got->body));
  reply.value = util::read_json(text);
  // The value is then still an object, and an error page that is not JSON stays available to the
  // caller under "raw".
  if (reply.value.is_discarded()) reply.value = nlohmann::json{{"raw", text}};
  return reply;
}

Sent<GetReply> get_json(std::string_view path, const std::string& token) {
  net::HttpRequest request;
  request.url = cloud_url() + std::string(path);
  request.timeout = std::chrono::seconds(20);
  if (auto why = refused_address(request.url)) return unreachable(*why, false);
  headers(request);
  request.headers.emplace_back("authorization", "Bearer " + token);
  auto got = net::exchange(request);
  if (!got) return unreachable(got.error(), false);
  GetReply reply;
  reply.status = got->status;
  reply.value = util::read_json(reply_text(got->body_whole, std::move(got->body)));
  if (reply.value.is_discarded()) reply.value = nlohmann::json::object();
  return reply;
}

SendError error_text(uint16_t status, const nlohmann::json& reply) {
  SendError e{"Tembrix did not accept the request.", status, false};
  if (!reply.is_object()) return e;
  if (auto it = reply.find("message"); it != reply.end() && it->is_string())
    e.message = it->get<std::string>();
  // "model_missing" is the one code that sets the flag; the sentence shown still comes from
  // "message" when there is one.
  if (auto it = reply.find("error"); it != reply.end() && it->is_string() && *it == "model_missing")
    e.model_unavailable = true;
  return e;
}

Sent<std::string> feedback_post(const nlohmann::json& body) {
  auto got = post_json("/feedback", std::nullopt, body, std::chrono::seconds(15));
  if (!got) return got.error();
  if (got->status != 200) return error_text(got->status, got->value);
  if (auto it = got->value.find("id"); got->value.is_object() && it != got->value.end() && it->is_string())
    return it->get<std::string>();
  // A 200 without a string id still counts as sent, and the caller gets an empty id.
  return std::string();
}

}  // namespace cloud
