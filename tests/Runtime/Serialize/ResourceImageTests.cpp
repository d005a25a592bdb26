/*
 * Tests ResourceImage on its own and as the source of array data for BinaryReader. An image either
 * loads its file into memory or, when streamed, keeps just the path. The reader gets a table of
 * images, and activating a slot makes the next array read an offset and size that point into that
 * image, after which the slot is inactive again. The failure cases expect a console message and a
 * null pointer or an empty array.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/ResourceImage.h"
#include "SerializeTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
TEST(ResourceImage, ReadsTheWholeFileOrKeepsOnlyThePath)
{
    TemporaryFolder folder;
    folder.Write("level0.resG", CountingBytes(5000, 7));
    ResourceImage loaded(folder.PathIn("level0.resG"), false);
    ASSERT_NE(loaded.GetData(), nullptr);
    EXPECT_EQ(loaded.GetSize(), 5000u);
    EXPECT_TRUE(std::equal(loaded.GetData(), loaded.GetData() + 5000, CountingBytes(5000, 7).begin()));
    // The loaded data must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded.GetData()) % 16, 0u);

    ResourceImage streamed(folder.PathIn("level0.resG"), true);
    EXPECT_EQ(streamed.GetData(), nullptr);
    EXPECT_EQ(streamed.GetSize(), 0u);
    EXPECT_TRUE(streamed.IsStreamedOnly());
    EXPECT_EQ(streamed.GetPath(), folder.PathIn("level0.resG"));
}

// The object data: an array in resource-image form ("ri_size" 6, "ri_offset" 10), then an array in
// the stream (count 2, bytes 8 and 9).
std::vector<uint8_t> ImageReferenceThenArray()
{
    // Little-endian 32-bit values, 14 bytes in total: 6, 10, then the count 2 followed by its two
    // elements.
    return {6, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 8, 9};
}

class ResourceImageReader : public testing::Test
{
protected:
    void SetUp() override
    {
        // Byte i of the image holds 100 + i, and the size of 64 sets the limit for the bounds
        // checks below.
        m_Folder.Write("image", CountingBytes(64, 100));
        m_Image = std::make_unique<ResourceImage>(m_Folder.PathIn("image"), false);
        m_Streamed = std::make_unique<ResourceImage>(m_Folder.PathIn("image"), true);
    }

    TemporaryFolder m_Folder;
    std::unique_ptr<ResourceImage> m_Image;
    std::unique_ptr<ResourceImage> m_Streamed;
    const std::vector<uint8_t> m_Data = ImageReferenceThenArray();
};

TEST_F(ResourceImageReader, ActiveImageMakesTheNextArrayAViewOfTheImage)
{
    // Slots may be null; an image is picked by its index in this table.
    ResourceImage* images[BinaryReader::kResourceImageCount] = {m_Image.get(), nullptr, m_Streamed.get()};
    MemoryCacheReader source(m_Data.data(), m_Data.size());
    BinaryReader reader(kNoTransferOptions, images);
    reader.Init(source, 0, m_Data.size());
    EXPECT_EQ(reader.GetActiveResourceImage(), nullptr); // cleared at creation
    reader.ActivateResourceImage(0);
    EXPECT_EQ(reader.GetActiveResourceImage(), m_Image.get());

    dynamic_array<uint8_t> fromImage(kMemSerializationTemp);
    dynamic_array<uint8_t> fromStream(kMemSerializationTemp);
    ConsoleCapture capture;
    reader.Transfer(fromImage, "fromImage");
    EXPECT_EQ(reader.GetActiveResourceImage(), nullptr);
    reader.Transfer(fromStream, "fromStream");
    // The reader must have consumed 4 + 4 bytes for the reference and 4 + 2 for the plain array,
    // which is all 14. The six image bytes do not count, as they are not in the stream.
    EXPECT_EQ(reader.End(), m_Data.size());
    EXPECT_EQ(capture.Take(), "");

    // The array points into the image's memory without owning it, so the image has to outlive the
    // array.
    EXPECT_FALSE(fromImage.owns_data());
    EXPECT_EQ(fromImage.data(), m_Image->GetData() + 10);
    EXPECT_EQ(fromImage.size(), 6u);
    EXPECT_EQ(ToVector(fromStream), (std::vector<uint8_t>{8, 9}));
}

TEST_F(ResourceImageReader, UnresolvableReferencesAreReported)
{
    // The source is shared by the three blocks; each reader starts again at position 0 through
    // Init.
    MemoryCacheReader source(m_Data.data(), m_Data.size());
    {
        // No active image.
        BinaryReader reader(kNoTransferOptions);
        reader.Init(source, 0, m_Data.size());
        ConsoleCapture capture;
        EXPECT_EQ(ResolveResourceImageOffset(reader, 0, 4), nullptr);
        EXPECT_NE(capture.Take().find("Resource image for 'MemoryStream' couldn't be loaded!"), std::string::npos);
        reader.End();
    }
    {
        // A streamed image holds no data.
        ResourceImage* images[BinaryReader::kResourceImageCount] = {nullptr, nullptr, m_Streamed.get()};
        BinaryReader reader(kNoTransferOptions, images);
        reader.Init(source, 0, m_Data.size());
        reader.ActivateResourceImage(2);
        ConsoleCapture capture;
        dynamic_array<uint8_t> bytes(kMemSerializationTemp);
        reader.Transfer(bytes, "bytes");
        EXPECT_TRUE(bytes.empty());
        // The active image is cleared even when the reference could not be resolved, so a later
        // array is not mistaken for a reference.
        EXPECT_EQ(reader.GetActiveResourceImage(), nullptr);
        EXPECT_NE(capture.Take().find("Resource image for 'MemoryStream' couldn't be loaded!"), std::string::npos);
        reader.End();
    }
    {
        // Offset and size beyond the image.
        ResourceImage* images[BinaryReader::kResourceImageCount] = {m_Image.get(), nullptr, nullptr};
        BinaryReader reader(kNoTransferOptions, images);
        reader.Init(source, 0, m_Data.size());
        reader.ActivateResourceImage(0);
        ConsoleCapture capture;
        // 60 + 4 is exactly 64 and fits, while 61 + 4 is one byte too many. 0xFFFFFFFF + 2 would
        // wrap to 1 in 32 bits and appear to fit, so the check must withstand overflow. Resolving
        // directly does not deactivate the image, which is why one activation serves three calls.
        EXPECT_EQ(ResolveResourceImageOffset(reader, 60, 4), m_Image->GetData() + 60);
        EXPECT_EQ(ResolveResourceImageOffset(reader, 61, 4), nullptr);
        EXPECT_EQ(ResolveResourceImageOffset(reader, 0xFFFFFFFF, 2), nullptr);
        EXPECT_EQ(CountOf(capture.Take(), "lies outside it"), 2u);
        reader.End();
    }
}
}
