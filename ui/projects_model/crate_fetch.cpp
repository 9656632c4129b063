/*
 * Runs one crate download at a time on a background thread and publishes its state for the
 * interface to read. request_crate claims the record through begin, then the thread runs
 * fetch_crate, which calls the download routine and passes its progress through ProgressReport.
 * The status, the routine and the repaint request are shared between threads, so they are copied
 * in and out under the record's lock.
 */
#include "ui/projects_model/crate_fetch.h"

#include <mutex>

#include "engine/util/background.h"

namespace app::salvage_get {
namespace {

constexpr std::uint64_t k_report_step = 1u << 20;  // bytes between progress reports

util::Result<std::uint64_t> no_crate_service(const std::string&, const ProgressFn&) {
  return util::fail("this build has no download service for the Salvage crate");
}

}  // namespace

void CrateFetch::set_status(FetchStatus s) {
  const std::lock_guard guard(lock_);
  status_ = std::move(s);
}

FetchStatus CrateFetch::status() const {
  const std::lock_guard guard(lock_);
  return status_;
}

void CrateFetch::set_download(CrateDownload download) {
  const std::lock_guard guard(lock_);
  download_ = std::move(download);
}

CrateDownload CrateFetch::download() const {
  const std::lock_guard guard(lock_);
  // An empty routine is replaced here, at reading, so the caller gets something it can call.
  return download_ ? download_ : CrateDownload(&no_crate_service);
}

void CrateFetch::set_repaint(std::function<void()> repaint) {
  const std::lock_guard guard(lock_);
  repaint_ = std::move(repaint);
}

std::function<void()> CrateFetch::repaint() const {
  const std::lock_guard guard(lock_);
  return repaint_;
}

// The check and the change happen under one lock, so two callers at once cannot both start a
// fetch.
bool CrateFetch::begin() {
  const std::lock_guard guard(lock_);
  if (std::holds_alternative<Starting>(status_) || std::holds_alternative<Downloading>(status_) ||
      std::holds_alternative<Installing>(status_))
    return false;
  status_ = Starting{};
  return true;
}

std::optional<std::string> status_text(const CrateStatus& s) {
  struct Text {
    std::optional<std::string> operator()(const Idle&) const { return std::nullopt; }
    std::optional<std::string> operator()(const Starting&) const { return "Asking for the crate…"; }
    std::optional<std::string> operator()(const Downloading& d) const {
      const std::string got = std::to_string(d.done >> 20);
      // An unknown total must be handled before the division below.
      if (d.total == 0) return "Downloading the crate… " + got + " MB";
      // With 5242880 of 20971520 bytes this gives "25%  (5 of 20 MB)"; the shift by 20 divides by
      // 1048576.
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

void ProgressReport::operator()(std::uint64_t done, std::uint64_t total) {
  // After a report at 1048576 bytes, a call with 1500000 is dropped and the next passes from
  // 2097152 on. The final call passes whatever its distance, or the switch to Installing could be
  // lost.
  if (done < last_ + k_report_step && done != total) return;
  last_ = done;
  // With an unknown total, the end cannot be told from the byte count, so the status stays
  // Downloading.
  if (done < total || total == 0)
    fetch_.set_status(Downloading{done, total});
  else
    fetch_.set_status(Installing{});
  if (repaint_) repaint_();
}

void fetch_crate(CrateFetch& fetch, const std::string& address, const std::function<void()>& repaint) {
  // Works on a copy, so the lock is not held during the download and a routine set meanwhile
  // applies to the next fetch.
  const CrateDownload download = fetch.download();
  ProgressReport report_progress(fetch, repaint);
  // The callback refers to a local object, so the routine must not call it after returning.
  const util::Result<std::uint64_t> r =
      download(address, [&report_progress](std::uint64_t d, std::uint64_t t) { report_progress(d, t); });
  if (r)
    fetch.set_status(Done{*r});
  else
    fetch.set_status(Failed{"Couldn't get the crate: " + r.error()});
  if (repaint) repaint();
}

bool request_crate(const std::shared_ptr<CrateFetch>& fetch, std::string address,
                   std::function<void()> repaint) {
  if (!fetch->begin()) return false;
  if (!repaint) repaint = fetch->repaint();
  // The thread's copy of the shared pointer keeps the record alive even if its other owners let
  // go.
  const bool started = util::background::start(
      "salvage-crate", [fetch, address = std::move(address), repaint = std::move(repaint)] {
        fetch_crate(*fetch, address, repaint);
      });
  // begin has already set Starting; without this change to Failed, each later request would be
  // refused as already running.
  if (!started) fetch->set_status(Failed{"Couldn't get the crate: the fetch could not be started"});
  return started;
}

}  // namespace app::salvage_get
