// Clips loaded through the persistent manager: the sample Data folder's clips that the data
// builder writes (plain, compressed and starting below 0), and clips the engine's own writer puts
// into a serialized file, with one damaged compressed curve among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"

namespace
{
// Reads AnimationClip objects out of serialized files through a PathNamePersistentManager and
// checks what arrives field by field. The fixture registers the clip class before it creates the
// manager and a temporary folder, and Load turns a file path and a path ID into a clip. The tests
// differ in where the file comes from: the sample data, SerializedFileWriter, or a Python script
// that also parses the engine's output. Plain and compressed clips with the same content are
// compared within the precision the packing leaves. TearDown destroys the objects while their
// class and the manager still exist.
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

class AnimationClipData : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesWith({
            {AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr},
        });
        Object::CallInitializeClass();
        m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zentro-clips-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }

    void TearDown() override
    {
        // Gathers the objects first and destroys them afterwards, so the search is finished before
        // the set of live objects changes. Asking for the base class ID covers loaded clips as
        // well as those a test produced itself.
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Manager.reset();
        // The hooks are global state, so they are cleared here and the next test starts without
        // them.
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // can't be removed doesn't fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }

    // Gives null both when the load fails and when the path ID belongs to an object of another
    // class; the class ID check is what makes the static_cast valid. The caller must not delete
    // the clip, as TearDown destroys it.
    AnimationClip* Load(const std::string& path, int32_t pathID)
    {
        Object* object = m_Manager->LoadObject(m_Manager->InstanceIDFromPathAndLocalID(path, pathID));
        return object != nullptr && object->GetClassID() == AnimationClip::kClassID ? static_cast<AnimationClip*>(object)
                                                                                     : nullptr;
    }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::string m_Folder;
};
} // namespace

TEST_F(AnimationClipData, SampleClipsOfTheFirstLevelLoad)
{
    const std::string path = kDataFolder + "/sharedassets0.assets";
    // The three sample clips follow one another in the content file; the first one's path ID comes
    // from the file's object table, so objects authored before them do not move the checks.
    int32_t first = 0;
    {
        SerializedFile file;
        ASSERT_TRUE(file.InitializeFromFile(path, nullptr, 4096, 4, 0, 0)) << file.GetErrorDescription();
        // Finds the lowest path ID among the clips, with 0 standing for none found yet. With clips
        // at 12, 10 and 11, first becomes 12, then 10, and 11 leaves it alone.
        for (const ObjectTableEntry& entry : file.GetObjectTable())
            if (entry.classID == AnimationClip::kClassID && (first == 0 || entry.pathID < first))
                first = entry.pathID;
    }
    ASSERT_NE(0, first);
    ConsoleCapture capture;
    AnimationClip* walk = Load(path, first);
    // The second and third clip are reached by adding to the first ID, so the three clips must
    // keep consecutive path IDs.
    AnimationClip* compressed = Load(path, first + 1);
    AnimationClip* early = Load(path, first + 2);
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(compressed, nullptr);
    ASSERT_NE(early, nullptr);
    // Capturing began just before the three loads, so an empty log means that none of them printed
    // a message.
    EXPECT_EQ(capture.Take(), "");
    EXPECT_STREQ(walk->GetName(), "Walk");
    EXPECT_FALSE(walk->m_Compressed);
    EXPECT_TRUE(compressed->m_Compressed);
    EXPECT_EQ(walk->m_WrapMode, 2);
    EXPECT_EQ(walk->m_SampleRate, 30.0f);
    ASSERT_EQ(walk->m_Events.size(), 3u);
    EXPECT_EQ(walk->m_Events[1].data, "middle");
    EXPECT_EQ(walk->m_Events[2].intParameter, 3);
    EXPECT_EQ(walk->GetRange(), std::make_pair(0.0f, 1.0f));

    ASSERT_EQ(walk->m_RotationCurves.size(), 1u);
    ASSERT_EQ(compressed->m_RotationCurves.size(), 1u);
    EXPECT_EQ(compressed->m_RotationCurves[0].path, "Body");
    const auto& plainKeys = walk->m_RotationCurves[0].curve.GetKeys();
    const auto& packedKeys = compressed->m_RotationCurves[0].curve.GetKeys();
    ASSERT_EQ(plainKeys.size(), packedKeys.size());
    for (size_t i = 0; i < plainKeys.size(); ++i)
    {
        // Compressed times are kept in whole hundredths of a second, so a key may move by just
        // under 0.01.
        EXPECT_NEAR(packedKeys[i].time, plainKeys[i].time, 0.01f);
        EXPECT_NEAR(packedKeys[i].value.y, plainKeys[i].value.y, 0.003f);
        EXPECT_NEAR(packedKeys[i].value.w, plainKeys[i].value.w, 0.003f);
        // Slopes are packed as six-bit codes, which give 63 steps. Over a span of 0.9 one step is
        // about 0.0143, and 1e-5 is added for float rounding.
        EXPECT_NEAR(packedKeys[i].outSlope.y, plainKeys[i].outSlope.y, 0.9f / 63.0f + 1e-5f);
    }
    // Compared exactly, because the compressed flag changes how rotation curves are stored and
    // leaves position curves alone.
    EXPECT_EQ(compressed->m_PositionCurves[0].curve.GetKeys()[1].value, walk->m_PositionCurves[0].curve.GetKeys()[1].value);

    EXPECT_EQ(early->GetRange(), std::make_pair(-0.5f, 1.0f));
}

