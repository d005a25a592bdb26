/*
 * Copying or assigning a text, even a view, allocates a block of its own, so the copy outlives the
 * characters it came from.
 */
#include "Runtime/GUI/TextUtil.h"

#include <cstring>

UTF16String::UTF16String(const uint16_t* units, int32_t count)
{
    if (units == nullptr || count <= 0)
        return;
    data = const_cast<uint16_t*>(units);
    length = count;
}

UTF16String::UTF16String(const UTF16String& other)
{
    CopyFrom(other);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    if (this != &other)
    {
        if (owns)
            delete[] data;
        // CopyFrom returns early for an empty source without touching data or owns, so stale
        // values here would have the destructor free the block twice.
        data = nullptr, length = 0, owns = false;
        CopyFrom(other);
    }
    return *this;
}

UTF16String::~UTF16String()
{
    if (owns)
        delete[] data;
}

void UTF16String::CopyFrom(const UTF16String& other)
{
    length = other.length;
    if (other.length <= 0 || other.data == nullptr)
    {
        length = 0;
        return;
    }
    data = new uint16_t[size_t(other.length)];
    // Length counts code units, not bytes: 3 units copy 6 bytes, and no terminator is added.
    std::memcpy(data, other.data, size_t(other.length) * sizeof(uint16_t));
    owns = true;
}

bool UTF16String::operator==(const UTF16String& other) const
{
    if (length != other.length)
        return false;
    if (other.data == nullptr || length == 0)
        return true;
    return data != nullptr && std::memcmp(data, other.data, size_t(length) * sizeof(uint16_t)) == 0;
}
