#pragma once
// UTF16String: the form in which the immediate-mode GUI hands text to the text mesh cache. It
// either views code units it does not own (a managed string's characters) or owns a copy.

#include <cstdint>

struct UTF16String
{
    UTF16String() = default;
    // A view of length units at data, not owned (an empty text gives null data).
    UTF16String(const uint16_t* data, int32_t length);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Equal lengths, and either the other has no data or both blocks hold the same units.
    bool operator==(const UTF16String& other) const;

    uint16_t* data = nullptr;
    int32_t length = 0;
    bool owns = false;

private:
    void CopyFrom(const UTF16String& other);
};
