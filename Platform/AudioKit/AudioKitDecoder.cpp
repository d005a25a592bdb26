#include "Platform/AudioKit/AudioKitDecoder.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace AudioKit
{
namespace
{
struct MemoryFile
{
    const uint8_t* bytes;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t GetLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

// Moves a position inside [0, size] as libsndfile's seek asks; -1 (position kept) outside it.
sf_count_t SeekWithin(sf_count_t& position, sf_count_t size, sf_count_t offset, int whence)
{
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target += position;
    else if (whence == SEEK_END)
        target += size;
    if (target < 0 || target > size)
        return -1;
    position = target;
    return target;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    return SeekWithin(f->position, f->size, offset, whence);
}

sf_count_t Read(void* ptr, sf_count_t count, void* user)
{
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t n = count < f->size - f->position ? count : f->size - f->position;
    if (n <= 0)
        return 0;
    std::memcpy(ptr, f->bytes + f->position, static_cast<size_t>(n));
    f->position += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// A byte range of an open file, read in place: positions are counted from the range's start and
// nothing outside it is ever read.
struct FileRange
{
    FILE* file;
    sf_count_t start;
    sf_count_t size;
    sf_count_t position;
};

sf_count_t RangeLength(void* user) { return static_cast<FileRange*>(user)->size; }

sf_count_t RangeSeek(sf_count_t offset, int whence, void* user)
{
    auto* f = static_cast<FileRange*>(user);
    return SeekWithin(f->position, f->size, offset, whence);
}

sf_count_t RangeRead(void* ptr, sf_count_t count, void* user)
{
    auto* f = static_cast<FileRange*>(user);
    const sf_count_t n = count < f->size - f->position ? count : f->size - f->position;
    if (n <= 0 || fseeko(f->file, static_cast<off_t>(f->start + f->position), SEEK_SET) != 0)
        return 0;
    const size_t got = fread(ptr, 1, static_cast<size_t>(n), f->file);
    f->position += static_cast<sf_count_t>(got);
    return static_cast<sf_count_t>(got);
}

sf_count_t RangeTell(void* user) { return static_cast<FileRange*>(user)->position; }

int32_t TypeOf(int major)
{
    switch (major)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64: return kSoundTypeWAV;
    case SF_FORMAT_AIFF: return kSoundTypeAIFF;
    case SF_FORMAT_FLAC: return kSoundTypeFLAC;
    case SF_FORMAT_OGG: return kSoundTypeOGGVORBIS;
    case SF_FORMAT_MPEG: return kSoundTypeMPEG;
    case SF_FORMAT_RAW: return kSoundTypeRaw;
    default: return kSoundTypeUnknown;
    }
}
} // namespace

namespace
{
// The most bytes of samples a clip may keep for each byte of its input. The frames a byte can hold
// depend on the format and grow with the channels and the sample width (a FLAC block of 65535
// frames takes some 10 bytes and 4 a channel: eight channels of 24-bit constant samples are 37 KB
// of samples a byte), so the bound is on memory, not frames. Digital silence, the most a real
// encoder packs into a byte, keeps about 1.1 KB a byte as stereo 16-bit FLAC or Vorbis and 2.4 KB
// as eight channels of 24-bit FLAC. A header that announces, or a stream that decodes to, more is
// damaged or hostile.
constexpr uint64_t kMaxKeptBytesPerInputByte = 8192;

// Room in data for needed bytes as samples arrive: doubling, but never past what the header
// announced while that still holds them, so that a clip whose header is right ends in one exact
// block and one whose header overstates its length costs no more than twice what it decoded.
void GrowFor(std::vector<uint8_t>& data, size_t needed, size_t announced)
{
    if (needed <= data.capacity())
        return;
    size_t room = std::max(needed, data.capacity() * 2);
    if (announced >= needed)
        room = std::min(room, announced);
    data.reserve(room);
}

Result Decode(SF_VIRTUAL_IO& io, void* source, DecodedAudio& decoded)
{
    const uint64_t inputBytes = static_cast<uint64_t>(io.get_filelen(source));
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, source);
    if (!sf)
        return kErrFormat;
    struct Closer
    {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};
    if (info.channels < 1 || info.channels > 16 || info.samplerate < 1 || info.samplerate > 384000 ||
        info.frames < 0)
        return kErrFormat;
    decoded.type = TypeOf(info.format & SF_FORMAT_TYPEMASK);
    decoded.channels = info.channels;
    decoded.frequency = info.samplerate;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    int bytesPerSample = 2;
    decoded.format = kFormatPCM16;
    switch (subtype)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: decoded.format = kFormatPCM8; bytesPerSample = 1; break;
    case SF_FORMAT_PCM_24: decoded.format = kFormatPCM24; bytesPerSample = 3; break;
    case SF_FORMAT_PCM_32: decoded.format = kFormatPCM32; bytesPerSample = 4; break;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: decoded.format = kFormatPCMFloat; bytesPerSample = 4; break;
    default: break;
    }
    // The header's frame count is checked against what the input may keep, never trusted for an
    // allocation: a few hundred bytes that announce hundreds of millions of frames are refused
    // before anything is decoded. libsndfile gives SF_COUNT_MAX for a length it does not know.
    const uint64_t frameBytes = static_cast<uint64_t>(info.channels) * bytesPerSample;
    const uint64_t mostFrames = inputBytes * kMaxKeptBytesPerInputByte / frameBytes;
    const bool announced = info.frames > 0 && info.frames != SF_COUNT_MAX;
    if (announced && static_cast<uint64_t>(info.frames) > mostFrames)
        return kErrFileBad;
    // Frame counts of some formats are estimates (MPEG): read in pieces until the end, the buffer
    // growing as samples arrive; 16-bit and float data straight into the sample bytes, the other
    // widths through a piece of ints.
    const size_t maxSamples = std::numeric_limits<uint32_t>::max() / 4;
    constexpr sf_count_t kPiece = 4096;
    const size_t pieceSamples = static_cast<size_t>(kPiece) * info.channels;
    const bool direct = decoded.format == kFormatPCM16 || decoded.format == kFormatPCMFloat;
    std::vector<int32_t> pieceInts(direct ? 0 : pieceSamples);
    const size_t announcedBytes =
        announced && static_cast<uint64_t>(info.frames) * info.channels < maxSamples
            ? static_cast<size_t>(info.frames) * info.channels * bytesPerSample
            : 0;
    sf_count_t total = 0;
    for (;;)
    {
        const size_t at = decoded.data.size();
        GrowFor(decoded.data, at + pieceSamples * bytesPerSample, announcedBytes);
        decoded.data.resize(at + pieceSamples * bytesPerSample);
        uint8_t* piece = decoded.data.data() + at;
        sf_count_t got;
        if (decoded.format == kFormatPCM16)
            got = sf_readf_short(sf, reinterpret_cast<short*>(piece), kPiece);
        else if (decoded.format == kFormatPCMFloat)
            got = sf_readf_float(sf, reinterpret_cast<float*>(piece), kPiece);
        else
        {
            got = sf_readf_int(sf, pieceInts.data(), kPiece);
            // libsndfile gives ints left-justified in 32 bits: keep the top bytesPerSample bytes.
            for (size_t i = 0; i < static_cast<size_t>(got > 0 ? got : 0) * info.channels; ++i)
            {
                const uint32_t v = static_cast<uint32_t>(pieceInts[i]);
                for (int b = 0; b < bytesPerSample; ++b)
                    piece[i * bytesPerSample + b] = static_cast<uint8_t>(v >> (8 * (4 - bytesPerSample + b)));
            }
        }
        decoded.data.resize(at + static_cast<size_t>(got > 0 ? got : 0) * info.channels * bytesPerSample);
        if (got <= 0)
            break;
        total += got;
        if (static_cast<size_t>(total) * info.channels > maxSamples)
            return kErrFormat;
        if (static_cast<uint64_t>(total) > mostFrames)
            return kErrFileBad;
    }
    if (sf_error(sf) != SF_ERR_NO_ERROR || total == 0)
        return kErrFormat;
    decoded.frames = static_cast<uint32_t>(total);
    return kOK;
}
} // namespace

