#include "host/scan/scan_one.h"

#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/platform/private_file.h"
#include "engine/platform/temp_file.h"
#include "engine/util/utf8.h"
#include "host/main_jobs.h"
#include "host/plugin.h"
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

// The whole number under `key` when it fits T; a fraction, or a value outside T's range, is
// refused rather than wrapped into another plugin's identifier.
template <class T>
T whole_of(const Json& desc, const char* key) {
  const Json& v = desc.at(key);
  if (v.is_number_unsigned()) {
    const std::uint64_t n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else if (v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        n <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
      return static_cast<T>(n);
  }
  throw std::out_of_range(fmt::format("`{}` is not a whole number in range", key));
}

}  // namespace

std::string vst3_uid(std::uint32_t unique_id, std::uint32_t deprecated_id, std::string_view file,
                     std::string_view name) {
  return fmt::format("VST3|{:08x}|{:08x}|{}|{}", unique_id, deprecated_id, file, name);
}

PluginInfo RawDesc::into_info() const {
  PluginInfo p;
  p.name = name;
  p.vendor = vendor;
  p.category = category;
  p.version = version;
  p.path = file;
  p.format = format == "VST3" ? "VST3" : "AU";
  p.is_instrument = is_instrument;
  p.num_inputs = static_cast<std::uint32_t>(std::max(0, num_inputs));
  p.num_outputs = static_cast<std::uint32_t>(std::max(0, num_outputs));
  p.uid = p.format == "VST3" ? vst3_uid(unique_id, deprecated_uid, file, name) : "AU|" + file;
  return p;
}

util::Result<std::vector<PluginInfo>> parse_descs(std::string_view json) {
  // A description that gives a key twice is no description.
  const util::Result<Json> read = read_json_strict(json);
  if (!read) return util::fail("bad scan result: " + read.error());
  try {
    const Json& doc = *read;
    if (!doc.is_array()) return util::fail(std::string("bad scan result: the scan result is not a list"));
    std::vector<PluginInfo> out;
    for (const Json& d : doc) {
      RawDesc raw;
      raw.name = d.at("name").get<std::string>();
      raw.format = d.at("format").get<std::string>();
      raw.category = d.at("category").get<std::string>();
      raw.vendor = d.at("vendor").get<std::string>();
      raw.version = d.at("version").get<std::string>();
      raw.file = d.at("file").get<std::string>();
      raw.unique_id = whole_of<std::uint32_t>(d, "unique_id");
      raw.deprecated_uid = whole_of<std::uint32_t>(d, "deprecated_uid");
      raw.is_instrument = d.at("is_instrument").get<bool>();
      raw.num_inputs = whole_of<std::int32_t>(d, "num_inputs");
      raw.num_outputs = whole_of<std::int32_t>(d, "num_outputs");
      out.push_back(raw.into_info());
    }
    return out;
  } catch (const std::exception& e) {
    return util::fail(std::string("bad scan result: ") + e.what());
  }
}

std::optional<std::string> arch_problem(const FileRef& file) {
  if (file.bundle.empty()) return std::nullopt;
  utsname host_machine{};
  if (::uname(&host_machine) != 0) return std::nullopt;
  const std::string here = host_machine.machine;
  // A Linux bundle holds one "<machine>-linux" folder per processor it was built for.
  std::vector<std::string> built;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(file.bundle) / "Contents", ec)) {
    const std::string name = e.path().filename().string();
    constexpr std::string_view suffix = "-linux";
    if (name.size() <= suffix.size() || !name.ends_with(suffix) || !e.is_directory(ec)) continue;
    built.push_back(name.substr(0, name.size() - suffix.size()));
  }
  if (built.empty() || std::find(built.begin(), built.end(), here) != built.end()) return std::nullopt;
  std::sort(built.begin(), built.end());
  std::string names;
  for (const std::string& b : built) names += (names.empty() ? "" : "/") + b;
  return "built for " + names + " only; this host is " + here;
}

std::string scan_in_this_process(std::string_view format, const char* id) {
  // Read as UTF-8 with any broken sequence replaced, so one odd byte in a vendor's text does
  // not make the whole result unreadable; no text at all reads as empty.
  return util::mended_utf8(take_text(ah_scan_file(format == "VST3" ? "VST3" : "AudioUnit", id)));
}

