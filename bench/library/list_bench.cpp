// projects_list over a library of 1,000 projects of 20 tracks each. Warm: the files are in
// the system's cache, as on the second opening of the projects screen. Cold: every file of the
// library is dropped from the cache first (posix_fadvise), as after a reboot. Goals: p99 below
// 100 ms warm and below 1 s cold.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/support/percentiles.h"
#include "engine/library/dispatch.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"
#include "tests/engine/library/fake_host.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_projects = 1000;
constexpr std::size_t k_tracks = 20;

void make_library(const fs::path& root) {
  for (int i = 0; i < k_projects; ++i) {
    const fs::path folder = root / ("Song " + std::to_string(i));
    fs::create_directories(folder / "audio");
    model::Project p = library_test::project_with_tracks("Song " + std::to_string(i), k_tracks);
    p.path = folder.string();
    platform_test::write_file(folder / "project.json", model::write_project(p));
  }
}

// As after a restart: the system's cache loses the files, and every project file gets a new
// change time (same contents and times), so the list's own cache of parsed files misses too.
void drop_from_cache(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    if (entry.path().filename() == "project.json" && ::stat(entry.path().c_str(), &st) == 0) {
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    }
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

void run_list(benchmark::State& state, bool cold) {
  library_test::Scratch scratch;
  library_test::FakeHost host;
  library::use_default_settings(host);
  make_library(scratch.library_dir());
  ::sync();
  std::vector<double> ms;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      drop_from_cache(scratch.library_dir());
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    auto answer = library::dispatch(host, "projects_list", nlohmann::json::object());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!answer || !*answer || (**answer)["count"] != k_projects) state.SkipWithError("projects_list failed");
    benchmark::DoNotOptimize(answer);
  }
  bench::report_percentiles(state, ms, "median_ms", "p99_ms");
}

void BM_ProjectsListWarm(benchmark::State& state) { run_list(state, false); }
void BM_ProjectsListCold(benchmark::State& state) { run_list(state, true); }

BENCHMARK(BM_ProjectsListWarm)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ProjectsListCold)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
