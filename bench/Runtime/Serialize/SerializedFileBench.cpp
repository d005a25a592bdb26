// Loading a serialized file of 10,000 small objects from disk against the physical limit, in the
// same run:
//   Load      SerializedFile opened from disk with the persistent manager's cache blocks (two of
//             PersistentManager::kStreamBlockSize bytes), every object produced and read
//             (production mode 1, as the loading thread reads them);
//   Reload    the same into objects that already exist (no production): the file and read passes;
//   Baseline  open(), read() of the whole file, close(), then memcpy of each object's bytes to
//             storage of its own, which exists already (the objects Reload reads into do);
//   ProducingBaseline  the same, each object's storage allocated with malloc as the copy is made
//             (the objects Load produces are), freed untimed;
//   DecodingBaseline  open(), read() of the whole file, close(), then each object's fields decoded
//             plainly from its bytes into a plain record that exists already, as Reload reads
//             them into the objects (the same values; the record's string keeps its storage).
// Destroying the produced objects is not timed. The ratios to the baselines are printed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Utilities/Word.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int32_t kObjectCount = 10000;
constexpr size_t kBlockSize = PersistentManager::kStreamBlockSize;
constexpr size_t kBlockCount = 2;

class BenchObject : public EditorExtension
{
public:
    // Registration, Object::Produce and the written file all go by this number, so it must not be
    // one that the native class table already uses.
    static constexpr int32_t kClassID = 213;
    BenchObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    static void RegisterClassInfo()
    {
        // Registering ProduceInstance as the factory is what lets Object::Produce, and ReadObject
        // when it is asked to produce, create a BenchObject from the class ID alone.
        Object::AddClassInfo(kClassID, EditorExtension::kClassID, "BenchObject", static_cast<int32_t>(sizeof(BenchObject)),
                             &Object::ProduceInstance<BenchObject>, false);
    }

    int32_t m_Index = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Z = 0.0f;
    std::string m_Name;
    PPtr<Object> m_Other;
    bool m_Enabled = false;

protected:
    // Protected, so outside code can't delete an object directly and has to go through
    // Object::DestroyObject.
    ~BenchObject() override = default;
};

