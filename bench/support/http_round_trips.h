#pragma once
// Round trips to the control port on the loopback address with one keep-alive client: a GET,
// or a POST of `body`; the median and 99th percentile of single round trips in microseconds.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/percentiles.h"

namespace bench {

// The Authorization header line for the token in `token_file`.
inline std::string bearer_header(const std::filesystem::path& token_file) {
  std::ifstream in(token_file);
  std::ostringstream text;
  text << in.rdbuf();
  return "Authorization: Bearer " + text.str();
}

inline std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

inline void time_round_trips(benchmark::State& state, int port, const std::string& auth_header,
                             const std::string& path, const std::optional<std::string>& body) {
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_slist* headers = curl_slist_append(nullptr, auth_header.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard_body);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  std::vector<double> micros;
  micros.reserve(100000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK ||
        (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status), status != 200)) {
      state.SkipWithError("request failed");
      break;
    }
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  report_percentiles(state, micros, "median_us", "p99_us");
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

}  // namespace bench
