#include "ui/projects_model/crate_fetch.h"

#include <mutex>

#include "engine/util/background.h"

namespace app::salvage_get {
namespace {

constexpr std::uint64_t k_report_step = 1u << 20;  // bytes between progress reports

struct Shared {
  std::mutex lock;
  FetchStatus status = Idle{};
  CrateDownload download;
};

Shared& shared() {
  static Shared s;
  return s;
}

util::Result<std::uint64_t> no_crate_service(const std::string&, const ProgressFn&) {
  return util::fail("this build has no download service for the Salvage crate");
}

}  // namespace

void set_status(FetchStatus s) {
  Shared& sh = shared();
  FetchStatus old;
  {
    const std::lock_guard guard(sh.lock);
    old = std::exchange(sh.status, std::move(s));
  }
}

FetchStatus status() {
  Shared& sh = shared();
  const std::lock_guard guard(sh.lock);
  return sh.status;
}

CrateStatus crate_status() { return status(); }

std::optional<std::string> status_text(const CrateStatus& s) {
  struct Text {
    std::optional<std::string> operator()(const Idle&) const { return std::nullopt; }
    std::optional<std::string> operator()(const Starting&) const { return "Asking for the crate…"; }
    std::optional<std::string> operator()(const Downloading& d) const {
      const std::string got = std::to_string(d.done >> 20);
      if (d.total == 0) return "Downloading the crate… " + got + " MB";
      return "Downloading the crate… " + std::to_string(d.done * 100 / d.total) + "%  (" + got + " of " +
             std::to_string(d.total >> 20) + " MB)";
    }
    std::optional<std::string> operator()(const Installing&) const { return "Unpacking the records…"; }
    std::optional<std::string> operator()(const Done& d) const {
      return std::to_string(d.count) + " records in the crate. Dig in.";
    }
    std::optional<std::string> operator()(const Failed& f) const { return f.message; }
  };
  return std::visit(Text{}, s);
}

void set_crate_download(CrateDownload download) {
  Shared& sh = shared();
  const std::lock_guard guard(sh.lock);
  sh.download = std::move(download);
}

void ProgressReport::operator()(std::uint64_t done, std::uint64_t total) {
  if (done < last_ + k_report_step && done != total) return;
  last_ = done;
  if (done < total || total == 0)
    set_status(Downloading{done, total});
  else
    set_status(Installing{});
  if (repaint_) repaint_();
}

void fetch_crate(const std::string& address, const std::function<void()>& repaint) {
  CrateDownload download;
  {
    Shared& sh = shared();
    const std::lock_guard guard(sh.lock);
    download = sh.download ? sh.download : CrateDownload(&no_crate_service);
  }
  ProgressReport report_progress(repaint);
  const util::Result<std::uint64_t> r =
      download(address, [&report_progress](std::uint64_t d, std::uint64_t t) { report_progress(d, t); });
  if (r)
    set_status(Done{*r});
  else
    set_status(Failed{"Couldn't get the crate: " + r.error()});
  if (repaint) repaint();
}

bool request_crate(std::string address, std::function<void()> repaint) {
  {
    Shared& sh = shared();
    const std::lock_guard guard(sh.lock);
    if (std::holds_alternative<Starting>(sh.status) || std::holds_alternative<Downloading>(sh.status) ||
        std::holds_alternative<Installing>(sh.status))
      return false;
    sh.status = Starting{};
  }
  const bool started = util::background::start(
      "salvage-crate",
      [address = std::move(address), repaint = std::move(repaint)] { fetch_crate(address, repaint); });
  if (!started) set_status(Failed{"Couldn't get the crate: the fetch could not be started"});
  return started;
}

}  // namespace app::salvage_get
