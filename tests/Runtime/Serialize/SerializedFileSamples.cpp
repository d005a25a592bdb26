// Writes serialized files with SerializedFileWriter into a folder, for the Python fixture to parse
// (test_serialized_file_writer.py) and as fuzzing seeds:
//   sample.assets    AllKindsObject (Fill(3)) at path ID 1, a RecordObject at 2, 12 raw bytes of
//                    class 114 at 9 (destroyed), two external references; references in file
//                    form, instance ID -n as (file ID 1, path ID n)
//   many.assets      40 RecordObjects at path IDs 1 to 40
//   empty.assets     no objects and no references
// Usage: zentro_serialized_file_samples FOLDER

#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "SerializedFileTestSupport.h"

namespace
{
template <class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
}

bool WriteSample(const std::string& path)
{
    AllKindsObject* allKinds = Produce<AllKindsObject>();
    RecordObject* record = Produce<RecordObject>();
    if (allKinds == nullptr || record == nullptr)
        return false;
    allKinds->Fill(3);
    record->m_Value = -5;
    record->m_Label = "record";
    record->m_Link = PPtr<Object>(-1);
    record->m_Weight = 0.75f;
    record->m_Flag = true;

    SerializedFileWriter writer;
    const uint8_t scriptBytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    bool written = writer.AddObject(2, *record) && writer.AddObject(1, *allKinds) &&
                   writer.AddObjectData(9, 114, scriptBytes, sizeof(scriptBytes), true);
    ExternalFileReference shared;
    shared.pathName = "library/shared assets";
    shared.guid.data[0] = 0x01234567;
    shared.guid.data[1] = 0x89ABCDEF;
    shared.guid.data[2] = 0x0BADF00D;
    shared.guid.data[3] = 0xCAFEBABE;
    shared.type = 2;
    ExternalFileReference level;
    level.text = "note";
    level.pathName = "level1";
    written = written && writer.AddExternalReference(shared) == 1 && writer.AddExternalReference(level) == 2;
    Object::DestroyObject(allKinds);
    Object::DestroyObject(record);
    return written && writer.WriteToFile(path);
}

bool WriteMany(const std::string& path)
{
    SerializedFileWriter writer;
    for (int32_t pathID = 1; pathID <= 40; ++pathID)
    {
        RecordObject* record = Produce<RecordObject>();
        if (record == nullptr)
            return false;
        record->m_Value = pathID * 3;
        record->m_Label = "record " + std::to_string(pathID);
        record->m_Link = PPtr<Object>(-(pathID % 7));
        record->m_Weight = static_cast<float>(pathID) / 4.0f;
        record->m_Flag = pathID % 2 == 0;
        const bool added = writer.AddObject(pathID, *record);
        Object::DestroyObject(record);
        if (!added)
            return false;
    }
    return writer.WriteToFile(path);
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    RegisterClassTable(natives, count);
    Object::RegisterClassCallbacks(TestBaseObject::kClassID, &TestBaseObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(AllKindsObject::kClassID, &AllKindsObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(RecordObject::kClassID, &RecordObject::RegisterClassInfo, nullptr, nullptr);
    Object::InitializeAllClasses();
    SignedFileReferenceHooks hooks;
    SetPersistentObjectHooks(&hooks);

    const bool written = WriteSample(folder + "/sample.assets") && WriteMany(folder + "/many.assets") &&
                         SerializedFileWriter().WriteToFile(folder + "/empty.assets");

    SetPersistentObjectHooks(nullptr);
    Object::CleanupAllClasses();
    if (!written)
    {
        std::fprintf(stderr, "could not write the samples into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
