// Allocate-and-free cost of the labelled manager (kMemDefault), of the thread's temporary stack
// allocator (kMemTempAlloc), of operator new/delete and of plain malloc/free, for the same sizes, with each one's ratio to
// malloc/free printed at the end. Every iteration allocates a batch and frees it newest first,
// the order temporary memory is used in. The same runs from 4 threads at once (mixed sizes)
// compare the manager and operator new/delete with malloc/free from 4 threads.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kBatch = 32;
constexpr size_t kMixedSizes[] = {16, 64, 256, 4096, 24, 100, 1000, 48};
constexpr int kMixed = 0;
const int kSizeArguments[] = {16, 64, 256, 4096, kMixed};

size_t SizeFor(int argument, int index)
{
    return argument == kMixed ? kMixedSizes[index % std::size(kMixedSizes)] : static_cast<size_t>(argument);
}

template <class Allocate, class Free>
void RunBatches(benchmark::State& state, Allocate allocate, Free release)
{
    const int argument = static_cast<int>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blocks[i] = allocate(SizeFor(argument, i));
            static_cast<char*>(blocks[i])[0] = 1;
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = kBatch - 1; i >= 0; --i)
            release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Manager(benchmark::State& state)
{
    RunBatches(
        state, [](size_t size) { return memory_allocate(size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__); },
        [](void* p) { memory_free(p, kMemDefault); });
}

void Temp(benchmark::State& state)
{
    RunBatches(
        state, [](size_t size) { return memory_allocate(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__); },
        [](void* p) { memory_free(p, kMemTempAlloc); });
}

// operator new/delete: the new/delete allocator, whose frees first ask the other allocators.
void NewDelete(benchmark::State& state)
{
    RunBatches(state, [](size_t size) { return ::operator new(size); }, [](void* p) { ::operator delete(p); });
}

void Malloc(benchmark::State& state)
{
    RunBatches(state, [](size_t size) { return malloc(size); }, [](void* p) { free(p); });
}

void RegisterAll()
{
    for (auto [name, function] : {std::pair{"Manager", &Manager}, std::pair{"Temp", &Temp}, std::pair{"NewDelete", &NewDelete},
                                 std::pair{"Malloc", &Malloc}})
    {
        benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(name, function);
        for (int argument : kSizeArguments)
            benchmark->Arg(argument);
        benchmark->MinTime(0.1);
    }
    // Last, so that the single-threaded runs above measure the heap before any other thread exists.
    for (auto [name, function] : {std::pair{"Manager4Threads", &Manager}, std::pair{"NewDelete4Threads", &NewDelete},
                                 std::pair{"Malloc4Threads", &Malloc}})
        benchmark::RegisterBenchmark(name, function)->Arg(kMixed)->Threads(4)->UseRealTime()->MinTime(0.1);
}

// Each allocator's time against malloc/free for the same size argument.
std::vector<BenchmarkRatio> RatiosToMalloc()
{
    std::vector<BenchmarkRatio> ratios;
    for (int argument : kSizeArguments)
    {
        const std::string suffix = "/" + std::to_string(argument);
        for (const char* name : {"Manager", "Temp", "NewDelete"})
            ratios.push_back({name + suffix, "Malloc" + suffix, argument == kMixed ? "mixed sizes" : ""});
    }
    const std::string mixed = "/" + std::to_string(kMixed);
    for (const char* name : {"Manager4Threads", "NewDelete4Threads"})
        ratios.push_back({name + mixed, "Malloc4Threads" + mixed, "mixed sizes, 4 threads at once"});
    return ratios;
}
}

int main(int argc, char** argv)
{
    // Freed batches would otherwise shrink the heap's top back to the system and the next batch
    // would measure page faults rather than allocation.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The main thread's temporary allocator, as the engine gives it at start-up.
    MemoryManager::SetupThreadTempAllocator(kMainThreadTempAllocatorSize);
    RegisterAll();
    const int exitCode = RunBenchmarksWithRatios(
        argc, argv, "Time relative to malloc/free (allocate + free of " + std::to_string(kBatch) + " blocks):",
        RatiosToMalloc(), BenchmarkClock::kRealTime);
    MemoryManager::ReleaseThreadTempAllocator();
    return exitCode;
}
