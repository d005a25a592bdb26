#pragma once
// The reference-remapping pass: visits every object reference of an object and hands its instance
// ID, with the meta flags in force, to a GenerateIDFunctor; with write-back on, the answer is stored
// in the reference. Fields that cannot hold references are not visited.

#include <vector>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializeTraits.h"

class ReferenceRemapper
{
public:
    ReferenceRemapper(GenerateIDFunctor& functor, int32_t options, bool writeBack);
    ReferenceRemapper(const ReferenceRemapper&) = delete;
    ReferenceRemapper& operator=(const ReferenceRemapper&) = delete;

    // Pushes flags ORed with the current top, which becomes current.
    void PushMetaFlags(int32_t flags);
    // Drops the top; the new top becomes current.
    void PopMetaFlags();
    int32_t GetMetaFlags() const { return m_MetaFlags; }
    int32_t GetFlags() const { return m_Options; }
    bool IsWritingBack() const { return m_WriteBack; }
    GenerateIDFunctor& GetGenerateIDFunctor() const { return m_Functor; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return true; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    // --- The operations of a transfer routine ---
    template <class T>
    void Transfer(T& data, const char* /*name*/, int32_t metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::kMightContainReferences)
        {
            if (metaFlags != 0)
                PushMetaFlags(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlags();
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* /*typeName*/,
                                int32_t metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }
    void Align() {}
    void SetVersion(int32_t) {}
    void AddMetaFlag(int32_t) {}
    void TransferRawBytesHeader(int32_t&, const char*, int32_t = kNoTransferFlags) {}
    void TransferRawBytes(void*, int32_t) {}

    // --- Primitive kinds, called by SerializeTraits ---
    template <class T>
    void TransferBasicData(T&)
    {
    }
    template <class String>
    void TransferStringData(String&)
    {
    }
    template <class Container>
    void TransferArray(Container& data)
    {
        for (auto& element : data)
            Transfer(element, "data");
    }
    // Set elements and map keys are constant in place: remapped copies replace the container.
    template <class Container>
    void TransferSet(Container& data)
    {
        using T = typename Container::value_type;
        Container remapped;
        for (const T& element : data)
        {
            T copy = element;
            Transfer(copy, "data");
            if (m_WriteBack)
                remapped.insert(remapped.end(), std::move(copy));
        }
        if (m_WriteBack)
            data.swap(remapped);
    }
    template <class Container>
    void TransferMap(Container& data)
    {
        using Key = typename Container::key_type;
        if constexpr (!SerializeTraits<Key>::kMightContainReferences)
        {
            for (auto& entry : data)
                Transfer(entry.second, "second");
        }
        else
        {
            Container remapped;
            for (auto& entry : data)
            {
                Key key = entry.first;
                Transfer(key, "first");
                Transfer(entry.second, "second");
                if (m_WriteBack)
                    remapped.emplace(std::move(key), std::move(entry.second));
            }
            if (m_WriteBack)
                data.swap(remapped);
        }
    }
    void TransferPPtr(int32_t& instanceID)
    {
        const int32_t mapped = m_Functor.MapInstanceID(instanceID, m_MetaFlags);
        if (m_WriteBack)
            instanceID = mapped;
    }

private:
    GenerateIDFunctor& m_Functor;
    std::vector<int32_t, STLAllocator<int32_t, kMemSerializationTemp>> m_MetaFlagStack;
    int32_t m_MetaFlags = 0;
    int32_t m_Options;
    bool m_WriteBack;
};
