#pragma once
// An object reference in memory: the instance ID of an object of class T or of a class derived
// from it; 0 is null. In files a reference is (m_FileID, m_PathID), converted by the transfer pass.

#include <cstdint>
#include <type_traits>

#include "Runtime/BaseClasses/BaseObject.h"

template <class T>
class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : kNullInstanceID) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == kNullInstanceID; }

    // The live object, else the object loaded from its file, else null. An object of a class that
    // does not derive from T (a reference from a damaged file) also gives null.
    T* Resolve() const
    {
        Object* object = ResolveInstanceID(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
        {
            if (object == nullptr || !Object::InheritsFromClass(object, T::kClassID))
                return nullptr;
            return static_cast<T*>(object);
        }
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }

    static Object* ResolveInstanceID(int32_t instanceID)
    {
        if (instanceID == kNullInstanceID)
            return nullptr;
        if (Object* live = InstanceIDToObject(instanceID))
            return live;
        return Object::LoadFromDiskByInstanceID(instanceID);
    }

private:
    int32_t m_InstanceID = kNullInstanceID;
};
