/*
 * Fallback for block sinks that do not override it: logs an error, then returns null.
 */
#include "Runtime/Serialize/CacheWriterBase.h"

#include "Runtime/Utilities/LogAssert.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorStringAt("GetAddressOfMemory called on CacheWriterBase which does not support it",
                  "Runtime/Serialize/FileCache", __LINE__);
    return nullptr;
}
