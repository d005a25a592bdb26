// Loading the sample Data's first level through the persistent manager against reading the same
// files' bytes, in the same run:
//   PersistentManager  a fresh manager (the player's: two cached blocks per file) reads
//                      "sharedassets0.assets" and then "mainData" (the global managers and level
//                      0's scene) the way the loading thread reads a level: each object produced,
//                      read and handed its threaded wake-up, waiting for integration;
//   Baseline           open(), pread() of each whole file, close().
// Script components are left out of the read: their fields can be read only with the managed
// runtime running and their script bound, which the player does at start-up and this program does
// not (without it each read would report a layout mismatch).
// Making and deleting the manager (which deletes the objects still waiting) is not timed. The ratio
// to the baseline is printed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Classes/RegistrationTables.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "support/BenchmarkRatios.h"

namespace
{
const std::string kDataFolder = ZENTRO_BENCH_DATA_DIR;
// In the order the first level's load reads them: the shared assets, then the level's file.
const char* const kLevelFiles[] = {"sharedassets0.assets", "mainData"};
// The player's cached blocks per open file.
constexpr int32_t kCacheBlockCount = 2;

// The path IDs each file's load reads, in table order.
std::vector<int32_t>& PathIDsOf(size_t file)
{
    static std::vector<int32_t> pathIDs[std::size(kLevelFiles)];
    return pathIDs[file];
}

bool CollectPathIDs()
{
    for (size_t file = 0; file < std::size(kLevelFiles); ++file)
    {
        SerializedFile serialized;
        if (!serialized.InitializeFromFile(PathJoin(kDataFolder, kLevelFiles[file]), nullptr,
                                           PersistentManager::kStreamBlockSize, kCacheBlockCount, 0, 0))
            return false;
        std::vector<int32_t> all;
        serialized.GetAllObjectIDs(all);
        for (int32_t pathID : all)
            if (serialized.GetClassIDOfObject(pathID) != MonoBehaviour::kClassID)
                PathIDsOf(file).push_back(pathID);
    }
    return true;
}

void PersistentManagerLoad(benchmark::State& state)
{
    std::vector<int32_t> instanceIDs;
    int64_t objects = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<PathNamePersistentManager>(0, kCacheBlockCount);
        state.ResumeTiming();
        for (size_t file = 0; file < std::size(kLevelFiles); ++file)
        {
            const std::vector<int32_t>& pathIDs = PathIDsOf(file);
            instanceIDs.assign(pathIDs.size(), 0);
            if (manager->LoadFileCompletelyThreaded(kLevelFiles[file], pathIDs.data(), instanceIDs.data(),
                                                    static_cast<int32_t>(pathIDs.size()), false, nullptr) != 0)
            {
                state.SkipWithError((std::string("could not load ") + kLevelFiles[file]).c_str());
                break;
            }
            objects += static_cast<int64_t>(pathIDs.size());
        }
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(objects);
}

void Baseline(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        for (const char* file : kLevelFiles)
        {
            const int descriptor = open(PathJoin(kDataFolder, file).c_str(), O_RDONLY);
            if (descriptor < 0)
            {
                state.SkipWithError((std::string("could not open ") + file).c_str());
                break;
            }
            const off_t length = lseek(descriptor, 0, SEEK_END);
            bytes.resize(static_cast<size_t>(length));
            const ssize_t got = pread(descriptor, bytes.data(), bytes.size(), 0);
            close(descriptor);
            if (got != length)
            {
                state.SkipWithError("short read");
                break;
            }
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetItemsProcessed(state.iterations());
}

int64_t FileSize(const char* file)
{
    const int descriptor = open(PathJoin(kDataFolder, file).c_str(), O_RDONLY);
    if (descriptor < 0)
        return -1;
    const off_t length = lseek(descriptor, 0, SEEK_END);
    close(descriptor);
    return length;
}
}

int main(int argc, char** argv)
{
    int64_t totalBytes = 0;
    for (const char* file : kLevelFiles)
    {
        const int64_t size = FileSize(file);
        if (size < 0)
        {
            std::fprintf(stderr, "the sample Data has no %s in %s (build the zentro_data target)\n", file,
                         kDataFolder.c_str());
            return 1;
        }
        totalBytes += size;
    }

    // As the player starts the engine before its first load, without graphics or scripts.
    MemoryManager::SetupThreadTempAllocator(kMainThreadTempAllocatorSize);
    RegisterAllPlayerClasses();
    Object::InitializeAllClasses();
    InitializeManagerClassIDs();
    MessageHandler& handler = MessageHandler::Instance();
    handler.AssignMessageIDs();
    handler.BuildDispatchTables();
    ResetPlayerLevelState();
    // The player's level files are found relative to the data folder.
    SetCurrentDirectory(kDataFolder);
    if (!CollectPathIDs())
    {
        std::fprintf(stderr, "the sample Data's level files in %s do not open\n", kDataFolder.c_str());
        return 1;
    }

    benchmark::RegisterBenchmark("PersistentManager", &PersistentManagerLoad)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("Baseline", &Baseline)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    const std::string heading =
        FormatString("Time relative to read() of the same files (sharedassets0.assets and mainData, %lld bytes):",
                     static_cast<long long>(totalBytes));
    const int exitCode = RunBenchmarksWithRatios(argc, argv, heading, {{"PersistentManager", "Baseline", ""}},
                                                 BenchmarkClock::kRealTime);

    SetPersistentObjectHooks(nullptr);
    Object::CleanupAllClasses();
    ResetPlayerLevelState();
    MemoryManager::ReleaseThreadTempAllocator();
    return exitCode;
}
