#include "host/scan/scan_one.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/platform/folders.h"
#include "host/main_jobs.h"
#include "host/sys/unix.h"
#include "native/ah.h"

namespace host::scan {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

std::string take_text(char* p) {
  if (p == nullptr) return {};
  std::string out(p);
  ah_free(p);
  return out;
}

}  // namespace

std::string vst3_uid(std::uint32_t unique_id, std::uint32_t deprecated_id, std::string_view file,
                     std::string_view name) {
  return fmt::format("VST3|{:08x}|{:08x}|{}|{}", unique_id, deprecated_id, file, name);
}

util::Result<std::vector<PluginInfo>> read_scan_result(std::string_view json) {
  try {
    const Json doc = Json::parse(json);
    if (!doc.is_array()) return util::fail("the scan result is not a list");
    std::vector<PluginInfo> out;
    for (const Json& d : doc) {
      PluginInfo p;
      p.name = d.at("name").get<std::string>();
      p.vendor = d.at("vendor").get<std::string>();
      p.category = d.at("category").get<std::string>();
      p.version = d.at("version").get<std::string>();
      p.path = d.at("file").get<std::string>();
      p.format = d.at("format").get<std::string>() == "VST3" ? "VST3" : "AU";
      p.is_instrument = d.at("is_instrument").get<bool>();
      p.inputs = static_cast<std::uint32_t>(std::max(0, d.at("num_inputs").get<int>()));
      p.outputs = static_cast<std::uint32_t>(std::max(0, d.at("num_outputs").get<int>()));
      p.uid = p.format == "VST3" ? vst3_uid(d.at("unique_id").get<std::uint32_t>(),
                                            d.at("deprecated_uid").get<std::uint32_t>(), p.path, p.name)
                                 : "AU|" + p.path;
      out.push_back(std::move(p));
    }
    return out;
  } catch (const std::exception& e) {
    return util::fail(std::string("bad scan result: ") + e.what());
  }
}

Outcome scan_here(const FileRef& file) {
  struct Raw {
    std::string text, error;
    bool ok = false;
  };
  Raw raw = run_on_main([&] {
    Raw r;
    char* error = nullptr;
    char* text = ah_scan_file(file.format.c_str(), file.id.c_str(), &error);
    r.ok = text != nullptr;
    r.text = take_text(text);
    r.error = take_text(error);
    return r;
  });
  Outcome out;
  if (!raw.ok) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = raw.error;
    return out;
  }
  auto plugins = read_scan_result(raw.text);
  if (!plugins) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = plugins.error();
    return out;
  }
  out.plugins = std::move(*plugins);
  if (out.plugins.empty()) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = "no plugin found in the file";
  }
  return out;
}

Outcome scan_in_helper(const fs::path& helper, const FileRef& file, std::chrono::milliseconds limit) {
  static std::atomic<unsigned> counter{0};
  const fs::path result =
      platform::temp_dir() / fmt::format("tembrix-scan-{}-{}.json", static_cast<long>(getpid()), counter++);
  const sys::unix::RunReport run = sys::unix::spawn_with_timeout(
      {helper.string(), "--tembrix-scan-one", file.format, file.id, result.string()}, limit);
  Outcome out;
  auto cleanup = [&] {
    std::error_code ec;
    fs::remove(result, ec);
  };
  if (!run.error.empty()) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = "the scan helper could not start: " + run.error;
    return out;
  }
  if (run.timed_out) {
    cleanup();
    out.kind = Outcome::Kind::crashed;
    out.detail =
        fmt::format("did not finish loading within {:g} s", static_cast<double>(limit.count()) / 1000.0);
    return out;
  }
  if (run.signal) {
    cleanup();
    out.kind = Outcome::Kind::crashed;
    out.detail = "the scan helper " + sys::unix::signal_text(*run.signal);
    return out;
  }
  std::ifstream in(result, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  cleanup();
  if (!in || run.exit_code != 0) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = run.exit_code ? fmt::format("the scan helper ended with status {}", *run.exit_code)
                               : std::string("the scan helper wrote no result");
    return out;
  }
  const Json doc = Json::parse(text.str(), nullptr, false);
  if (doc.is_object() && doc.contains("error")) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = doc["error"].is_string() ? doc["error"].get<std::string>() : "unavailable";
    return out;
  }
  auto plugins =
      read_scan_result(doc.is_object() && doc.contains("plugins") ? doc["plugins"].dump() : text.str());
  if (!plugins || plugins->empty()) {
    out.kind = Outcome::Kind::unavailable;
    out.detail = plugins ? "no plugin found in the file" : plugins.error();
    return out;
  }
  out.plugins = std::move(*plugins);
  return out;
}

int scan_one_main(const std::vector<std::string>& args) {
  if (args.size() != 3 || (args[0] != "VST3" && args[0] != "AU")) {
    std::fputs("tembrix plugin helper: usage: --tembrix-scan-one VST3 <file> <result>\n", stderr);
    return 2;
  }
  if (ah_init(1) != 0) return 3;
  // The native descriptions go out as they are; the parent builds the uids from them.
  char* error = nullptr;
  const std::string raw = take_text(ah_scan_file(args[0].c_str(), args[1].c_str(), &error));
  const std::string why = take_text(error);
  Json doc;
  if (!raw.empty()) {
    doc = {{"plugins", Json::parse(raw, nullptr, false)}};
  } else {
    doc = {{"error", why.empty() ? std::string("unavailable") : why}};
  }
  const fs::path out(args[2]);
  const fs::path part = fs::path(out).replace_extension(".part");
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f << doc.dump();
    if (!f) return 3;
  }
  std::error_code ec;
  fs::rename(part, out, ec);
  return ec ? 3 : 0;
}

}  // namespace host::scan
