/*
 * Checks where the data, streaming-assets, cache and documents paths lead once Host has been given
 * a bundle or home folder inside a scratch directory. The fixture undoes those Host settings after
 * each test, because they are not members of the fixture and would otherwise reach the next test.
 */
#include "Runtime/Utilities/ApplicationFolders.h"

#include <gtest/gtest.h>

#include "Platform/Host/Host.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/SystemFolders.h"
#include "TemporaryDirectory.h"

namespace
{
class ApplicationFoldersTest : public TemporaryDirectoryTest
{
protected:
    void TearDown() override
    {
        Host::SetHomeFolder("");
        Host::SetBundleFolder("");
        ResetSystemFoldersForTests();
        TemporaryDirectoryTest::TearDown();
    }
};
}

TEST_F(ApplicationFoldersTest, DataAndStreamingAssetsLieInTheBundle)
{
    MakeFolder("Game.app");
    Host::SetBundleFolder(PathIn("Game.app"));
    ResetSystemFoldersForTests();
    EXPECT_EQ(GetDataPath(), PathIn("Game.app/Data"));
    EXPECT_EQ(GetStreamingAssetsPath(), PathIn("Game.app/Data/Raw"));
}

TEST_F(ApplicationFoldersTest, CacheAndDocumentsAreCreatedWhenMissing)
{
    Host::SetHomeFolder(PathIn("home"));
    const std::string caches = GetCachesFolderPath();
    const std::string documents = GetDocumentsFolderPath();
    ASSERT_FALSE(caches.empty());
    // Asking for the folder path creates nothing; the directory appears only with
    // GetTemporaryCachePath below.
    ASSERT_FALSE(DirectoryExists(caches));

    EXPECT_EQ(GetTemporaryCachePath(), caches);
    EXPECT_TRUE(DirectoryExists(caches));
    EXPECT_EQ(GetPersistentDataPath(), documents);
    EXPECT_TRUE(DirectoryExists(documents));
    // Asking again finds them in place.
    EXPECT_EQ(GetTemporaryCachePath(), caches);
    EXPECT_EQ(GetPersistentDataPath(), documents);
}

TEST_F(ApplicationFoldersTest, FoldersThatCannotBeCreatedGiveEmptyTexts)
{
    // A plain file stands where a parent folder of the home would have to be, so no directory can
    // be made beneath it.
    MakeFile("blocker");
    Host::SetHomeFolder(PathIn("blocker/home"));
    EXPECT_EQ(GetTemporaryCachePath(), "");
    EXPECT_EQ(GetPersistentDataPath(), "");
}
