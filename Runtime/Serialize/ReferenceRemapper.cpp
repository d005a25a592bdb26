/*
 * Keeps the stack of meta flags that accompanies the references handed to the functor: a push adds
 * to the flags in force, and its matching pop brings the previous ones back.
 */
#include "Runtime/Serialize/ReferenceRemapper.h"

#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr size_t kReservedMetaFlagDepth = 4;
}

ReferenceRemapper::ReferenceRemapper(GenerateIDFunctor& functor, int32_t options, bool writeBack)
    : m_Functor(functor), m_Options(options), m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(kReservedMetaFlagDepth);
    m_MetaFlagStack.push_back(0);
}

void ReferenceRemapper::PushMetaFlags(int32_t flags)
{
    // With 1 in force, pushing 4 stores 5; the pop returns to 1.
    m_MetaFlags |= flags;
    m_MetaFlagStack.push_back(m_MetaFlags);
}

void ReferenceRemapper::PopMetaFlags()
{
    // The bottom entry (0) stays: a pop without its push is a routine's error.
    if (m_MetaFlagStack.size() <= 1)
    {
        ZENTRO_ASSERT(m_MetaFlagStack.size() > 1);
        return;
    }
    m_MetaFlagStack.pop_back();
    m_MetaFlags = m_MetaFlagStack.back();
}
