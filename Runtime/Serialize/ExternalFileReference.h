#pragma once
// A file that a serialized file refers to. The reference at position i of a file's list is its
// local file ID i + 1; local file ID 0 is the file itself.

#include <cstdint>
#include <string>

#include "Runtime/Utilities/GUID.h"

struct ExternalFileReference
{
    // Kept as read; this system gives no meaning to the text, the GUID or the type.
    std::string text;
    GUID guid;
    int32_t type = 0;
    // The referenced file's path name, as the persistent manager names files.
    std::string pathName;
};
