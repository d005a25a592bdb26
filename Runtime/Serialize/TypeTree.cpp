/*
 * Resets and extends type tree nodes, and finds a node by walking down a dotted path of field
 * names.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

void TypeTree::Reset()
{
    m_Children.clear();
    m_Father = nullptr;
    m_Type.clear();
    m_Name.clear();
    m_ByteSize = -1;
    m_Index = -1;
    m_IsArray = 0;
    m_Version = 1;
    m_MetaFlag = 0;
    m_ByteOffset = -1;
    m_DirectPtr = nullptr;
}

TypeTree& TypeTree::AddChild()
{
    // A list never moves its nodes, so father pointers and the returned reference stay valid when
    // more children follow.
    TypeTree& child = m_Children.emplace_back();
    child.m_Father = this;
    return child;
}

const TypeTree* FindTypeTreeNodeByPath(const TypeTree& node, const char* path)
{
    if (path == nullptr)
        return nullptr;
    const TypeTree* current = &node;
    for (;;)
    {
        const char* dot = strchr(path, '.');
        // For m_Center.x the first round compares the 8 characters before the dot, the second
        // round the 1 after it.
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : strlen(path);
        const TypeTree* found = nullptr;
        for (const TypeTree& child : current->m_Children)
            if (child.m_Name.size() == length && child.m_Name.compare(0, length, path, length) == 0)
            {
                found = &child;
                break;
            }
        if (found == nullptr || dot == nullptr)
            return found;
        current = found;
        path = dot + 1;
    }
}
