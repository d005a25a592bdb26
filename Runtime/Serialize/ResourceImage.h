#pragma once
// A companion file of a serialized file that holds bulk data outside the object data: read whole
// into memory, or (streamed) known only by its path.

#include <cstddef>
#include <cstdint>
#include <string>

class BinaryReader;

class ResourceImage
{
public:
    // Reads the whole file unless streamedOnly; a short read is reported and the image is kept.
    ResourceImage(const std::string& path, bool streamedOnly);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // Null for a streamed image.
    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    const std::string& GetPath() const { return m_Path; }
    bool IsStreamedOnly() const { return m_StreamedOnly; }

private:
    std::string m_Path;
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    bool m_StreamedOnly;
};

// The address of size bytes at offset in the reader's active image. Null, with a report, when the
// reader has no active image, the image holds no data or the bytes lie outside it.
void* ResolveResourceImageOffset(BinaryReader& reader, uint32_t offset, uint32_t size);
