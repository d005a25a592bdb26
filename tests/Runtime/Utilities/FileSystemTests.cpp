/*
 * Runs the path and directory helpers against real files, folders and symbolic links in a scratch
 * directory. Each test builds a small tree below the fixture's root, calls the helpers mostly with
 * full paths, and then looks at the disk or at the returned names. Tests of relative paths first
 * make the root the current directory, so the full-path checks come before that step. The lock
 * test uses a File as the holder whose lock the helper has to notice.
 */
#include "Runtime/Utilities/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "Runtime/Utilities/File.h"
#include "TemporaryDirectory.h"

namespace
{
class FileSystemTest : public TemporaryDirectoryTest
{
protected:
    // The name is placed under the test root, but the target is stored as given and need not
    // exist, which is what makes broken links and loops possible. A failed ASSERT leaves only this
    // helper, not the calling test.
    void MakeLink(const std::string& target, std::string_view name) const
    {
        ASSERT_EQ(symlink(target.c_str(), PathIn(name).c_str()), 0) << name;
    }
};
}

TEST_F(FileSystemTest, ExistenceTellsFilesFromDirectories)
{
    MakeFile("file", "x");
    MakeFolder("dir");
    MakeLink(PathIn("file"), "fileLink");
    MakeLink(PathIn("dir"), "dirLink");
    MakeLink(PathIn("nowhere"), "brokenLink");

    struct Row { std::string path; bool file; bool directory; };
    // Links are judged by what they lead to, so a broken one is neither file nor directory. The
    // system walks ".." step by step: "dir/../file" works because dir exists, while
    // "missing/../file" fails although the shortened path would name a real file.
    const Row rows[] = {
        {PathIn("file"), true, false},
        {PathIn("dir"), false, true},
        {PathIn("dir/"), false, true},
        {PathIn("fileLink"), true, false},
        {PathIn("dirLink"), false, true},
        {PathIn("brokenLink"), false, false},
        {PathIn("missing"), false, false},
        {PathIn("dir/../file"), true, false},
        {PathIn("missing/../file"), false, false},
        {"", false, false},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(FileExists(row.path), row.file) << row.path;
        EXPECT_EQ(DirectoryExists(row.path), row.directory) << row.path;
    }
    SetCurrentDirectory(m_Root);
    EXPECT_TRUE(FileExists("file"));
    EXPECT_TRUE(DirectoryExists("dir"));
}