Result DecodeMemory(const uint8_t* bytes, uint32_t size, DecodedAudio& decoded)
{
    if (!bytes || size == 0)
        return kErrFormat;
    MemoryFile file{bytes, static_cast<sf_count_t>(size), 0};
    SF_VIRTUAL_IO io{GetLength, Seek, Read, Write, Tell};
    return Decode(io, &file, decoded);
}

Result DecodeFileRange(const char* path, uint32_t offset, uint32_t length, DecodedAudio& decoded)
{
    if (!path || !*path)
        return kErrInvalidParam;
    // Opened without waiting and checked before anything is read: a pipe or a device in place of
    // the file would block the open itself (a pipe until a writer comes).
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return kErrFileNotFound;
    struct stat status{};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        close(descriptor);
        return kErrFileNotFound;
    }
    FILE* file = fdopen(descriptor, "rb");
    if (!file)
    {
        close(descriptor);
        return kErrFileNotFound;
    }
    struct Closer
    {
        FILE* file;
        ~Closer() { fclose(file); }
    } closer{file};
    // The range is checked against the file's size before a byte of it is read.
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    if (static_cast<uint64_t>(offset) > fileSize || static_cast<uint64_t>(length) > fileSize - offset)
        return kErrFileEOF;
    if (length == 0)
        return kErrFormat;
    FileRange range{file, static_cast<sf_count_t>(offset), static_cast<sf_count_t>(length), 0};
    SF_VIRTUAL_IO io{RangeLength, RangeSeek, RangeRead, Write, RangeTell};
    return Decode(io, &range, decoded);
}
} // namespace AudioKit
