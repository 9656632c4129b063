// Cost of a crash-safe project save: serialising, writing, flushing to the disk and renaming.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/library/atomic_write.h"
#include "engine/library/project_io.h"
#include "tests/engine/library/fake_host.h"

namespace {

// Times the file write alone, with no project behind it. The first iteration creates f.json and
// later ones replace it, so nearly all samples are of an overwrite, at 1 KiB and at 1 MiB.
void BM_WriteAtomic(benchmark::State& state) {
  platform_test::TempDir dir;
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    auto written = library::write_atomic(dir.path() / "f.json", bytes);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteAtomic)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_SaveProject(benchmark::State& state) {
  library_test::Scratch scratch;
  library_test::FakeHost host;
  // The project is put straight into the host's state before timing starts; the argument is its
  // number of tracks. Each iteration then saves that unchanged project to the same folder.
  host.state().project = library_test::project_with_tracks("Bench", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto saved = library::save_project(host, scratch.root() / "Bench", false, false, std::nullopt);
    benchmark::DoNotOptimize(saved);
  }
}
BENCHMARK(BM_SaveProject)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
