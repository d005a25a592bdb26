#pragma once
// A fixture that makes a fresh temporary directory for each test and removes it afterwards. The
// removal uses the standard library, not the engine's own delete, so the engine code under test
// never cleans up after itself. The current directory is reset around each test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

class TemporaryDirectoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zentro-utils-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot make a temporary directory";
        m_Root = pattern;
        SetCurrentDirectory("");
    }

    void TearDown() override
    {
        SetCurrentDirectory("");
        SetLogCallback(nullptr, false);
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
    }

    std::string PathIn(std::string_view name) const { return m_Root + "/" + std::string(name); }

    // Writes a file with the standard library (independent of the code under test).
    void MakeFile(std::string_view name, std::string_view contents = {}) const
    {
        FILE* file = std::fopen(PathIn(name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << PathIn(name);
        if (!contents.empty())
            std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }

    void MakeFolder(std::string_view name) const
    {
        std::filesystem::create_directories(PathIn(name));
    }

    std::string ContentsOf(std::string_view name) const
    {
        std::string contents;
        if (FILE* file = std::fopen(PathIn(name).c_str(), "rb"))
        {
            char buffer[4096];
            size_t count;
            while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
                contents.append(buffer, count);
            std::fclose(file);
        }
        return contents;
    }

    bool Exists(std::string_view name) const
    {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(PathIn(name), error));
    }

    std::string m_Root;
};
