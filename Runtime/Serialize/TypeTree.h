#pragma once
// One node of a type tree: a field's type, name and size, with its children in transfer order.
// The root is called "Base" and its type is the object's class name. A node owns its children
// (allocated under the TypeTree label); the caller owns the root.

#include <cstdint>
#include <list>
#include <string>

#include "Runtime/Allocator/STLAllocator.h"

class TypeTree
{
public:
    using Children = std::list<TypeTree, STLAllocator<TypeTree, kMemTypeTree>>;

    TypeTree() = default;
    TypeTree(const TypeTree&) = delete;
    TypeTree& operator=(const TypeTree&) = delete;

    // Makes the node a fresh root: no children, no father, every field at its default.
    void Reset();
    // Appends a new node with this node as its father.
    TypeTree& AddChild();

    Children m_Children;
    TypeTree* m_Father = nullptr;
    std::string m_Type;
    std::string m_Name;
    int32_t m_ByteSize = -1;   // fixed size of the field's data, -1 when variable
    int32_t m_Index = -1;      // depth-first position in the whole tree, -1 when none
    int32_t m_IsArray = 0;
    int32_t m_Version = 1;
    int32_t m_MetaFlag = 0;    // TransferMetaFlags
    int32_t m_ByteOffset = -1; // offset inside the object's memory, -1 when unknown
    const void* m_DirectPtr = nullptr; // the field's address while the tree was built
};

// The node reached from node by field names joined with "." (m_Center.x), or null. Names match
// exactly (same length, same characters).
const TypeTree* FindTypeTreeNodeByPath(const TypeTree& node, const char* path);
