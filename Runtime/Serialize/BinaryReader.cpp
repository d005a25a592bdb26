/*
 * Moves a cursor through a source that hands out its bytes in blocks, holding one locked at a
 * time. The position is not stored but derived from the cursor's address and m_PositionBias, so a
 * change of block must update both. Reads that the locked block can't satisfy come to ReadSlow or
 * ReadDirectAcrossBlocks, which check the bounds, change blocks and put zeros where bytes can't be
 * had. Init must come first. Errors are not thrown but kept in m_OutOfBounds until a new range is
 * set.
 */
#include "Runtime/Serialize/BinaryReader.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/LogAssert.h"

// The source must outlive the reader while a block is locked.
BinaryReader::~BinaryReader()
{
    if (m_Locked)
        m_Source->UnlockBlock(m_Block);
}

std::string BinaryReader::GetSourceName() const
{
    return m_Source != nullptr ? m_Source->SourceName() : std::string();
}

void BinaryReader::Init(CacheReaderBase& source, size_t position, size_t size)
{
    if (m_Locked)
        m_Source->UnlockBlock(m_Block);
    m_Locked = false;
    m_Source = &source;
    m_SourceLength = source.Length();
    m_BlockSize = source.BlockSize();
    // The range needs m_SourceLength, and locking a block cuts it to the range's end, so this
    // order matters.
    SetRange(position, size);
    LockFirstBlock(position);
}

void BinaryReader::LockFirstBlock(size_t position)
{
    if (m_BlockSize == 0)
    {
        // A source without blocks: every read fails the bounds test against its length.
        m_Cursor = m_BlockBegin = m_BlockEnd = m_BlockValidEnd = nullptr;
        m_Block = 0;
        m_BlockStart = 0;
        m_PositionBias = 0;
        return;
    }
    LockBlock(position / m_BlockSize);
    const size_t offset = position - m_BlockStart;
    const size_t valid = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
    m_Cursor = m_BlockBegin + (offset < valid ? offset : valid);
    // What Seek (position) would do with the block it needs already locked.
    CheckBounds(position, 0);
}

void BinaryReader::LockBlock(size_t block)
{
    if (m_Locked)
        m_Source->UnlockBlock(m_Block);
    m_Block = block;
    m_BlockStart = block * m_BlockSize;
    m_Source->LockBlock(block, m_BlockBegin, m_BlockValidEnd);
    m_Locked = true;
    if (m_BlockBegin == nullptr || m_BlockValidEnd < m_BlockBegin)
        m_BlockValidEnd = m_BlockBegin;
    // With a block starting at 4096 and its bytes at address 1000, the bias is 3096, so a cursor
    // at 1010 gives position 4106. Unsigned wrapping keeps this right when the address is the
    // larger number.
    m_PositionBias = m_BlockStart - reinterpret_cast<uintptr_t>(m_BlockBegin);
    ClampBlockToRange();
}

void BinaryReader::ReportOutOfBounds()
{
    m_OutOfBounds = true;
    ErrorString("The file '" + GetSourceName() + "' is corrupted! Remove it and launch zentro again!\n[Position out of bounds!]");
}

void BinaryReader::ReportBounds(size_t position, size_t size)
{
    const size_t length = m_SourceLength;
    // Testing the size first keeps length - size from wrapping below zero.
    if (size > length || position > length - size)
        ReportOutOfBounds();
    if (size > m_RangeEnd || position > m_RangeEnd - size)
        ReportOutOfBounds();
    if (position < m_RangeStart)
        ReportOutOfBounds();
}

void BinaryReader::Seek(size_t position)
{
    CheckBounds(position, 0);
    // A refused seek leaves the cursor and the locked block as they were. The end itself is
    // allowed, since the test asks for 0 bytes.
    if (m_OutOfBounds || m_BlockSize == 0)
        return;
    const size_t block = position / m_BlockSize;
    if (block != m_Block || !m_Locked)
        LockBlock(block);
    const size_t offset = position - block * m_BlockSize;
    const size_t valid = static_cast<size_t>(m_BlockEnd - m_BlockBegin);
    m_Cursor = m_BlockBegin + (offset < valid ? offset : valid);
}

