/*
 * Builds a type tree while an object's transfer routine runs, without moving any field data. Begin
 * calls step down to a new node and end calls step back to its father, so they must pair up;
 * m_Current is the cursor they share. Sizes and the mark for aligned children travel upward when a
 * node ends, the other meta flags downward when it begins.
 */
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include "Runtime/Utilities/LogAssert.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& root, int32_t options, const void* object, size_t instanceSize)
    : m_Root(&root), m_Options(options), m_Object(reinterpret_cast<uintptr_t>(object)), m_InstanceSize(instanceSize)
{
}

void TypeTreeBuilder::BeginNode(const char* name, std::string_view type, const void* data, int32_t metaFlags)
{
    TypeTree* node;
    if (m_Current == nullptr)
    {
        node = m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        node = &m_Current->AddChild();
        // The father's mark for aligned children says nothing about this node, so it is not
        // inherited.
        node->m_MetaFlag = (metaFlags | m_Current->m_MetaFlag) & ~kAnyChildUsesAlignBytesFlag;
    }
    node->m_Type.assign(type.data(), type.size());
    node->m_Name = name != nullptr ? name : "";
    // Starts at 0 so that EndNode can add up the children; a primitive overwrites it with its own
    // size.
    node->m_ByteSize = 0;
    if ((node->m_MetaFlag & kNoTypeTreeIndexFlag) && (m_Options & kTypeTreeSkipsFlaggedIndices))
        node->m_Index = -1;
    else
        node->m_Index = m_NextIndex++;
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    // Array elements are local temporaries outside the object's memory, so their offset stays -1.
    if (m_Object != 0 && data != nullptr && address >= m_Object && address - m_Object < m_InstanceSize)
        node->m_ByteOffset = static_cast<int32_t>(address - m_Object);
    node->m_DirectPtr = data;
    m_Current = node;
}

void TypeTreeBuilder::EndNode()
{
    TypeTree* child = m_Current;
    if (child == nullptr)
    {
        ZENTRO_ASSERT(child != nullptr);
        return;
    }
    TypeTree* father = child->m_Father;
    m_Current = father;
    if (father == nullptr)
        return;
    // Once -1, a size stays -1. A reference node adds 4 and 4 to get 8, but a single array child
    // makes its father variable.
    if (father->m_ByteSize == -1 || child->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else
        father->m_ByteSize += child->m_ByteSize;
    if (child->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        father->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::BeginArrayNode(const char* name, std::string_view type, int32_t metaFlags)
{
    BeginNode(name, type, nullptr, metaFlags);
    m_Current->m_IsArray = 1;
    BeginNode("size", "SInt32", nullptr, kNoTransferFlags);
    m_Current->m_ByteSize = 4;
    EndNode();
}

void TypeTreeBuilder::EndArrayNode()
{
    // Replaces the sum of the size and element nodes; EndNode then passes the -1 on to the father.
    if (m_Current != nullptr)
        m_Current->m_ByteSize = -1;
    EndNode();
}

void TypeTreeBuilder::SetVersion(int32_t version)
{
    if (m_Current != nullptr)
        m_Current->m_Version = version;
}

void TypeTreeBuilder::Align()
{
    if (m_Current == nullptr || m_Current->m_Children.empty())
        return;
    // The field to align has already ended, which makes it the last child of the current node.
    m_Current->m_Children.back().m_MetaFlag |= kAlignBytesFlag;
    m_Current->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeBuilder::AddMetaFlag(int32_t metaFlags)
{
    if (m_Current != nullptr)
        m_Current->m_MetaFlag |= metaFlags;
}

void TypeTreeBuilder::TransferRawBytesHeader(int32_t&, const char* name, int32_t metaFlags)
{
    BeginArrayNode(name, "TypelessData", metaFlags);
    uint8_t element = 0;
    Transfer(element, "data");
    EndArrayNode();
    // The raw node is closed by now. The flag lets TransferRawBytes align it, and keeps a call
    // without a header from marking some other field.
    m_RawBlockOpen = true;
}

void TypeTreeBuilder::TransferRawBytes(void*, int32_t)
{
    if (m_RawBlockOpen)
        Align();
    m_RawBlockOpen = false;
}

void TypeTreeBuilder::TransferPPtr(int32_t& instanceID)
{
    // The reference's in-memory ID stands at the reference node's own address; m_PathID has none.
    const void* reference = m_Current != nullptr ? m_Current->m_DirectPtr : nullptr;
    BeginNode("m_FileID", "SInt32", reference, kEditorFieldFlag);
    TransferBasicData(instanceID);
    EndNode();
    BeginNode("m_PathID", "SInt32", nullptr, kEditorFieldFlag);
    TransferBasicData(instanceID);
    EndNode();
}
