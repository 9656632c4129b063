/*
 * Fills a cloud store with made-up account data when the word is "cloud" or begins with "cloud-";
 * other words leave the store alone. A base state is built first: five projects, the sample links,
 * the quota, an open panel and an opened project. The variant words then override parts of it, so
 * the base has to be in place before their branches run. Each project row gets a thumbnail
 * generated by arithmetic from a small seed, so the same seed draws the same picture in every run.
 * Times are offsets back from the current clock, which keeps the displayed ages steady.
 */
#include "program/capture/cloud_fixture.h"

#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "app/features/cloud/cloud_rows.h"
#include "app/features/cloud/cloud_state.h"
#include "engine/cloud/cloud_call.h"
#include "engine/library/dates.h"
#include "program/capture/fixture_data.h"
#include "ui/projects_model/thumbnail.h"

namespace app::capture {
namespace {

// Also used by the row builder in cloud_ui, which reaches it as capture::k_mib.
constexpr std::uint64_t k_mib = 1048576;

}  // namespace
}  // namespace app::capture

namespace app::cloud_ui {
namespace {

using nlohmann::json;

// Clip objects for the thumbnails: (start, length, peak seed) each.
json fixture_clips(const std::vector<std::tuple<float, float, std::uint64_t>>& clips) {
  json out = json::array();
  for (const auto& [start, length, seed] : clips) {
    json peaks = json::array();
    // Peaks stay within 60 to 249. With seed 1, c is 53 and the values run 113, 150, 187, 224,
    // then wrap to 71. Since 37 and 190 share no factor, the 40 values of a clip are all
    // different.
    const std::uint64_t c = seed * 53;
    for (std::uint64_t k = 0; k < 40; ++k) peaks.push_back((c + 37 * k) % 190 + 60);
    out.push_back({{"s", start}, {"l", length}, {"p", std::move(peaks)}});
  }
  return out;
}

// {"color", "clips"} of a thumbnail lane.
json fixture_lane(const char* colour, const std::vector<std::tuple<float, float, std::uint64_t>>& clips) {
  return {{"color", colour}, {"clips", fixture_clips(clips)}};
}

// The four-lane thumbnail JSON of a sample project, varied by `s`.
json cloud_fixture_thumbnail(std::uint64_t s) {
  // Cycles through 0, 4, 8 and 12, so rows whose seeds differ by a multiple of 4 share the offsets
  // built from f alone; terms that use s directly still differ.
  const std::uint64_t f = 4 * (s % 4);
  const auto F = [](std::uint64_t x) { return static_cast<float>(x); };
  const float ff = F(f);
  json lanes = json::array();
  // For s = 1, f is 4 and the clips span 4 to 16, 20 to 48 and 52 to 62 of the 64-long timeline.
  lanes.push_back(
      fixture_lane("#e3a545", {{ff, 16 - ff, s}, {F((4 * s) | 16), 28, s + 1}, {52, 12 - ff / 2, s + 2}}));
  lanes.push_back(fixture_lane("#5b8def", {{8 - ff / 2, ff + 20, s + 3}, {ff + 36, 28 - ff, s + 4}}));
  // 2 * f is 0, 8, 16 or 24 and shares no bits with 34, so the OR acts as an addition. With f = 4
  // the first clip ends at 38 and the second runs from 42 to 64; the gap of 4 and the end at 64
  // hold for every f.
  lanes.push_back(fixture_lane(s % 2 == 0 ? "#58b98a" : "#4fb3c8",
                               {{0, 2 * ff + 30, s + 5}, {F((2 * f) | 34), 30 - 2 * ff, s | 8}}));
  lanes.push_back(fixture_lane("#c66fd1", {{16 - ff, 16, s + 6}, {ff / 2 + 40, F((4 * s) | 16), s + 7}}));
  return json{{"length", 64}, {"lanes", std::move(lanes)}};
}

// A sample project row with its four-lane thumbnail varied by `s`.
ProjectRow fixture_project_row(std::int64_t now, std::string id, std::string name, std::int64_t age,
                               std::uint64_t mib, std::uint64_t versions, std::uint64_t s) {
  ProjectRow row;
  row.id = std::move(id);
  row.name = std::move(name);
  // Age is in seconds: 7200 shows a project updated two hours ago.
  row.updated = now - age;
  row.bytes = mib * capture::k_mib;
  row.snapshots = versions;
  row.thumb = projects_ui::read_thumbnail(cloud_fixture_thumbnail(s));
  return row;
}

}  // namespace
}  // namespace app::cloud_ui

