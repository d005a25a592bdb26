#pragma once
// Reads the big-endian records of web-stream files (the header and the directory of packed
// files): 32-bit integers and zero-terminated texts, each refused when it would pass the end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class WebStreamRecordReader
{
public:
    WebStreamRecordReader(const uint8_t* begin, const uint8_t* end) : m_At(begin), m_End(end) {}

    bool ReadText(std::string& text)
    {
        const void* zero = std::memchr(m_At, 0, static_cast<size_t>(m_End - m_At));
        if (zero == nullptr)
            return false;
        const uint8_t* stop = static_cast<const uint8_t*>(zero);
        text.assign(reinterpret_cast<const char*>(m_At), static_cast<size_t>(stop - m_At));
        m_At = stop + 1;
        return true;
    }

    bool ReadInteger(uint32_t& value)
    {
        if (m_End - m_At < 4)
            return false;
        value = (uint32_t{m_At[0]} << 24) | (uint32_t{m_At[1]} << 16) | (uint32_t{m_At[2]} << 8) | m_At[3];
        m_At += 4;
        return true;
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_At); }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};
