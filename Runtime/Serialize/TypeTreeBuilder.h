#pragma once
// The type-tree pass: describes an object's fields as a tree of TypeTree nodes. Node sizes add up
// from the primitives (-1 once anything is variable), meta flags are inherited from the father, and
// an Align marks the last field (kAlignBytesFlag) and its father (kAnyChildUsesAlignBytesFlag).

#include <string_view>

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuilder
{
public:
    // object and instanceSize give the nodes their byte offsets; null and 0 when unknown.
    TypeTreeBuilder(TypeTree& root, int32_t options, const void* object = nullptr, size_t instanceSize = 0);
    TypeTreeBuilder(const TypeTreeBuilder&) = delete;
    TypeTreeBuilder& operator=(const TypeTreeBuilder&) = delete;

    // Without a current node the root is filled in place; otherwise a child of the current node is
    // appended. The new node becomes current.
    void BeginNode(const char* name, std::string_view type, const void* data, int32_t metaFlags);
    void EndNode();
    // A node marked as an array, with its "size" child ("SInt32", 4); the element node follows.
    void BeginArrayNode(const char* name, std::string_view type, int32_t metaFlags);
    void EndArrayNode();
    void SetVersion(int32_t version);
    void Align();
    void AddMetaFlag(int32_t metaFlags);
    TypeTree* GetActiveNode() const { return m_Current; }
    int32_t GetFlags() const { return m_Options; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return true; }

    // --- The operations of a transfer routine ---
    template <class T>
    void Transfer(T& data, const char* name, int32_t metaFlags = kNoTransferFlags)
    {
        const auto& type = SerializeTraits<T>::GetTypeString();
        BeginNode(name, type, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int32_t metaFlags = kNoTransferFlags)
    {
        BeginNode(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }
    // "TypelessData": an array of "UInt8" with its size, aligned after the bytes.
    void TransferRawBytesHeader(int32_t& size, const char* name, int32_t metaFlags = kNoTransferFlags);
    void TransferRawBytes(void* data, int32_t size);

    // --- Primitive kinds, called by SerializeTraits ---
    template <class T>
    void TransferBasicData(T&)
    {
        m_Current->m_ByteSize = static_cast<int32_t>(sizeof(T));
    }
    template <class String>
    void TransferStringData(String&)
    {
        BeginArrayNode("Array", "Array", kEditorFieldFlag);
        char element = 0;
        Transfer(element, "data");
        EndArrayNode();
        Align();
    }
    template <class Container>
    void TransferArray(Container&)
    {
        BeginArrayNode("Array", "Array", kNoTransferFlags);
        typename Container::value_type element{};
        Transfer(element, "data");
        EndArrayNode();
    }
    template <class Container>
    void TransferSet(Container& data)
    {
        TransferArray(data);
    }
    template <class Container>
    void TransferMap(Container&)
    {
        BeginArrayNode("Array", "Array", kNoTransferFlags);
        std::pair<typename Container::key_type, typename Container::mapped_type> element{};
        Transfer(element, "data");
        EndArrayNode();
    }
    // The two fields of the current reference node: "m_FileID" and "m_PathID".
    void TransferPPtr(int32_t& instanceID);

private:
    TypeTree* m_Root;
    TypeTree* m_Current = nullptr;
    int32_t m_Options;
    uintptr_t m_Object;
    size_t m_InstanceSize;
    int32_t m_NextIndex = 0;
    // Set by a raw block's header: its bytes are aligned after them.
    bool m_RawBlockOpen = false;
};