void BinaryReader::ReadSlow(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_BlockSize == 0)
    {
        // Not initialised: nothing can be read.
        CheckBounds(GetPosition(), size);
        memset(out, 0, size);
        return;
    }
    if (size > m_BlockSize)
    {
        // One block at a time, so that a run crosses at most one block boundary.
        while (size > 0)
        {
            const size_t piece = size < m_BlockSize ? size : m_BlockSize;
            ReadSlow(out, piece);
            out += piece;
            size -= piece;
        }
        return;
    }
    const size_t position = GetPosition();
    CheckBounds(position, size);
    if (m_OutOfBounds)
    {
        memset(out, 0, size);
        return;
    }
    Seek(position);
    const size_t inBlock = static_cast<size_t>(m_BlockEnd - m_Cursor);
    if (size <= inBlock)
    {
        if (size > 0)
            memcpy(out, m_Cursor, size);
        m_Cursor += size;
        return;
    }
    if (inBlock > 0)
        memcpy(out, m_Cursor, inBlock);
    // Seeking to the end of the read locks the next block and leaves the cursor in its final
    // place; the missing bytes are then at that block's start. With 16-byte blocks, 4 bytes at 14
    // take 2 from the first block, then seek to 18 and take 2 from the second.
    Seek(position + size);
    const size_t rest = size - inBlock;
    const size_t available = m_OutOfBounds ? 0 : static_cast<size_t>(m_BlockEnd - m_BlockBegin);
    const size_t copied = rest < available ? rest : available;
    if (copied > 0)
        memcpy(out + inBlock, m_BlockBegin, copied);
    if (copied < rest)
        memset(out + inBlock + copied, 0, rest - copied);
}

// With 16-byte blocks, 40 bytes at position 10 split into 6 through the cache up to 16, 32
// straight from the source, and the last 2 through the cache again.
void BinaryReader::ReadDirectAcrossBlocks(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t position = GetPosition();
    CheckBounds(position, size);
    if (m_OutOfBounds || m_BlockSize == 0)
    {
        memset(out, 0, size);
        return;
    }
    size_t remaining = size;
    // Up to the next block boundary through the cache.
    const size_t intoBlock = position % m_BlockSize;
    if (intoBlock != 0)
    {
        const size_t toBoundary = m_BlockSize - intoBlock;
        const size_t first = remaining < toBoundary ? remaining : toBoundary;
        ReadSlow(out, first);
        out += first;
        position += first;
        remaining -= first;
    }
    // Whole blocks straight from the source, without caching them.
    const size_t sourceLength = m_SourceLength;
    const size_t limit = position + remaining < sourceLength ? position + remaining : sourceLength;
    const size_t wholeBytes = limit > position ? (limit - position) / m_BlockSize * m_BlockSize : 0;
    if (wholeBytes > 0)
    {
        m_Source->ReadBytes(out, position, wholeBytes);
        out += wholeBytes;
        position += wholeBytes;
        remaining -= wholeBytes;
    }
    // ReadBytes does not move the cursor, so it must catch up here, even when nothing remains to
    // be read.
    Seek(position);
    while (remaining > 0)
    {
        const size_t piece = remaining < m_BlockSize ? remaining : m_BlockSize;
        ReadSlow(out, piece);
        out += piece;
        remaining -= piece;
    }
}

size_t BinaryReader::End()
{
    const size_t position = GetPosition();
    CheckBounds(position, 0);
    if (m_Locked)
        m_Source->UnlockBlock(m_Block);
    m_Locked = false;
    // The block may be freed now: further reads find no bytes and take the slow path.
    m_BlockBegin = m_BlockEnd = m_BlockValidEnd = m_Cursor = nullptr;
    // With a null cursor GetPosition now answers the block's start, which is why the position was
    // taken at the top.
    m_PositionBias = m_BlockStart;
    return position;
}

void BinaryReader::RefuseLength()
{
    if (!m_OutOfBounds)
        ReportOutOfBounds();
}

// An index outside the table gives null, which leaves no image active, so the next array is read
// from the stream.
void BinaryReader::ActivateResourceImage(int index)
{
    m_ActiveResourceImage = GetResourceImage(index);
}

ResourceImage* BinaryReader::GetResourceImage(int index) const
{
    return index >= 0 && index < kResourceImageCount ? m_ResourceImages[index] : nullptr;
}

size_t BinaryReader::ReadResourceImageReference(void** address)
{
    uint32_t size = 0;
    uint32_t offset = 0;
    TransferBasicData(size);
    TransferBasicData(offset);
    void* data = ResolveResourceImageOffset(*this, offset, size);
    // Cleared only after the offset is resolved, as the resolver is handed this reader; the next
    // array then reads its own elements again.
    m_ActiveResourceImage = nullptr;
    if (address != nullptr)
        *address = data;
    return size;
}
