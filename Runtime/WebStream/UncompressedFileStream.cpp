/*
 * Appends stored data to memory blocks that are allocated on the first bytes, and lists files
 * whose data has wholly arrived.
 */
#include "Runtime/WebStream/UncompressedFileStream.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

void UncompressedFileStream::AddFile(const std::string& name, uint32_t start, uint32_t end)
{
    if (end <= GetProcessedSize())
        m_Files.push_back(FileEntry{name, start, end});
}

void UncompressedFileStream::ProcessData(const uint8_t* bytes, size_t length)
{
    if (!m_Error.empty() || length == 0)
        return;
    const uint32_t received = GetProcessedSize();
    // The sum is made in 64 bits so it cannot wrap; oversized input is dropped whole.
    if (uint64_t{received} + length > m_ExpectedSize)
    {
        ErrorString(FormatString("Processing more than expected, %d < %d", static_cast<int>(received + length),
                                 static_cast<int>(m_ExpectedSize)));
        return;
    }
    if (!m_Blocks.IsAllocated() && !m_Blocks.Allocate(m_ExpectedSize, true, m_Error))
        return;
    if (!m_Blocks.Write(received, bytes, length, m_Error))
        return;
    // Published after the copy, so a reader seeing this size finds the bytes.
    m_Received.store(received + static_cast<uint32_t>(length), std::memory_order_release);
}
