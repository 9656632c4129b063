// Building and listening: the builder's reply turned into the text the model reads, and after
// a passing write_plugin build the module and the plugin's description in the folder. The
// module is written only once the sandbox has compiled and started it, and its digest is
// recorded so that the application loads only what was checked here.

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/base64/base64.h"
#include "engine/net/fetch.h"
#include "studio/content.h"
#include "studio/host.h"
#include "studio/session.h"
#include "studio/tools.h"
#ifdef TEMBRIX_STUDIO_SANDBOX
#include "sandbox/module.h"
#endif

namespace studio {

using nlohmann::json;

namespace {

// The sandbox's own checks: no imports, the exports, the description, the buffers, a start.
util::Status sandbox_check(const std::vector<std::uint8_t>& bytes) {
#ifdef TEMBRIX_STUDIO_SANDBOX
  if (util::Status ready = sandbox::engine(); !ready) return ready;
  auto module = sandbox::Module::compile(bytes);
  if (!module) return util::fail(module.error());
  auto instance = (*module)->instantiate(512, 48000.0f);
  if (!instance) return util::fail(instance.error());
  // One block of silence: a module that traps or runs past its time limit at once is refused
  // here rather than muted on the person's track.
  std::vector<float> left(512), right(512);
  (*instance)->process(left, right);
  if ((*instance)->failed()) return util::fail("it stopped with a fault or ran too long on its first block");
  return {};
#else
  (void)bytes;
  return util::fail("this build has no plugin sandbox");
#endif
}

std::uint64_t kilobytes(const json& bytes) {
  if (bytes.is_number_unsigned()) return bytes.get<std::uint64_t>() / 1000;
  if (bytes.is_number_integer() && bytes.get<std::int64_t>() >= 0) return bytes.get<std::uint64_t>() / 1000;
  return 0;
}

json member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? json() : *it;
}

// Stores a module that passed the sandbox; the text of what went wrong, empty when all went.
std::string store_module(Session& s, Host& host, const json& wasm) {
  if (!wasm.is_string()) return {};
  std::optional<std::vector<std::uint8_t>> bytes = base64::decode(wasm.get_ref<const std::string&>());
  if (!bytes) return {};
  if (util::Status checked = sandbox_check(*bytes); !checked) {
    const std::string text =
        "The built module did not pass the sandbox's checks, so it was not loaded: " + checked.error();
    host.status(text);
    return text + "\n";
  }
  const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (util::Status written = write_file(s.dir / "plugin.wasm", data); !written) {
    host.status(written.error());
    return written.error() + "\n";
  }
  s.wasm_sha256 = net::sha256_hex(data);
  (void)record_wasm_digest(s.dir, *s.wasm_sha256);
  return {};
}

}  // namespace

json build_and_listen(Session& s, Host& host, const json& settings, bool after_write) {
  util::Result<json> built = host.build(s.source, settings);
  if (!built) return text_content("The builder could not be reached: " + built.error());
  ++s.builds;
  const json& reply = *built;
  const json report = member(reply, "report");
  if (member(reply, "ok") != json(true)) {
    const json stage = member(reply, "stage");
    const json errors = member(reply, "errors");
    std::string text = fmt::format("{} failed:\n{}", stage.is_string() ? stage.get<std::string>() : "build",
                                   errors.is_string() ? errors.get<std::string>() : "(no message)");
    if (!report.is_null()) text += "\nreport: " + clipped_json(report, 12000);
    return text_content(std::move(text));
  }
  std::string problems;
  if (after_write) {
    problems = store_module(s, host, member(reply, "wasm"));
    std::vector<std::string> names;
    if (const json knobs = member(report, "knobs"); knobs.is_array())
      for (const json& k : knobs)
        if (const json name = member(k, "name"); name.is_string()) names.push_back(name.get<std::string>());
    s.params = names;
    const json plugin = member(report, "plugin");
    const json manifest = {{"author", ""},
                           {"kind", member(plugin, "kind")},
                           {"name", member(plugin, "name")},
                           {"params", names},
                           {"version", "0.1.0"}};
    if (util::Status written =
            write_file(s.dir / "plugin.json", manifest.dump(2, ' ', false, json::error_handler_t::replace));
        !written) {
      host.status(written.error());
      problems += written.error() + "\n";
    }
  }
  std::string text = problems + fmt::format("Built ({} kB). Listening report:\n{}",
                                            kilobytes(member(reply, "bytes")), clipped_json(report, 16000));
  if (const json warnings = member(reply, "warnings");
      warnings.is_string() && !warnings.get_ref<const std::string&>().empty())
    text += "\nCompiler warnings:\n" + std::string(utf8_prefix(warnings.get_ref<const std::string&>(), 3000));
  return text_content(std::move(text));
}

}  // namespace studio