// The order of these transfers is the order of the bytes in the file. DecodePlain repeats it by
// hand, so a field added, moved or retyped here needs the same change there and in PlainRecord;
// otherwise PlainDecodingMatchesTheFile stops the program.
template <class TransferFunction>
void BenchObject::Transfer(TransferFunction& transfer)
{
    // DecodePlain takes m_Index from the object's first four bytes, so it relies on the base class
    // adding none of its own in this file.
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    TRANSFER(m_Index);
    TRANSFER(m_X);
    TRANSFER(m_Y);
    TRANSFER(m_Z);
    TRANSFER(m_Name);
    TRANSFER(m_Other);
    TRANSFER(m_Enabled);
    // m_Enabled takes a single byte; the alignment pads the object's end to four, which
    // DecodePlain's final rounding mirrors.
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(BenchObject)

struct BenchFile
{
    std::string folder;
    std::string path;
    std::vector<ObjectTableEntry> table;
};

// The one description of the file that everything here shares. WriteBenchFile fills it, and the
// benchmarks only read it, so they must not run before that has succeeded.
BenchFile& File()
{
    static BenchFile file;
    return file;
}

// Makes, fills, adds and destroys one object at a time, then opens the finished file again to get
// its object table. The baselines need that table for each object's offset and size.
bool WriteBenchFile()
{
    char pattern[] = "/tmp/zentro-serialize-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and is
    // copied into the folder only afterwards.
    if (mkdtemp(pattern) == nullptr)
        return false;
    BenchFile& file = File();
    file.folder = pattern;
    file.path = file.folder + "/objects.assets";
    SerializedFileWriter writer;
    for (int32_t i = 0; i < kObjectCount; ++i)
    {
        Object* made = Object::Produce(BenchObject::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        BenchObject* object = static_cast<BenchObject*>(made);
        object->m_Index = i;
        object->m_X = static_cast<float>(i);
        object->m_Y = 0.5f;
        object->m_Z = -1.0f;
        object->m_Name = "object " + std::to_string(i);
        object->m_Enabled = i % 3 == 0;
        // Path IDs run from 1 to 10,000, one above the object's index. The result is kept so that
        // the object is destroyed on failure too.
        const bool added = writer.AddObject(i + 1, *object);
        Object::DestroyObject(made);
        if (!added)
            return false;
    }
    if (!writer.WriteToFile(file.path))
        return false;
    SerializedFile reader;
    if (!reader.InitializeFromFile(file.path, nullptr, kBlockSize, kBlockCount, 0, 0))
        return false;
    file.table = reader.GetObjectTable();
    // A table of any other size would mean that the benchmarks don't handle the count of objects
    // the heading announces.
    return file.table.size() == static_cast<size_t>(kObjectCount);
}

void Load(benchmark::State& state)
{
    const BenchFile& bench = File();
    std::vector<Object*> objects(bench.table.size(), nullptr);
    for (auto _ : state)
    {
        // Declared inside the loop, so opening the file and closing it again at the end of the
        // iteration are both part of the measured time, as the baselines' open and close are.
        SerializedFile file;
        if (!file.InitializeFromFile(bench.path, nullptr, kBlockSize, kBlockCount, 0, 0))
        {
            state.SkipWithError("the file does not open");
            break;
        }
        for (size_t i = 0; i < bench.table.size(); ++i)
        {
            objects[i] = nullptr;
            const int32_t pathID = bench.table[i].pathID;
            // The true asks for a new object, returned through objects[i]. Doubling the path ID
            // gives each one a distinct, nonzero instance ID: path 1 becomes 2, path 10,000
            // becomes 20,000.
            file.ReadObject(pathID, 2 * pathID, kCreationModeLoadingThread, true, objects[i]);
        }
        benchmark::DoNotOptimize(objects.data());
        state.PauseTiming();
        // The objects must go before the next iteration, which produces new ones under the same
        // instance IDs.
        for (Object*& object : objects)
        {
            Object::DestroyObject(object);
            object = nullptr;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench.table.size()));
}

void Reload(benchmark::State& state)
{
    const BenchFile& bench = File();
    std::vector<Object*> objects;
    // Produced before the timed loop and kept for all its iterations, so only opening the file and
    // reading the fields are measured.
    for (size_t i = 0; i < bench.table.size(); ++i)
        objects.push_back(Object::Produce(BenchObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    for (auto _ : state)
    {
        SerializedFile file;
        if (!file.InitializeFromFile(bench.path, nullptr, kBlockSize, kBlockCount, 0, 0))
        {
            state.SkipWithError("the file does not open");
            break;
        }
        // With false, ReadObject fills the object passed in instead of producing one, so no new
        // instance ID is needed and 0 is given.
        for (size_t i = 0; i < bench.table.size(); ++i)
            file.ReadObject(bench.table[i].pathID, 0, kCreationModeNormal, false, objects[i]);
        benchmark::DoNotOptimize(objects.data());
    }
    // A failed open only breaks out of the loop, so the objects are destroyed on that path as
    // well.
    for (Object* object : objects)
        Object::DestroyObject(object);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench.table.size()));
}

// The whole file's bytes, or empty with the benchmark skipped.
std::vector<uint8_t> ReadWholeFile(benchmark::State& state, const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY);
    if (descriptor < 0)
    {
        state.SkipWithError("the file does not open");
        return {};
    }
    const off_t length = lseek(descriptor, 0, SEEK_END);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // Seeking to the end to learn the length moved the file position; pread takes its own offset,
    // so there is no need to seek back.
    const ssize_t got = pread(descriptor, bytes.data(), bytes.size(), 0);
    close(descriptor);
    // Compared after the close, so the descriptor is released on both paths. An error, -1, fails
    // the comparison just as a short count does.
    if (got != length)
    {
        state.SkipWithError("short read");
        return {};
    }
    return bytes;
}

void Baseline(benchmark::State& state)
{
    const BenchFile& bench = File();
    std::vector<std::vector<uint8_t>> objects;
    // Each destination gets its object's exact size before timing starts, so the loop below
    // allocates only the buffer for the whole file.
    for (const ObjectTableEntry& entry : bench.table)
        objects.emplace_back(static_cast<size_t>(entry.byteSize));
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(state, bench.path);
        // Empty is how ReadWholeFile reports failure; it has already marked the benchmark as
        // skipped.
        if (bytes.empty())
            break;
        for (size_t i = 0; i < bench.table.size(); ++i)
            memcpy(objects[i].data(), bytes.data() + bench.table[i].byteStart, objects[i].size());
        benchmark::DoNotOptimize(objects.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench.table.size()));
}

// The fields of a BenchObject as a plain record.
struct PlainRecord
{
    int32_t index = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::string name;
    int32_t otherFileID = 0, otherPathID = 0;
    bool enabled = false;
};

// Decodes one object's fields from its bytes as the serialized layout stores them (four-byte
// values, a length-prefixed string padded to four bytes, the reference's two numbers, a padded
// byte); the number of bytes taken.
size_t DecodePlain(const uint8_t* bytes, PlainRecord& record)
{
    // Offset from the object's first byte. For object 10 the index and three floats end at 16, the
    // length at 20, the nine characters of its name at 29, padded to 32, the reference at 40 and
    // the flag at 41, so 44 is returned.
    size_t at = 0;
    // Takes as many bytes as the variable's type has, so the types of the record's fields decide
    // the layout read. memcpy is used because the bytes are not objects of those types and needn't
    // be aligned for them.
    auto read = [&](auto& value) {
        memcpy(&value, bytes + at, sizeof(value));
        at += sizeof(value);
    };
    read(record.index);
    read(record.x);
    read(record.y);
    read(record.z);
    uint32_t length;
    read(length);
    record.name.assign(reinterpret_cast<const char*>(bytes + at), length);
    // Adding 3 and clearing the low two bits rounds up to a multiple of four and leaves a multiple
    // as it is: 29 becomes 32, 28 stays 28.
    at = (at + length + 3) & ~size_t(3);
    read(record.otherFileID);
    read(record.otherPathID);
    // Read as a byte and then compared, since copying a value other than 0 or 1 straight into a
    // bool would be undefined.
    uint8_t enabled;
    read(enabled);
    record.enabled = enabled != 0;
    return (at + 3) & ~size_t(3);
}

