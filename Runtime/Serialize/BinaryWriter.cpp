/*
 * Carries a write across block boundaries, filling a sink that lends one block at a time. Runs
 * that do not end strictly inside the current block come here from the inline Write, are cut into
 * pieces of at most one block, and spill into the next block. Init must come first and Complete
 * last; a block that fails in between only sets a flag, which Complete reports.
 */
#include "Runtime/Serialize/BinaryWriter.h"

#include "Runtime/BaseClasses/BaseObject.h"

BinaryWriter::~BinaryWriter()
{
    if (m_Locked)
        m_Sink->UnlockBlock(m_Block);
}

void BinaryWriter::Init(CacheWriterBase& sink, int32_t options)
{
    // The held block belongs to the old sink, so it is unlocked before m_Sink changes.
    if (m_Locked)
        m_Sink->UnlockBlock(m_Block);
    m_Locked = false;
    m_Sink = &sink;
    m_Options = options;
    m_Failed = false;
    m_BlockSize = sink.BlockSize();
    LockBlock(0);
}

void BinaryWriter::LockBlock(size_t block)
{
    if (m_Locked)
        m_Sink->UnlockBlock(m_Block);
    m_Block = block;
    m_Sink->LockBlock(block, m_BlockBegin, m_BlockEnd);
    m_Locked = true;
    // A block that could not be had becomes an empty one, so Write finds no room and takes the
    // slow path.
    if (m_BlockBegin == nullptr || m_BlockEnd < m_BlockBegin)
        m_BlockEnd = m_BlockBegin;
    m_Cursor = m_BlockBegin;
}

void BinaryWriter::WriteInPieces(const void* bytes, size_t count)
{
    if (m_Sink == nullptr)
    {
        m_Failed = true;
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    // With at most one block per piece, WriteSlow crosses at most one boundary.
    const size_t piece = m_BlockSize > 0 ? m_BlockSize : count;
    while (count > 0)
    {
        const size_t now = count < piece ? count : piece;
        WriteSlow(source, now);
        source += now;
        count -= now;
    }
}

void BinaryWriter::WriteSlow(const void* bytes, size_t count)
{
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    // With 256-byte blocks, 10 bytes at position 250 give target 260: 6 fit, block 1 is locked, 4
    // follow and the cursor ends at offset 4.
    const size_t target = GetPosition() + count;
    size_t room = static_cast<size_t>(m_BlockEnd - m_Cursor);
    size_t fits = count < room ? count : room;
    if (fits > 0)
        memcpy(m_Cursor, source, fits);
    m_Cursor += fits;
    if (m_BlockSize == 0 || m_BlockBegin == nullptr)
    {
        // No block to write into: the sink ran out of memory.
        m_Failed = true;
        return;
    }
    // The block of the position after the run; the rest of the run starts at its begin.
    const size_t block = target / m_BlockSize;
    if (block == m_Block)
    {
        // Only a sink whose block is shorter than its block size leaves bytes over here.
        if (fits < count)
            m_Failed = true;
        return;
    }
    LockBlock(block);
    const size_t rest = count - fits;
    room = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
    if (m_BlockBegin == nullptr || rest > room)
    {
        m_Failed = true;
        return;
    }
    if (rest > 0)
        memcpy(m_BlockBegin, source + fits, rest);
    m_Cursor = m_BlockBegin + (target - block * m_BlockSize);
}

void BinaryWriter::Align()
{
    static const uint8_t kZeros[4] = {};
    // Position 5 gives 3; at position 8 the outer mask turns 4 into 0.
    const size_t padding = (4 - (GetPosition() & 3)) & 3;
    if (padding > 0)
        Write(kZeros, padding);
}

bool BinaryWriter::Complete(size_t& bytesWritten)
{
    bytesWritten = m_Sink != nullptr ? GetPosition() : 0;
    if (m_Sink == nullptr)
        return false;
    // Unlocked before SetLength, which may free blocks.
    if (m_Locked)
        m_Sink->UnlockBlock(m_Block);
    m_Locked = false;
    const bool lengthSet = m_Sink->SetLength(bytesWritten);
    m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
    return lengthSet && !m_Failed;
}

void BinaryWriter::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = instanceID;
    int32_t pathID = 0;
    if (m_Options & kFileReferences)
        InstanceIDToFileID(instanceID, fileID, pathID);
    TransferBasicData(fileID);
    TransferBasicData(pathID);
}