TEST_F(FileSystemTest, CreateDirectory)
{
    MakeFile("file");
    MakeFolder("existing");
    EXPECT_FALSE(CreateDirectory(PathIn("file")));
    // A directory already in place counts as success, whereas a file of that name does not.
    EXPECT_TRUE(CreateDirectory(PathIn("existing")));
    EXPECT_TRUE(CreateDirectory(PathIn("new")));
    struct stat status;
    ASSERT_EQ(stat(PathIn("new").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask can only be read by setting a new one, so it is put back at once. A mask of 022
    // leaves 0755 as it is, and 077 would leave 0700.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0755 & ~mask);
    // Only the last part of the path is made here; a missing parent is a failure and must not be
    // created on the way.
    EXPECT_FALSE(CreateDirectory(PathIn("missing/child")));
    EXPECT_FALSE(Exists("missing"));
    EXPECT_FALSE(CreateDirectory(""));
}

TEST_F(FileSystemTest, CreateDirectoryRecursiveMakesTheMissingParents)
{
    MakeFolder("a");
    EXPECT_TRUE(CreateDirectoryRecursive(PathIn("a/b/c")));
    EXPECT_TRUE(DirectoryExists(PathIn("a/b")));
    EXPECT_TRUE(DirectoryExists(PathIn("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(PathIn("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(PathIn("x/y/z/")));
    EXPECT_TRUE(DirectoryExists(PathIn("x/y/z")));

    MakeFile("a/file");
    // A file in the middle of the path stops the walk, whether one or two levels are still to be
    // made below it.
    EXPECT_FALSE(CreateDirectoryRecursive(PathIn("a/file/c")));
    EXPECT_FALSE(CreateDirectoryRecursive(PathIn("a/file/c/d")));
    EXPECT_FALSE(Exists("a/file/c"));

    // ".." is plain text here: the folder before it is made, then the one it leads to.
    EXPECT_TRUE(CreateDirectoryRecursive(PathIn("p/../q")));
    EXPECT_TRUE(DirectoryExists(PathIn("p")));
    EXPECT_TRUE(DirectoryExists(PathIn("q")));

    EXPECT_FALSE(CreateDirectoryRecursive(""));
    SetCurrentDirectory(m_Root);
    EXPECT_TRUE(CreateDirectoryRecursive("rel/one"));
    EXPECT_TRUE(DirectoryExists(PathIn("rel/one")));
}

TEST_F(FileSystemTest, ListDirectorySkipsIgnoredNames)
{
    MakeFolder("list/sub");
    for (const char* name : {"a.txt", "CVS", "cvs", "Cvs.txt", ".DS_Store", "notes~", "x.TMP", "y.tmp",
                             "keep.tmpl", "tmp", "~tilde"})
        MakeFile(std::string("list/") + name);

    // The set starts with an entry to show that listing adds to it and does not clear it.
    std::set<std::string> entries = {"already there"};
    EXPECT_TRUE(ListDirectory(PathIn("list"), entries));
    const std::string dir = PathIn("list");
    // Left out are CVS in upper or lower case, .DS_Store, and names ending in "~" or in ".tmp" of
    // either case. The near misses stay: "Cvs.txt" and "tmp" are not whole matches, "keep.tmpl"
    // goes on after the ending, and "~tilde" has its mark in front.
    const std::set<std::string> expected = {"already there", dir + "/Cvs.txt", dir + "/a.txt", dir + "/keep.tmpl",
                                            dir + "/sub", dir + "/tmp", dir + "/~tilde"};
    EXPECT_EQ(entries, expected);

    std::set<std::string> withSlash;
    // A trailing slash must not be doubled when names are joined on, or the entry would read
    // "list//a.txt".
    EXPECT_TRUE(ListDirectory(PathIn("list/"), withSlash));
    EXPECT_EQ(withSlash.count(dir + "/a.txt"), 1u);

    std::set<std::string> none;
    EXPECT_FALSE(ListDirectory(PathIn("missing"), none));
    EXPECT_FALSE(ListDirectory(PathIn("list/a.txt"), none));
    EXPECT_TRUE(none.empty());

    SetCurrentDirectory(m_Root);
    std::set<std::string> relative;
    EXPECT_TRUE(ListDirectory("list/sub/..", relative));
    // Entries keep the folder text exactly as it was passed, with ".." left in.
    EXPECT_EQ(relative.count("list/sub/../a.txt"), 1u);
}

TEST_F(FileSystemTest, DeletePathRecursiveRemovesTreesButNotLinkTargets)
{
    MakeFolder("outside");
    MakeFile("outside/keep", "k");
    MakeFolder("tree/a/b");
    MakeFile("tree/.hidden");
    MakeFile("tree/a/CVS");
    MakeFile("tree/a/b/leaf");
    MakeLink(PathIn("outside"), "tree/a/linkToOutside");
    MakeLink(PathIn("outside/keep"), "tree/linkToFile");
    // A walk that followed this link would come back to the top of the tree again and again.
    MakeLink(PathIn("tree"), "tree/a/b/loop");

    // Deletion has to see the names that ListDirectory leaves out, such as CVS here: a directory
    // that still holds one entry cannot be removed.
    EXPECT_TRUE(DeletePathRecursive(PathIn("tree")));
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ(ContentsOf("outside/keep"), "k");

    MakeLink(PathIn("outside"), "topLink");
    EXPECT_TRUE(DeletePathRecursive(PathIn("topLink")));
    EXPECT_FALSE(Exists("topLink"));
    EXPECT_TRUE(Exists("outside/keep"));

    EXPECT_TRUE(DeletePathRecursive(PathIn("outside/keep")));
    EXPECT_FALSE(Exists("outside/keep"));
    EXPECT_FALSE(DeletePathRecursive(PathIn("missing")));
    // Shortening the text to "outside" would delete a real folder; as the path is taken literally,
    // it leads nowhere and the call fails.
    EXPECT_FALSE(DeletePathRecursive(PathIn("missing/../outside")));
    EXPECT_TRUE(Exists("outside"));
    // An empty path would name the current directory: it is refused.
    SetCurrentDirectory(m_Root);
    EXPECT_FALSE(DeletePathRecursive(""));
    EXPECT_TRUE(Exists("outside"));
}

TEST_F(FileSystemTest, IsPathInUseSeesHeldLocks)
{
    MakeFolder("cache/entry/deep");
    MakeFile("cache/entry/deep/data", "d");
    MakeFile("cache/other", "o");
    MakeLink(PathIn("cache"), "cache/entry/loop");
    const std::string data = PathIn("cache/entry/deep/data");

    EXPECT_FALSE(IsPathInUse(data));
    EXPECT_FALSE(IsPathInUse(PathIn("cache")));
    EXPECT_FALSE(IsPathInUse(PathIn("missing")));
    EXPECT_FALSE(IsPathInUse(PathIn("cache/entry/loop"))); // a link to a folder: looked through at the top
    EXPECT_FALSE(IsPathInUse(""));

    File holder;
    ASSERT_TRUE(holder.Open(data, kFileRead));
    ASSERT_TRUE(holder.Lock(kFileLockShared, false));
    // Holder and check run in one process, so this needs locks that belong to the open file, as
    // with flock. Locks owned by the process would not conflict here. A shared lock is already
    // enough to count as use.
    EXPECT_TRUE(IsPathInUse(data));
    // One locked file deep inside marks the folders above it as in use, but not its neighbour
    // "other".
    EXPECT_TRUE(IsPathInUse(PathIn("cache/entry")));
    EXPECT_TRUE(IsPathInUse(PathIn("cache")));
    EXPECT_FALSE(IsPathInUse(PathIn("cache/other")));

    ASSERT_TRUE(holder.Lock(kFileLockRelease, false));
    EXPECT_FALSE(IsPathInUse(PathIn("cache")));
    // The test's own lock was released at once: an exclusive lock can be taken afterwards.
    EXPECT_TRUE(holder.Lock(kFileLockExclusive, false));
    EXPECT_TRUE(IsPathInUse(data));
}
