/*
 * Holds a companion file in one aligned block and turns offsets into addresses inside that block.
 * The image owns the block and frees it in its destructor, so a resolved address is valid only as
 * long as the image lives. A streamed image has no block, and resolving an offset in it yields
 * null.
 */
#include "Runtime/Serialize/ResourceImage.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr size_t kImageAlignment = 16;
}

ResourceImage::ResourceImage(const std::string& path, bool streamedOnly) : m_Path(path), m_StreamedOnly(streamedOnly)
{
    if (streamedOnly)
        return;
    const int64_t length = GetFileLength(path);
    size_t read = 0;
    if (length > 0)
    {
        m_Data = static_cast<uint8_t*>(ZENTRO_MALLOC_ALIGNED(kMemResource, static_cast<size_t>(length), kImageAlignment));
        if (m_Data != nullptr)
        {
            m_Size = static_cast<size_t>(length);
            File file;
            if (file.Open(path, kFileRead, kFileOpenSilent))
                read = file.Read(0, m_Data, m_Size);
        }
    }
    // A failed allocation or open leaves read at 0 and is reported here just like a short read.
    if (read < static_cast<size_t>(length > 0 ? length : 0))
    {
        ErrorStringAt("Resource image couldn't be loaded completely", "Runtime/Serialize/CacheWrap", __LINE__);
        // What could not be read is zeros rather than stale memory.
        if (m_Data != nullptr)
            memset(m_Data + read, 0, m_Size - read);
    }
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        memory_free(m_Data, kMemResource);
}

void* ResolveResourceImageOffset(BinaryReader& reader, uint32_t offset, uint32_t size)
{
    ResourceImage* image = reader.GetActiveResourceImage();
    if (image == nullptr || image->GetData() == nullptr)
    {
        ErrorString("Resource image for '" + reader.GetSourceName() + "' couldn't be loaded!");
        return nullptr;
    }
    // Size is compared with the bytes left after offset, so no sum can wrap around. In an image of
    // 100 bytes, offset 90 with size 20 fails because 20 > 10, while offset 100 with size 0
    // passes.
    if (offset > image->GetSize() || size > image->GetSize() - offset)
    {
        ErrorString(FormatString("Resource image '%s' is %zu bytes long: offset %u with size %u lies outside it",
                                 image->GetPath().c_str(), image->GetSize(), offset, size));
        return nullptr;
    }
    return image->GetData() + offset;
}
