// libFuzzer target on the serialized-file reader. Each input is opened as a file held in memory;
// when it opens, every object of its table (the first 64) is read twice: produced by the file (any
// class of the engine's table that can be produced) and into an AllKindsObject, whose read pass
// takes every field kind there is. The table queries and MarkObjectDestroyed run too.
//
// Then the input is loaded the way the player loads its files, through a persistent manager:
// read, repaired (CheckConsistency), integrated and woken, its hierarchy walked, and everything
// destroyed as the player's shut-down destroys it. The last byte chooses the way: bit 1 opens it
// as the built-in resources file (no engine-version check, so mutated tables still get read),
// bit 2 loads it object by object on the main thread, bit 4 as a scene on the loading thread's
// path (fresh instance IDs, not persistent), else as a whole file of assets.
//
// Reports go to /dev/null, which keeps the run fast; set ZENTRO_FUZZ_REPORTS=1 to see them when
// replaying an input.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Threads/Thread.h"
#include "SerializeTestClasses.h"

namespace
{
constexpr size_t kObjectsReadPerInput = 64;
constexpr uint8_t kLoadOnTheMainThread = 2;
constexpr uint8_t kLoadAsScene = 4;

// What scripts and renderers ask of a loaded hierarchy; a repaired one answers in bounded time.
void WalkLoadedHierarchies()
{
    std::vector<Object*> transforms;
    Object::FindAllDerivedObjects(Transform::kClassID, &transforms, false);
    for (Object* object : transforms)
    {
        Transform& transform = *static_cast<Transform*>(object);
        transform.GetPosition();
        transform.GetLocalToWorldMatrix();
        transform.GetRoot();
        for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
            transform.GetChild(i);
    }
}

// The input through a persistent manager, as the player reads its files, then the player's tear-down.
void LoadThroughThePersistentManager(uint8_t* const* blocks, size_t size, uint8_t choice)
{
    const std::string path = (choice & 1) != 0 ? PersistentManager::kBuiltinResourcesPath : "fuzz input";
    PathNamePersistentManager manager(0, 2);
    if (manager.LoadFileFromMemory(path, blocks, size, 0))
    {
        std::vector<int32_t> pathIDs;
        manager.Lock();
        if (SerializedFile* file = manager.GetSerializedFileByPath(path))
            file->GetAllObjectIDs(pathIDs);
        manager.Unlock();
        if (pathIDs.size() > kObjectsReadPerInput)
            pathIDs.resize(kObjectsReadPerInput);
        if ((choice & kLoadOnTheMainThread) != 0)
        {
            for (int32_t pathID : pathIDs)
                Object::FindOrLoadByInstanceID(manager.InstanceIDFromPathAndLocalID(path, pathID));
        }
        else
        {
            std::vector<int32_t> instanceIDs(pathIDs.size());
            const bool scene = (choice & kLoadAsScene) != 0;
            if (scene)
                manager.LoadFileCompletelyThreaded(path, pathIDs.data(), instanceIDs.data(),
                                                   static_cast<int32_t>(pathIDs.size()), true, nullptr);
            else
                manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, nullptr);
            manager.IntegrateAllThreadedObjects();
        }
        WalkLoadedHierarchies();
    }
    CleanupAllObjects();
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("ZENTRO_FUZZ_REPORTS") == nullptr && std::freopen("/dev/null", "w", stdout) == nullptr)
        std::perror("stdout to /dev/null");
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    std::vector<NativeClassRegistration> all(natives, natives + count);
    all.push_back({Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr});
    all.push_back({TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr});
    all.push_back({InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr});
    all.push_back({Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr});
    all.push_back({Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr});
    all.push_back({Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, nullptr});
    all.push_back({Cubemap::kClassID, &Cubemap::RegisterClassInfo, nullptr, nullptr});
    all.push_back({AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr});
    RegisterClassTable(all.data(), all.size());
    Object::RegisterClassCallbacks(TestBaseObject::kClassID, &TestBaseObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(AllKindsObject::kClassID, &AllKindsObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(LinkObject::kClassID, &LinkObject::RegisterClassInfo, nullptr, nullptr);
    Object::InitializeAllClasses();
    MessageHandler& handler = MessageHandler::Instance();
    handler.AssignMessageIDs();
    Object::CallInitializeClass();
    handler.BuildDispatchTables();
    Thread::RecordMainThread();
    InstallAddComponentFunction();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every block is an allocation of its exact size, so that a read past a block is caught.
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<uint8_t*> pointers;
    for (size_t at = 0; at < size; at += SerializedFile::kMemoryBlockSize)
    {
        const size_t length = std::min(SerializedFile::kMemoryBlockSize, size - at);
        blocks.emplace_back(new uint8_t[length]);
        memcpy(blocks.back().get(), data + at, length);
        pointers.push_back(blocks.back().get());
    }
    // The last byte's low bit opens the input as the built-in resources file, which skips the
    // engine-version check, so that mutated tables still get read.
    const int32_t options = size > 0 && (data[size - 1] & 1) != 0 ? kBuiltinResourcesFile : 0;

    SerializedFile file;
    if (!file.InitializeFromMemory("fuzz input", pointers.data(), size, 0, options))
        return 0;

    std::vector<int32_t> available;
    file.GetAllObjectIDs(available);
    const std::vector<ObjectTableEntry> table = file.GetObjectTable();
    for (size_t i = 0; i < table.size() && i < kObjectsReadPerInput; ++i)
    {
        const int32_t pathID = table[i].pathID;
        Object* produced = nullptr;
        file.ReadObject(pathID, 0, kCreationModeLoadingThread, false, produced);
        Object::DestroyObject(produced);

        Object* allKinds = Object::Produce(AllKindsObject::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        file.ReadObject(pathID, 0, kCreationModeNormal, true, allKinds);
        Object::DestroyObject(allKinds);
        file.GetClassIDOfObject(pathID);
    }
    size_t nameBytes = 0;
    for (size_t i = 0; i < file.GetExternalRefCount(); ++i)
        nameBytes += file.GetExternalRef(i).pathName.size();
    if (nameBytes > size)
        std::abort();
    if (!table.empty())
    {
        file.MarkObjectDestroyed(table.front().pathID);
        if (table.back().pathID < INT32_MAX)
            file.MarkObjectDestroyed(table.back().pathID + 1);
        if (file.IsAvailable(table.front().pathID))
            std::abort();
    }
    LoadThroughThePersistentManager(pointers.data(), size, size > 0 ? data[size - 1] : 0);
    return 0;
}
