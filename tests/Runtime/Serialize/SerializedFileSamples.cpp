// Writes serialized files with SerializedFileWriter into a folder, for the Python fixture to parse
// (test_serialized_file_writer.py) and as fuzzing seeds:
//   sample.assets    AllKindsObject (Fill(3)) at path ID 1, a RecordObject at 2, 12 raw bytes of
//                    class 114 at 9 (destroyed), two external references; references in file
//                    form, instance ID -n as (file ID 1, path ID n)
//   many.assets      40 RecordObjects at path IDs 1 to 40
//   empty.assets     no objects and no references
//   scene.assets     game objects (class 1) with transforms (class 4) in a small hierarchy, one
//                    game object also listing a script behaviour (class 114), and a time manager
//                    (class 5): raw bytes in the layouts of those classes, for the fuzzing of
//                    loads through the persistent manager
// Usage: zentro_serialized_file_samples FOLDER

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "SerializedFileTestSupport.h"

namespace
{
// Sets up the class registry and reference hooks, then writes four files through
// SerializedFileWriter. WriteSample and WriteMany produce live objects and let the writer
// serialize them, while WriteScene assembles object data by hand with Words, so its classes are
// never instantiated. Registration must come before Produce, which creates objects by class ID,
// and the hooks must be set while references are written. The writes are chained, so the first
// failure skips the rest and main returns 1 after cleaning up.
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
    // A negative instance ID stands for an object in the first external file, so this link is
    // written as file ID 1, path ID 1.
    record->m_Link = PPtr<Object>(-1);
    record->m_Weight = 0.75f;
    record->m_Flag = true;

    SerializedFileWriter writer;
    const uint8_t scriptBytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Path ID 2 is added before 1, so the order of adding differs from the order of the IDs. The
    // last argument marks the raw object as destroyed.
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
    // The returned numbers are the file IDs that references use. They start at 1, since file ID 0
    // means the file itself, as in WriteScene.
    written = written && writer.AddExternalReference(shared) == 1 && writer.AddExternalReference(level) == 2;
    // Destroyed whether or not adding worked, and before WriteToFile, so the writer cannot depend
    // on the live objects at that point.
    Object::DestroyObject(allKinds);
    Object::DestroyObject(record);
    return written && writer.WriteToFile(path);
}

// Little-endian words in the order the read passes take them.
class Words
{
public:
    // Copies the value's bytes as they lie in memory, so the output is little-endian only on a
    // little-endian machine.
    Words& Int(int32_t value) { return Raw(&value, 4); }
    Words& Float(float value) { return Raw(&value, 4); }
    Words& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    // Writes the length, the characters, then zeros up to a multiple of four counted from the
    // start of the whole buffer. For "Right" below, 32 bytes come before it; 4 + 5 more make 41,
    // so three zeros bring it to 44. An empty name is just the zero length when the buffer is
    // already aligned.
    Words& Name(const std::string& name)
    {
        Int(static_cast<int32_t>(name.size())).Raw(name.data(), name.size());
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

bool WriteScene(const std::string& path)
{
    // Father and children hold path IDs of transforms, not of game objects. A father of 0 marks
    // the root, as no object has path ID 0.
    struct Node
    {
        int32_t gameObject, transform;
        const char* name;
        int32_t father;
        std::vector<int32_t> children;
    };
    const Node nodes[] = {{1, 2, "Root", 0, {4, 6}}, {3, 4, "Left", 2, {}}, {5, 6, "Right", 2, {}}};
    SerializedFileWriter writer;
    bool written = true;
    for (const Node& node : nodes)
    {
        Words gameObject;
        const bool scripted = node.gameObject == 5;
        // The component list: a count, then class ID, file ID and path ID for each entry. Game
        // object 5 gets a second entry, the script written below at path ID 8, so the count must
        // be 2 there.
        gameObject.Int(scripted ? 2 : 1).Int(4).Int(0).Int(node.transform);
        if (scripted)
            gameObject.Int(114).Int(0).Int(8);
        // The explicit size is needed because the literal contains zero bytes. These three bytes
        // follow the padded name and are not padded themselves.
        gameObject.Int(0).Name(node.name).Raw("\0\0\1", 3);
        Words transform;
        transform.Int(0).Int(node.gameObject);
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 3.0f, 1.0f, 1.0f, 1.0f})
            transform.Float(value);
        // The count must match the references that follow, each a file ID of 0 and a path ID. Root
        // writes 2, then (0, 4) and (0, 6).
        transform.Int(static_cast<int32_t>(node.children.size()));
        for (int32_t child : node.children)
            transform.Int(0).Int(child);
        transform.Int(0).Int(node.father);
        written = written &&
                  writer.AddObjectData(node.gameObject, 1, gameObject.Bytes().data(), gameObject.Bytes().size()) &&
                  writer.AddObjectData(node.transform, 4, transform.Bytes().data(), transform.Bytes().size());
    }
    Words time;
    time.Float(0.02f).Float(0.33333334f).Float(1.0f);
    Words script;
    // Starts with a reference to game object 5, the one whose component list names this script, so
    // the link holds in both directions.
    script.Int(0).Int(5).Int(1).Int(0).Int(0).Name("");
    return written && writer.AddObjectData(7, 5, time.Bytes().data(), time.Bytes().size()) &&
           writer.AddObjectData(8, 114, script.Bytes().data(), script.Bytes().size()) && writer.WriteToFile(path);
}

bool WriteMany(const std::string& path)
{
    SerializedFileWriter writer;
    for (int32_t pathID = 1; pathID <= 40; ++pathID)
    {
        RecordObject* record = Produce<RecordObject>();
        if (record == nullptr)
            return false;
        // The values follow from the path ID, so a parser can recompute them: 10 gives value 30,
        // link -3, weight 2.5 and a true flag. Multiples of 7 give a link with instance ID 0.
        // Quarters are exact in a float.
        record->m_Value = pathID * 3;
        record->m_Label = "record " + std::to_string(pathID);
        record->m_Link = PPtr<Object>(-(pathID % 7));
        record->m_Weight = static_cast<float>(pathID) / 4.0f;
        record->m_Flag = pathID % 2 == 0;
        const bool added = writer.AddObject(pathID, *record);
        // Destroyed before the result is looked at, so a failed add does not leave the object
        // behind.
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
    // Recorded before InitializeAllClasses, which enters them in the registry. TestBaseObject is
    // needed as the base of AllKindsObject.
    Object::RegisterClassCallbacks(TestBaseObject::kClassID, &TestBaseObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(AllKindsObject::kClassID, &AllKindsObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(RecordObject::kClassID, &RecordObject::RegisterClassInfo, nullptr, nullptr);
    Object::InitializeAllClasses();
    SignedFileReferenceHooks hooks;
    SetPersistentObjectHooks(&hooks);

    const bool written = WriteSample(folder + "/sample.assets") && WriteMany(folder + "/many.assets") &&
                         SerializedFileWriter().WriteToFile(folder + "/empty.assets") &&
                         WriteScene(folder + "/scene.assets");

    // The hooks object is a local of this function, so the global pointer to it is cleared before
    // it goes away.
    SetPersistentObjectHooks(nullptr);
    Object::CleanupAllClasses();
    if (!written)
    {
        std::fprintf(stderr, "could not write the samples into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