Outcome scan_here(const FileRef& file) {
  // A zero byte would cut the id short at a different file; such an id is passed as no id.
  const char* id = file.id.find('\0') == std::string::npos ? file.id.c_str() : "";
  const std::string text = run_on_main([&] { return scan_in_this_process(file.format, id); });
  Outcome out;
  auto plugins = parse_descs(text);
  if (!plugins) {
    out.kind = Outcome::Kind::Crashed;
    out.detail = plugins.error();
    return out;
  }
  out.plugins = std::move(*plugins);
  return out;
}

Outcome scan_out_of_process(const fs::path& helper, const FileRef& file, std::chrono::milliseconds limit) {
  Outcome out;
  if (auto problem = arch_problem(file)) {
    out.kind = Outcome::Kind::Unavailable;
    out.detail = std::move(*problem);
    return out;
  }
  // The result lies in this user's private folder: at a name in the shared temporary folder
  // another user could have put a list of their own first, and it would be read as the scan's.
  const util::Result<fs::path> own = platform::private_temp_dir();
  if (!own) {
    out.kind = Outcome::Kind::Unavailable;
    out.detail = "no folder for the scan's result: " + own.error();
    return out;
  }
  static std::atomic<unsigned> counter{0};
  const fs::path result =
      *own / fmt::format("tembrix-scan-{}-{}.json", static_cast<long>(getpid()), counter++);
  std::error_code ec;
  fs::remove(result, ec);
  const util::Result<sys::unix::RunReport> ran = sys::unix::spawn_with_timeout(
      helper.string(), {"--tembrix-scan-one", file.format, file.id, result.string()},
      std::chrono::duration_cast<std::chrono::nanoseconds>(limit));
  if (!ran) {
    out.kind = Outcome::Kind::Crashed;
    out.detail = ran.error();
    return out;
  }
  const sys::unix::RunReport& run = *ran;
  std::optional<std::string> text;
  if (std::ifstream in(result, std::ios::binary); in) {
    std::stringstream read;
    read << in.rdbuf();
    text = read.str();
  }
  fs::remove(result, ec);
  // The programs the plugin started, the sign of a licence or activation prompt.
  const std::string note =
      run.launched.empty() ? std::string() : "needs licence activation (it launched: " + run.launched + "); ";
  if (run.end == sys::unix::RunReport::End::TimedOut) {
    // A result left by a helper that was stopped is not trusted.
    out.kind = Outcome::Kind::Unavailable;
    out.detail = run.activation
                     ? note + "activation window closed and scan helper killed"
                     : note + fmt::format("no answer within {:.0f} s, scan helper killed",
                                          static_cast<float>(static_cast<double>(limit.count()) / 1000.0));
    return out;
  }
  if (!text) {
    // A result the helper wrote before it died still counts; none is the helper's fault.
    out.kind = Outcome::Kind::Crashed;
    if (run.end == sys::unix::RunReport::End::Signalled) {
      out.detail = fmt::format("scan helper killed by signal {}", run.signal);
    } else if (run.code) {
      out.detail = "scan helper " + sys::unix::exit_text(std::nullopt, *run.code);
    } else {
      out.detail = "scan helper died";
    }
    return out;
  }
  auto plugins = parse_descs(*text);
  if (!plugins) {
    out.kind = Outcome::Kind::Crashed;
    out.detail = plugins.error();
    return out;
  }
  if (plugins->empty() && !note.empty()) {
    out.kind = Outcome::Kind::Unavailable;
    out.detail = note + "no plugin could be opened";
    return out;
  }
  out.plugins = std::move(*plugins);
  return out;
}

util::Status run_scan_helper(char** argv) {
  if (ah_init(1) != 0) return util::fail(std::string("helper must start on the main thread"));
  // The native descriptions go out as they are; the parent builds the uids from them.
  const std::string text = scan_in_this_process(argv[2], argv[3]);
  const fs::path out(argv[4]);
  const fs::path part = fs::path(out).replace_extension(".part");
  if (auto written = platform::write_temporary(part, text); !written.ok()) return written;
  std::error_code ec;
  fs::rename(part, out, ec);
  if (ec) return util::fail(ec.message());
  return {};
}

void run_scan_helper_if_requested(int argc, char** argv) {
  HELPER_MODE_READY.store(true, std::memory_order_release);
  if (argc != 5 || std::string_view(argv[1]) != "--tembrix-scan-one") return;
  sys::unix::exit_now(run_scan_helper(argv).ok() ? 0 : 3);
}

}  // namespace host::scan
