/*
 * Checks the path helpers as plain text operations: joining, taking a path apart, turning
 * backslashes round and cutting a string at a separator. Most tests walk a table of inputs and
 * expected results and print the input when a row fails. The last test works on shared state, the
 * current directory, which it expects to be empty at the start and empties again at the end.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PathNameUtilityTest, PathJoinPutsOneSeparatorAtTheSeam)
{
    struct Row { const char* a; const char* b; const char* joined; };
    const Row rows[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"", "b", "b"},
        {"a/", "", "a/"},
        {"", "", ""},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"/", "/", "/"},
        {"a//", "//b", "a///b"},   // only one separator is dropped
        {"/data", "../x", "/data/../x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PathJoin(row.a, row.b), row.joined) << row.a << " + " << row.b;
    // The separator is a parameter, and the seam rule follows it: with '\\' one of two meeting
    // backslashes is dropped, and a missing one is added.
    EXPECT_EQ(PathJoin("a\\", "\\b", '\\'), "a\\b");
    EXPECT_EQ(PathJoin("a", "b", '\\'), "a\\b");
}

TEST(PathNameUtilityTest, ComponentsParentsAndExtensions)
{
    struct Row { const char* path; const char* last; const char* parent; const char* withoutExtension; };
    // "dir.x/file" keeps its full text because its only dot lies before the last slash. "/file"
    // has the parent "", not "/", so joining parent and name again gives the relative "file".
    const Row rows[] = {
        {"dir/file.tar.gz", "file.tar.gz", "dir", "dir/file.tar"},
        {"dir.x/file", "file", "dir.x", "dir.x/file"},
        {"file", "file", "", "file"},
        {"file.txt", "file.txt", "", "file"},
        {"/abs/path/", "", "/abs/path", "/abs/path/"},
        {"/file", "file", "", "/file"},
        {"", "", "", ""},
        {"a/../b.c", "b.c", "a/..", "a/../b"},
        {"../..", "..", "..", "../."},   // plain text: the last "." after the last "/" counts
        {"dir/.hidden", ".hidden", "dir", "dir/"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(PathLastComponent(row.path), row.last) << row.path;
        EXPECT_EQ(PathParent(row.path), row.parent) << row.path;
        EXPECT_EQ(PathWithoutExtension(row.path), row.withoutExtension) << row.path;
    }
    EXPECT_EQ(AppendPathExtension("level0", "assets"), "level0.assets");
    EXPECT_EQ(AppendPathExtension("level0", ""), "level0");
}

TEST(PathNameUtilityTest, BackslashesAndSplitting)
{
    std::string path = "C:\\Data\\\\Managed\\x.dll";
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ(path, "C:/Data//Managed/x.dll");

    struct Row { const char* text; char separator; std::vector<std::string> pieces; };
    // Empty pieces are dropped, so a piece's index does not tell how many separators came before
    // it.
    const Row rows[] = {
        {"a/b/c", '/', {"a", "b", "c"}},
        {"//a//b/", '/', {"a", "b"}},
        {"", '/', {}},
        {"///", '/', {}},
        {"abc", '/', {"abc"}},
        {"x,y", ',', {"x", "y"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SplitString(row.text, row.separator), row.pieces) << row.text;
}

TEST(PathNameUtilityTest, RelativePathsResolveAgainstTheCurrentDirectory)
{
    EXPECT_EQ(GetCurrentDirectory(), "");
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_EQ(MakeAbsolutePath("mainData"), "mainData");

    SetCurrentDirectory("/bundle/Data");
    EXPECT_EQ(GetCurrentDirectory(), "/bundle/Data");
    EXPECT_EQ(MakeAbsolutePath("mainData"), "/bundle/Data/mainData");
    // The ".." stays in the result: the path is made absolute but not simplified.
    EXPECT_EQ(MakeAbsolutePath("../x"), "/bundle/Data/../x");
    EXPECT_EQ(MakeAbsolutePath("/etc/y"), "/etc/y");
    EXPECT_EQ(MakeAbsolutePath(""), "/bundle/Data");
    // The directory outlives the test, so it is cleared for whichever test runs next.
    SetCurrentDirectory("");
    EXPECT_EQ(MakeAbsolutePath("mainData"), "mainData");
}
