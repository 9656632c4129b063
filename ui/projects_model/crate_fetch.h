#pragma once
// Getting the Salvage crate: the fetch's record (its status, which the Salvage panels read each
// frame, and the download routine), a fetch on its own thread ("salvage-crate") that reports
// progress at most once per MiB, and a repaint request whenever the status changes. The
// application's views hold the record; the fetch thread holds it too while it runs. The download
// and installation are a routine handed in by whoever provides the crate; this build has no crate
// service, so until one is given a fetch ends at once in Failed with that said. Any thread; the
// record is read and written under its own lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "engine/util/result.h"

namespace app::salvage_get {

struct Idle {};
struct Starting {};
struct Downloading {
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0 while the size is not known
  bool operator==(const Downloading&) const = default;
};
struct Installing {};
struct Done {
  std::uint64_t count = 0;  // what the routine installed
  bool operator==(const Done&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
using FetchStatus = std::variant<Idle, Starting, Downloading, Installing, Done, Failed>;

// The Salvage panels read the status as CrateStatus: Starting is the fetch asking for the crate,
// Installing is the archive being unpacked.
using CrateStatus = FetchStatus;
// The status's line of text for the panels; none while Idle. Sizes in whole MiB.
std::optional<std::string> status_text(const CrateStatus& status);

// Bytes done and the total so far (0 unknown); called on the fetch thread.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;
// Downloads the crate from `address` and installs it; the count installed or the error text.
using CrateDownload =
    std::function<util::Result<std::uint64_t>(const std::string& address, const ProgressFn&)>;

// One crate's fetch: its status and the routine a fetch runs, under one lock.
class CrateFetch {
 public:
  void set_status(FetchStatus status);
  // A copy of the status, taken under the lock.
  FetchStatus status() const;
  // Sets the routine (an empty one restores the default, which says the crate cannot be fetched
  // in this build).
  void set_download(CrateDownload download);
  // The routine a fetch runs now.
  CrateDownload download() const;
  // Sets the window's repaint request (safe from any thread), used by a fetch started without
  // one of its own: the panels start fetches from a frame and hold no handle on the window.
  void set_repaint(std::function<void()> repaint);
  std::function<void()> repaint() const;
  // Starting unless a fetch runs (Starting, Downloading, Installing); true when it was set.
  bool begin();

 private:
  mutable std::mutex lock_;
  FetchStatus status_ = Idle{};
  CrateDownload download_;
  std::function<void()> repaint_;
};

// The progress callback of one fetch: reports when a MiB more has arrived since the last report,
// or the download is complete; then asks for a repaint.
class ProgressReport {
 public:
  ProgressReport(CrateFetch& fetch, std::function<void()> repaint)
      : fetch_(fetch), repaint_(std::move(repaint)) {}
  void operator()(std::uint64_t done, std::uint64_t total);

 private:
  CrateFetch& fetch_;
  std::uint64_t last_ = 0;
  std::function<void()> repaint_;
};

// The body of the fetch thread: the routine, then Done or Failed ("Couldn't get the crate:
// <error>"), then a repaint.
void fetch_crate(CrateFetch& fetch, const std::string& address, const std::function<void()>& repaint);

// Starts a fetch of `fetch` unless one runs (Starting, Downloading, Installing); false then.
// From Idle, Done or Failed the status becomes Starting and the thread starts, holding `fetch`.
// Without `repaint` the fetch asks for frames through the record's own repaint request.
bool request_crate(const std::shared_ptr<CrateFetch>& fetch, std::string address,
                   std::function<void()> repaint);

}  // namespace app::salvage_get
