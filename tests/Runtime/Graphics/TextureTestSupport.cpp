/*
 * Gives texture tests a small engine to run in: registered classes, fixed graphics capabilities, a
 * capturing device, a temporary folder and a persistent manager. SetUp replaces global state and
 * TearDown puts it back, so tests do not affect each other. The free functions run outside tools
 * and read their files, so that results can be compared with independent decoders.
 */
#include "TextureTestSupport.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "support/EngineClasses.h"

void TextureFixture::SetUp()
{
    RegisterClassesWith({
        {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
        {Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, &Texture2D::CleanupClass},
        {Cubemap::kClassID, &Cubemap::RegisterClassInfo, nullptr, nullptr},
        {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
    });
    MessageHandler& handler = MessageHandler::Instance();
    handler.AssignMessageIDs();
    Object::CallInitializeClass();
    handler.BuildDispatchTables();

    // The whole structure is saved before the first change, for TearDown to restore.
    m_SavedCaps = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    // Everything is switched off first, so the supported formats are exactly those listed next,
    // whatever was set before.
    for (bool& flag : caps.supportsTextureFormat)
        flag = false;
    for (int f : {1, 2, 3, 4, 7, 37})
        caps.supportsTextureFormat[f] = true;
    caps.hasRenderToTexture = true;
    caps.maxRenderTextureSize = 2048;
    caps.npotLevel = 1;
    for (int f : {0, 1, 4, 5})
        caps.supportsRenderTextureFormat[f] = true;
    SetGfxDevice(&m_Device);

    // mkdtemp replaces the X characters in place, so this has to be a writable array. If it fails,
    // m_Folder stays empty and TearDown skips the removal.
    char pattern[] = "/tmp/zentro-textures-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        FAIL() << "cannot make a temporary folder";
    m_Folder = pattern;
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

void TextureFixture::TearDown()
{
    std::vector<Object*> alive;
    // The pointers are collected first and destroyed afterwards, while the manager and device are
    // still in place.
    Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
    for (Object* object : alive)
        Object::DestroyObject(object);
    m_Created.clear();
    m_Manager.reset();
    SetGfxDevice(nullptr);
    GetGraphicsCaps() = m_SavedCaps;
    ClassRegistryFixture::TearDown();
    // With an error code, remove_all reports a failure without throwing.
    std::error_code error;
    if (!m_Folder.empty())
        std::filesystem::remove_all(m_Folder, error);
}

std::string TextureFixture::WriteFile(const std::string& name, const std::vector<std::pair<int32_t, Object*>>& objects)
{
    SerializedFileWriter writer;
    for (const auto& [pathID, object] : objects)
    {
        EXPECT_TRUE(writer.AddObject(pathID, *object)) << "path ID " << pathID;
        // Each object is destroyed once serialized, so the caller's pointers are dead on return
        // and a later load builds a new object.
        Object::DestroyObject(object);
    }
    const std::string path = m_Folder + "/" + name;
    EXPECT_TRUE(writer.WriteToFile(path)) << path;
    return path;
}

::testing::AssertionResult RunTool(const std::string& command)
{
    // Status is the raw value from std::system; on Linux an exit code of 1 appears as 256.
    const int status = std::system((command + " 2>&1").c_str());
    if (status != 0)
        return ::testing::AssertionFailure() << "`" << command << "` failed with status " << status;
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, so callers see the failure in the size.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ReadPNM(const std::vector<uint8_t>& file, int& width, int& height, int& channels, std::vector<uint8_t>& pixels)
{
    size_t at = 0;
    auto token = [&]() {
        std::string text;
        while (at < file.size())
        {
            const char c = static_cast<char>(file[at]);
            if (c == '#')
                while (at < file.size() && file[at] != '\n')
                    ++at;
            else if (std::isspace(static_cast<unsigned char>(c)))
            {
                // Takes exactly one whitespace byte after a token. After the 255, at therefore
                // points to the first pixel, even if that pixel's value looks like a space.
                ++at;
                if (!text.empty())
                    return text;
            }
            else
            {
                text += c;
                ++at;
            }
        }
        return text;
    };
    const std::string magic = token();
    if (magic != "P6" && magic != "P5")
        return false;
    channels = magic == "P6" ? 3 : 1;
    width = std::atoi(token().c_str());
    height = std::atoi(token().c_str());
    if (std::atoi(token().c_str()) != 255)
        return false;
    // Sizes are checked before copying: a 2 x 2 P6 picture needs 12 bytes. On a false return
    // pixels is untouched, though the other outputs may already be set.
    const size_t bytes = static_cast<size_t>(width) * height * channels;
    if (file.size() - at < bytes)
        return false;
    pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    return true;
}
