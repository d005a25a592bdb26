/*
 * Fallback for block sources that do not override it: logs an error, then returns null.
 */
#include "Runtime/Serialize/CacheReaderBase.h"

#include "Runtime/Utilities/LogAssert.h"

const void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorStringAt("GetAddressOfMemory called on CacheReaderBase which does not support it",
                  "Runtime/Serialize/FileCache", __LINE__);
    return nullptr;
}
