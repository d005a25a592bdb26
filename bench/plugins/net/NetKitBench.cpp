// The network kit on the real managed runtime against plain baselines, in one run:
// - Pack and Unpack of a 3 KB object payload (a request packed with zlib compression, then
//   unpacked and its payload read) against zlib's compress and uncompress of the same bytes and a
//   copy;
// - encoding and decoding a QNetObject of 200 entries against a BinaryWriter/BinaryReader loop over
//   the same values.
// The ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "ScriptBindings/BindingTable.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "support/BenchmarkRatios.h"

namespace
{
// Runs managed workloads and a native zlib loop as benchmarks and compares them in pairs.
// StartRuntime fills the one shared instance of this struct with the method handles and a native
// copy of the payload, and has to succeed before a benchmark runs or main reads the payload's
// size. The managed benchmarks go through Managed, which calls a handle once per iteration, while
// the zlib baseline works on the payload copy without entering the runtime. In the encode and
// decode pair both sides therefore carry the cost of a managed call, in the zlib pair the kit's
// side alone.
struct Workloads
{
    MonoMethod* packUnpack = nullptr;
    MonoMethod* encodeDecode = nullptr;
    MonoMethod* writerReader = nullptr;
    std::vector<unsigned char> payload;
};

Workloads& TheWorkloads()
{
    static Workloads workloads;
    return workloads;
}

// Each step that fails prints its reason and returns false, which makes main exit with 1 before it
// registers a benchmark.
bool StartRuntime()
{
    Host::SetBundleFolder(ZENTRO_BENCH_BUNDLE);
    const std::string managed = PathJoin(GetDataPath(), "Managed");
    InstallEngineInternalCalls();
    if (!InitializeScriptRuntime({managed}, managed))
    {
        fprintf(stderr, "The managed runtime did not start over %s\n", managed.c_str());
        return false;
    }
    const std::string path = PathJoin(managed, "NetBenchScripts.dll");
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
    // An assembly that did not open gives a null class here, so a missing file and a missing class
    // end in the same message below.
    MonoClass* klass = assembly == nullptr ? nullptr
                                           : mono_class_from_name(mono_assembly_get_image(assembly), "NetBench", "Workloads");
    if (klass == nullptr)
    {
        fprintf(stderr, "NetBench.Workloads was not found in %s\n", path.c_str());
        return false;
    }
    Workloads& workloads = TheWorkloads();
    // The last argument is the number of parameters the managed method must have. A method of the
    // right name with another count comes back as null and is caught by the check below.
    workloads.packUnpack = mono_class_get_method_from_name(klass, "PackUnpack", 1);
    workloads.encodeDecode = mono_class_get_method_from_name(klass, "EncodeDecode", 1);
    workloads.writerReader = mono_class_get_method_from_name(klass, "WriterReaderLoop", 1);
    MonoMethod* payloadBytes = mono_class_get_method_from_name(klass, "PayloadBytes", 0);
    if (workloads.packUnpack == nullptr || workloads.encodeDecode == nullptr || workloads.writerReader == nullptr ||
        payloadBytes == nullptr)
    {
        fprintf(stderr, "NetBench.Workloads lacks one of its methods\n");
        return false;
    }
    MonoObject* exception = nullptr;
    // The method is invoked without a target object, so it has to be static, and without
    // arguments, to match the count of 0 in its look-up.
    auto* bytes = reinterpret_cast<MonoArray*>(mono_runtime_invoke(payloadBytes, nullptr, nullptr, &exception));
    if (bytes == nullptr || exception != nullptr)
    {
        fprintf(stderr, "NetBench.Workloads.PayloadBytes failed\n");
        return false;
    }
    const size_t length = mono_array_length(bytes);
    // Copies the bytes out of the managed array, so that the zlib baseline does not depend on an
    // object the garbage collector owns.
    workloads.payload.assign(mono_array_addr(bytes, unsigned char, 0), mono_array_addr(bytes, unsigned char, 0) + length);
    return true;
}

// Calls a workload once per iteration; a workload that throws or returns nothing fails the run.
void Managed(benchmark::State& state, MonoMethod* method)
{
    int32_t one = 1;
    // The runtime takes a value-type argument as a pointer to the value, so the integer has to
    // stay alive for the whole loop.
    void* arguments[] = {&one};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
        // The order matters: the result is unboxed only once it is known that nothing was thrown
        // and an object came back. A result of zero or less also counts as a failure.
        if (exception != nullptr || result == nullptr || *static_cast<int32_t*>(mono_object_unbox(result)) <= 0)
        {
            state.SkipWithError("the managed workload failed");
            return;
        }
    }
}

void KitPackUnpack(benchmark::State& state)
{
    Managed(state, TheWorkloads().packUnpack);
}

void ZlibCompressUncompressCopy(benchmark::State& state)
{
    const std::vector<unsigned char>& payload = TheWorkloads().payload;
    // compressBound gives the largest size compress can need for this payload, so bytes that do
    // not shrink still fit. The three buffers are allocated before the loop, which keeps their
    // allocation out of the timing.
    std::vector<unsigned char> compressed(compressBound(payload.size()));
    std::vector<unsigned char> inflated(payload.size());
    std::vector<unsigned char> copy(payload.size());
    for (auto _ : state)
    {
        // Both lengths go in as the buffer's capacity and come out as the bytes written, so they
        // are set anew in each iteration. Kept from the last one, the compressed length would
        // offer compress only the space its previous output took.
        uLongf compressedLength = compressed.size();
        compress(compressed.data(), &compressedLength, payload.data(), payload.size());
        uLongf inflatedLength = inflated.size();
        if (uncompress(inflated.data(), &inflatedLength, compressed.data(), compressedLength) != Z_OK)
        {
            state.SkipWithError("zlib failed");
            return;
        }
        std::memcpy(copy.data(), inflated.data(), inflatedLength);
        benchmark::DoNotOptimize(copy.data());
    }
}

void KitEncodeDecode(benchmark::State& state)
{
    Managed(state, TheWorkloads().encodeDecode);
}

void BinaryWriterReaderLoop(benchmark::State& state)
{
    Managed(state, TheWorkloads().writerReader);
}
}

int main(int argc, char** argv)
{
    if (!StartRuntime())
        return 1;
    // Registered at run time, after StartRuntime has filled the workloads. The names must match
    // those in the pairs passed to RunBenchmarksWithRatios below.
    benchmark::RegisterBenchmark("KitPackUnpack", &KitPackUnpack);
    benchmark::RegisterBenchmark("ZlibCompressUncompressCopy", &ZlibCompressUncompressCopy);
    benchmark::RegisterBenchmark("KitEncodeDecode", &KitEncodeDecode);
    benchmark::RegisterBenchmark("BinaryWriterReaderLoop", &BinaryWriterReaderLoop);
    const std::string heading = "Network kit, payload of " + std::to_string(TheWorkloads().payload.size()) +
                                " bytes and an object of 200 entries:";
    return RunBenchmarksWithRatios(
        argc, argv, heading,
        {{"KitPackUnpack", "ZlibCompressUncompressCopy", "Pack and Unpack against zlib compress, uncompress and a copy"},
         {"KitEncodeDecode", "BinaryWriterReaderLoop", "QNetObject encode and decode against BinaryWriter/BinaryReader"}},
        BenchmarkClock::kRealTime);
}