namespace app::capture {

// A "cloud-" word with an unknown ending is accepted too and shows the base state unchanged.
bool is_cloud_fixture_word(std::string_view select) {
  return select == "cloud" || (select.size() >= 6 && select.starts_with("cloud-"));
}

void fill_cloud_fixture(cloud_ui::CloudStore& store, std::string_view select) {
  if (!is_cloud_fixture_word(select)) return;
  cloud_ui::with_state(store, [&](cloud_ui::CloudState& s) {
    // Read once, so all ages in the state count from the same moment.
    const auto now = static_cast<std::int64_t>(library::now_secs());
    cloud_ui::Listing l;
    l.projects = {
        cloud_ui::fixture_project_row(now, "fixture-night-drive", "Night Drive", 7200, 486, 14, 1),
        cloud_ui::fixture_project_row(now, "fixture-low-tide", "Low Tide (album version)", 93600, 1840, 31,
                                      2),
        cloud_ui::fixture_project_row(now, "fixture-porch-song", "Porch Song", 259200, 212, 6, 3),
        cloud_ui::fixture_project_row(now, "fixture-remix", "Halcyon remix for Dana with a rather long name",
                                      777600, 3120, 9, 4),
        cloud_ui::fixture_project_row(now, "fixture-demo", "Voice memo ideas", 3456000, 38, 2, 5)};
    // The sample links point at the cloud service the run is set to.
    for (FixtureLink& f : fixture_links(::cloud::cloud_url())) {
      // The loop variable is a non-const reference so that the strings and the preview can be
      // moved out of each link.
      cloud_ui::LinkRow row;
      row.id = std::move(f.id);
      row.url = std::move(f.url);
      row.title = std::move(f.title);
      row.seconds = f.seconds;
      row.opens = f.opens;
      row.download = f.download;
      row.peaks = std::move(f.preview);
      l.links.push_back(std::move(row));
    }
    // 100 GiB in bytes. The used figure below is 12400 MiB, set on its own and not summed from the
    // rows, which come to 5696 MiB.
    l.cap_bytes = 107374182400ull;
    l.used_bytes = 13002342400ull;
    // Must happen before the branches below: "cloud-many" appends its rows 5 to 199 to these five
    // through s.listing, making 200. The local l is moved from here on.
    s.listing = std::move(l);
    s.panel_open = true;
    s.fixture = true;
    s.fixture_account = "you@example.com";
    s.fixture_project = std::pair<std::string, std::string>{"/fixture", "Night Drive"};
    // The id and the time match the first project row, so the opened project and its row agree.
    s.opened_project = cloud_ui::OpenedProject{now - 7200, "/fixture", "fixture-night-drive", true};
    if (select == "cloud-empty") {
      // Keeps the same quota with nothing used, and the opened project has neither a time nor a
      // cloud id.
      s.listing = cloud_ui::Listing{{}, {}, 107374182400ull, 0};
      s.opened_project = cloud_ui::OpenedProject{std::nullopt, "/fixture", "", false};
    } else if (select == "cloud-share") {
      s.share_request =
          cloud_ui::ShareRequest{"Night Drive mix 4", "Sterling", "/fixture/bounces/Night Drive mix 4.wav",
                                 std::nullopt,        true,       false};
    } else if (select == "cloud-versions") {
      struct V {
        const char* id;
        const char* note;
        std::int64_t age;
        std::uint64_t mib;
      };
      const V versions[] = {
          {"v1", "Vocals comped, bridge rewritten", 7200, 486}, {"v2", nullptr, 18000, 471},
          {"v3", "Before the new drums", 97200, 455},           {"v4", nullptr, 172800, 440},
          {"v5", "First full arrangement", 518400, 398},        {"v6", nullptr, 1036800, 215}};
      cloud_ui::Versions vs{"fixture-night-drive", {}};
      // A null note becomes an empty optional, because a std::string must not be built from a null
      // pointer.
      for (const V& v : versions)
        vs.rows.push_back({v.id, v.note ? std::optional<std::string>(v.note) : std::nullopt, now - v.age,
                           v.mib * k_mib, 212});
      s.selected_project = "fixture-night-drive";
      s.versions = std::move(vs);
    } else if (select == "cloud-restored") {
      s.result = cloud_ui::result::Restore{
          "/home/you/Music/Tembrix/Projects/Night Drive (restored 2026-12-12 14.05)", "Night Drive"};
    } else if (select == "cloud-confirm") {
      s.selected_project = "fixture-night-drive";
      s.versions = cloud_ui::Versions{"fixture-night-drive", {}};
      // 14 repeats the version count given to the Night Drive row above.
      s.confirm = cloud_ui::confirm::DeleteProject{"fixture-night-drive", "Night Drive", 14};
    } else if (select == "cloud-backup") {
      auto progress = std::make_shared<cloud_ui::Progress>();
      // 173 of 486 MiB, about 36 percent; the total equals the Night Drive row's size.
      progress->done = 181403648;
      progress->total = 509607936;
      progress->stage = 1;
      s.running = cloud_ui::RunningJob{"Night Drive", progress, cloud_ui::JobKind::Backup};
    } else if (select == "cloud-many") {
      // A long cloud for the frame benchmark: 200 projects, the first one's 50 versions open.
      for (std::uint64_t i = 5; i < 200; ++i)
        s.listing->projects.push_back(cloud_ui::fixture_project_row(
            now, "fixture-many-" + std::to_string(i), "Sketch " + std::to_string(i),
            static_cast<std::int64_t>(i) * 5400, 40 + i, i % 40, i));
      // Every third version has a note: v0 is one hour old with "Mix notes 0" and 400 MiB, v1 is
      // two hours old with none and 401 MiB.
      cloud_ui::Versions vs{"fixture-night-drive", {}};
      for (std::int64_t v = 0; v < 50; ++v)
        vs.rows.push_back(
            {"v" + std::to_string(v),
             v % 3 == 0 ? std::optional<std::string>("Mix notes " + std::to_string(v)) : std::nullopt,
             now - 3600 * (v + 1), static_cast<std::uint64_t>(400 + v) * k_mib, 212});
      s.selected_project = "fixture-night-drive";
      s.versions = std::move(vs);
    } else if (select == "cloud-signin") {
      // Takes back the account and the listing set above; the panel stays open.
      s.fixture_account.reset();
      s.listing.reset();
      s.fixture_signed_out = true;
    }
  });
}

}  // namespace app::capture