void DecodingBaseline(benchmark::State& state)
{
    const BenchFile& bench = File();
    // The records outlive the iterations, so from the second one on each name is assigned into
    // storage it already has.
    std::vector<PlainRecord> records(bench.table.size());
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(state, bench.path);
        if (bytes.empty())
            break;
        for (size_t i = 0; i < bench.table.size(); ++i)
            DecodePlain(bytes.data() + bench.table[i].byteStart, records[i]);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench.table.size()));
}

// Whether the plain decoding takes every object's bytes and gives the values that were written.
bool PlainDecodingMatchesTheFile()
{
    // Runs once before anything is timed, so that DecodingBaseline is known to do the same work as
    // Reload. It reads the file by itself because ReadWholeFile needs a benchmark state.
    const BenchFile& bench = File();
    FILE* in = std::fopen(bench.path.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    // fread gives 0 at the end of the file and on an error alike; bytes missing after an error are
    // caught by the bounds check below.
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(in);
    for (size_t i = 0; i < bench.table.size(); ++i)
    {
        const ObjectTableEntry& entry = bench.table[i];
        // Checked before decoding, which has no bounds of its own. Both numbers are widened first
        // so that the sum can't overflow a narrower type.
        if (static_cast<size_t>(entry.byteStart) + static_cast<size_t>(entry.byteSize) > bytes.size())
            return false;
        PlainRecord record;
        const size_t taken = DecodePlain(bytes.data() + entry.byteStart, record);
        const int32_t index = static_cast<int32_t>(i);
        // Comparing the bytes taken with the table's size reveals a field that one side has and
        // the other lacks. Entry i is expected to hold the object written with index i, so the
        // table must keep the order of writing. 0.5 is exact as a float, so comparing it directly
        // is sound.
        if (taken != static_cast<size_t>(entry.byteSize) || record.index != index || record.y != 0.5f ||
            record.name != "object " + std::to_string(index) || record.enabled != (index % 3 == 0))
            return false;
    }
    return true;
}

void ProducingBaseline(benchmark::State& state)
{
    const BenchFile& bench = File();
    std::vector<void*> objects(bench.table.size(), nullptr);
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(state, bench.path);
        if (bytes.empty())
            break;
        for (size_t i = 0; i < bench.table.size(); ++i)
        {
            const size_t size = static_cast<size_t>(bench.table[i].byteSize);
            // Allocated inside the timed part on purpose, to stand against the objects that Load
            // produces; the matching free happens with the clock paused.
            objects[i] = std::malloc(size);
            memcpy(objects[i], bytes.data() + bench.table[i].byteStart, size);
        }
        benchmark::DoNotOptimize(objects.data());
        state.PauseTiming();
        for (void*& object : objects)
        {
            std::free(object);
            object = nullptr;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench.table.size()));
}
}

int main(int argc, char** argv)
{
    MemoryManager::SetupThreadTempAllocator(kMainThreadTempAllocatorSize);
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    RegisterClassTable(natives, count);
    // Must come after the class table is registered and before InitializeAllClasses, and both
    // before WriteBenchFile, which produces BenchObjects by class ID.
    Object::RegisterClassCallbacks(BenchObject::kClassID, &BenchObject::RegisterClassInfo, nullptr, nullptr);
    Object::InitializeAllClasses();
    if (!WriteBenchFile())
    {
        std::fprintf(stderr, "could not write the benchmark file\n");
        return 1;
    }
    if (!PlainDecodingMatchesTheFile())
    {
        std::fprintf(stderr, "the plain decoding does not read the objects the file holds\n");
        return 1;
    }

    benchmark::RegisterBenchmark("Load", &Load)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("Reload", &Reload)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("Baseline", &Baseline)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("ProducingBaseline", &ProducingBaseline)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("DecodingBaseline", &DecodingBaseline)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    // The table can't be empty here, because WriteBenchFile fails unless it has 10,000 entries.
    // The size in the heading is the offset at which this last entry ends.
    const ObjectTableEntry& last = File().table.back();
    const std::string heading =
        FormatString("Time relative to read()/memcpy of the same %d objects (%.1f KB file):", kObjectCount,
                     static_cast<double>(last.byteStart + last.byteSize) / 1024.0);
    // Each pair is the measured benchmark and its baseline, by registered name. Reload is in two
    // pairs: against decoding the same fields and against merely copying the bytes.
    const int exitCode = RunBenchmarksWithRatios(argc, argv, heading,
                                                 {{"Load", "ProducingBaseline", ""},
                                                  {"Reload", "DecodingBaseline", ""},
                                                  {"Reload", "Baseline", ""}},
                                                 BenchmarkClock::kRealTime);
    // The file has to go first, since rmdir removes only an empty folder.
    std::remove(File().path.c_str());
    rmdir(File().folder.c_str());
    Object::CleanupAllClasses();
    MemoryManager::ReleaseThreadTempAllocator();
    return exitCode;
}
