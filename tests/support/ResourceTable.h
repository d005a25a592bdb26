#pragma once
// For managed tests: replaces the resource manager's table with objects a test made, so that
// Resources.Load finds them. Entry i maps paths[i] (lower case, as the build writes them) to
// objects[i], in this order; the manager's read pass takes the table as the build writes it
// (references as instance IDs here). The resource manager must be in its slot.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/TransferUtility.h"

inline void ReplaceResourceTable(MonoArray* paths, MonoArray* objects)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    auto putInt = [&](int32_t value) { put(&value, 4); };
    const int32_t count = static_cast<int32_t>(mono_array_length(paths));
    putInt(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string path = ScriptingStringToCpp(mono_array_get(paths, MonoString*, i));
        putInt(static_cast<int32_t>(path.size()));
        put(path.data(), path.size());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        Object* object = ScriptingObjectToNative(mono_array_get(objects, MonoObject*, i));
        putInt(object != nullptr ? object->GetInstanceID() : 0);
        putInt(0);
    }
    putInt(0); // no dependencies
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    buffer.resize(bytes.size());
    memcpy(buffer.data(), bytes.data(), bytes.size());
    ReadObjectFromBuffer(*GetManagerSlot(kResourceManagerSlot), buffer, 0);
}
