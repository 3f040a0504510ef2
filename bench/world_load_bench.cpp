// Loading the gameplay scene with its whole generated world (city, castle, traffic, ten levels),
// as a level start does: reading and checking the scene files and their includes, building the
// objects, waking them, and the navigation mesh, baked cold or loaded from the cache (warm).
// The warm load is what a player waits for at every level start after the first; it is meant
// to stay under 150 ms.
//
//   WorldLoad/0   cold: the navigation mesh baked from the scene's sources
//   WorldLoad/1   warm: the navigation mesh read from the cache of an earlier bake

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/engine.h"

using namespace engine;

namespace {

void WorldLoad(benchmark::State& state) {
    const bool warm = state.range(0) != 0;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "gatebreak_world_bench_navmesh";
    std::filesystem::remove_all(folder);
    NavMesh::setCacheFolder(folder);
    NavMesh::setCacheEnabled(warm);
    EngineConfig config;
    config.dataRoot = GB_SOURCE_DIR;
    config.trace.log = [](std::string_view) {};
    config.trace.error = [](std::string_view) {};
    Engine engine(config);
    Prefs::deleteAll();
    Prefs::setInt("levelno", 3);
    std::string error;
    if (warm && !engine.loadSceneNow(1, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (!engine.loadSceneNow(1, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(NavMesh::lastBake().polygons);
    }
    state.counters["objects"] = static_cast<double>(engine.scene().objectCount());
    state.counters["fromCache"] = NavMesh::lastBake().fromCache;
    state.counters["tiles"] = NavMesh::lastBake().tiles;
    state.counters["polygons"] = NavMesh::lastBake().polygons;
    NavMesh::setCacheFolder({});
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(WorldLoad)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