TEST_F(AnimationClipData, EngineWrittenClipsLoadAndADamagedCurveIsDroppedAlone)
{
    // Builds a clip with two rotation curves that differ only in their path. The clip isn't freed
    // here; TearDown finds and destroys it.
    auto make = [](const char* name, bool compressed) {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject,
                                                                 kCreationModeNormal));
        clip->SetName(name);
        clip->m_Compressed = compressed;
        QuaternionCurve curve;
        curve.path = "Root";
        KeyframeTpl<Quaternionf> a(0.0f, Quaternionf{0, 0, 0, 1}), b(1.0f, Quaternionf{0, 1, 0, 0});
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = Quaternionf{0, 0, 0, 0};
        curve.curve.GetKeysForWriting() = {a, b};
        clip->m_RotationCurves.push_back(curve);
        clip->m_RotationCurves.push_back(curve);
        clip->m_RotationCurves[1].path = "Root/Arm";
        return clip;
    };
    AnimationClip* plain = make("Plain", false);
    AnimationClip* packed = make("Packed", true);
    SerializedFileWriter writer;
    // The first argument becomes the path ID that Load uses below. The packed clip is added
    // second, and the byte search further down relies on its data coming last.
    EXPECT_TRUE(writer.AddObject(1, *plain));
    EXPECT_TRUE(writer.AddObject(2, *packed));
    const std::string path = m_Folder + "/clips.assets";
    EXPECT_TRUE(writer.WriteToFile(path));

    // The second compressed record's quaternion data loses a byte: find its count (8 bytes for two
    // rotations) after the second path and make it 7, keeping the file's length.
    std::vector<uint8_t> bytes;
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        uint8_t buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
    }
    const std::string marker = "Root/Arm";
    // The path occurs in both clips, so a search for the first match would stop in the plain clip,
    // which has no packed data to damage.
    auto at = std::find_end(bytes.begin(), bytes.end(), marker.begin(), marker.end());   // the packed clip's
    ASSERT_NE(at, bytes.end());
    // After the path: times (count, data count, data, bit size), then values: count 2, data count 8.
    const uint8_t valuesHeader[] = {2, 0, 0, 0, 8};
    // The pattern is a little-endian 32-bit count of 2 and the low byte of the data count. The
    // times before it also hold 2 items, but 0 and 100 at 7 bits take 14 bits, or 2 bytes, so
    // their header reads 2, 0, 0, 0, 2 and is passed over.
    auto values = std::search(at, bytes.end(), std::begin(valuesHeader), std::end(valuesHeader));
    ASSERT_NE(values, bytes.end());
    *(values + 4) = 7;
    // The damaged bytes go to a path of their own, since the manager identifies objects by path
    // and local ID and the intact file is loaded as well.
    const std::string damaged = m_Folder + "/damaged.assets";
    {
        FILE* file = std::fopen(damaged.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    // Loading the intact file first shows that both curves survive there, so a curve lost below is
    // due to the changed byte alone.
    AnimationClip* loadedPlain = Load(path, 1);
    AnimationClip* loadedPacked = Load(path, 2);
    ASSERT_NE(loadedPlain, nullptr);
    ASSERT_NE(loadedPacked, nullptr);
    EXPECT_EQ(loadedPlain->m_RotationCurves.size(), 2u);
    EXPECT_EQ(loadedPacked->m_RotationCurves.size(), 2u);

    ConsoleCapture capture;
    AnimationClip* hurt = Load(damaged, 2);
    const std::string log = capture.Take();
    ASSERT_NE(hurt, nullptr) << log;
    ASSERT_EQ(hurt->m_RotationCurves.size(), 1u) << log;
    EXPECT_EQ(hurt->m_RotationCurves[0].path, "Root");
    // The message has to name both the clip and the curve's path. Only its beginning is compared,
    // which leaves room for a reason after it.
    EXPECT_NE(log.find("Animation clip 'Packed': compressed rotation curve 'Root/Arm' is damaged"), std::string::npos)
        << log;
}

TEST_F(AnimationClipData, PythonWrittenClipsLoadAndEngineWrittenClipsParseThere)
{
    const std::string write = std::string("/usr/bin/python3 ") + ZENTRO_CLIP_FIXTURE + " write " + m_Folder;
    // A status other than 0, for example because the script failed, ends the test here, as there
    // would be no dependable file to load.
    ASSERT_EQ(std::system(write.c_str()), 0) << write;
    const std::string path = m_Folder + "/clips.assets";
    ConsoleCapture capture;
    AnimationClip* plain = Load(path, 1);
    AnimationClip* packed = Load(path, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(capture.Take(), "");
    // Apart from the rotation keys, the two forms must agree exactly, so one set of expectations
    // serves both clips.
    for (AnimationClip* clip : {plain, packed})
    {
        SCOPED_TRACE(clip->GetName());
        EXPECT_EQ(clip->m_SampleRate, 24.0f);
        EXPECT_EQ(clip->m_WrapMode, 4);
        EXPECT_EQ(clip->m_Bounds, AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        ASSERT_EQ(clip->m_Events.size(), 2u);
        EXPECT_EQ(clip->m_Events[0].data, "left");
        EXPECT_EQ(clip->m_Events[0].intParameter, 7);
        EXPECT_EQ(clip->m_Events[1].messageOptions, 1);
        ASSERT_EQ(clip->m_FloatCurves.size(), 1u);
        EXPECT_EQ(clip->m_FloatCurves[0].attribute, "m_Intensity");
        EXPECT_EQ(clip->m_FloatCurves[0].classID, 108);
        EXPECT_EQ(clip->m_FloatCurves[0].curve.GetPostInfinityInternal(), 1);
        ASSERT_EQ(clip->m_ScaleCurves.size(), 1u);
        EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 2.0f));
        ASSERT_EQ(clip->m_RotationCurves.size(), 1u);
        EXPECT_EQ(clip->m_RotationCurves[0].path, "Body");
    }
    const auto& exact = plain->m_RotationCurves[0].curve.GetKeys();
    const auto& decoded = packed->m_RotationCurves[0].curve.GetKeys();
    ASSERT_EQ(exact.size(), decoded.size());
    for (size_t i = 0; i < exact.size(); ++i)
    {
        EXPECT_NEAR(decoded[i].time, exact[i].time, 0.01f);
        EXPECT_NEAR(decoded[i].value.y, exact[i].value.y, 0.003f);
        // One six-bit step over a slope span of 0.75 is about 0.0119.
        EXPECT_NEAR(decoded[i].inSlope.y, exact[i].inSlope.y, 0.75f / 63.0f + 1e-5f);
    }

    // The engine's own file of both forms decodes in the fixture with nothing left over.
    SerializedFileWriter writer;
    // These are the clips just read from the script's file, so the same content now makes the trip
    // in the other direction.
    EXPECT_TRUE(writer.AddObject(1, *plain));
    EXPECT_TRUE(writer.AddObject(2, *packed));
    const std::string ours = m_Folder + "/ours.assets";
    EXPECT_TRUE(writer.WriteToFile(ours));
    // The parsed output is sent to a file in the temporary folder; the test judges only the exit
    // status.
    const std::string parse = std::string("/usr/bin/python3 ") + ZENTRO_CLIP_FIXTURE + " parse " + ours + " > " +
                              m_Folder + "/parsed.json";
    EXPECT_EQ(std::system(parse.c_str()), 0) << parse;
}
