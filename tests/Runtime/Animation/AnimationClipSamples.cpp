// Writes clip files with SerializedFileWriter into a folder, as fuzzing seeds of the serialized-file
// fuzzer (which reads AnimationClip objects):
//   clips.assets   a clip with rotation, position, scale and float curves and three events (path
//                  ID 1), the same clip compressed (2), and a compressed clip whose keys start
//                  below 0 (3)
// Usage: zentro_animation_clip_samples FOLDER

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "tests/support/EngineClasses.h"

namespace
{
// Builds three clips in memory, writes them to one serialized file and reports success through the
// exit code. MakeClip fills a clip with curves and events, and main hands the clips to the writer
// under path IDs 1 to 3. The class must be registered before the first clip is produced, and the
// clips must be destroyed before the classes are cleaned up. The caller of MakeClip has to destroy
// the clip it gets.
AnimationClip* MakeClip(const char* name, bool compressed, float firstTime)
{
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    clip->SetName(name);
    clip->m_Compressed = compressed;
    clip->m_WrapMode = 2;
    QuaternionCurve rotation;
    rotation.path = "Body/Arm";
    for (int i = 0; i < 4; ++i)
    {
        KeyframeTpl<Quaternionf> key(firstTime + 0.25f * static_cast<float>(i), Quaternionf{0, 0.3f * i, 0, 1.0f - 0.2f * i});
        key.inSlope = Quaternionf{0, 0.5f, 0, -0.1f};
        // The third key leaves with a different w slope than it arrives with. In- and out-slopes
        // then can't share storage, so a compressed record of these 4 keys holds 32 slope items
        // instead of 16.
        key.outSlope = Quaternionf{0, 0.5f, 0, i == 2 ? 0.3f : -0.1f};
        rotation.curve.GetKeysForWriting().push_back(key);
    }
    clip->m_RotationCurves.push_back(rotation);
    Vector3Curve position;
    position.path = "Body";
    position.curve.GetKeysForWriting().emplace_back(firstTime, Vector3f(0, 0, 0));
    position.curve.GetKeysForWriting().emplace_back(1.0f, Vector3f(1, 2, 3));
    clip->m_PositionCurves.push_back(position);
    clip->m_ScaleCurves.push_back(position);
    FloatCurve intensity;
    intensity.path = "Lamp";
    intensity.attribute = "m_Intensity";
    intensity.classID = 108;
    // The float curve and the events ignore firstTime, so in the clip starting at -0.5 only the
    // transform curves begin below 0.
    intensity.curve.GetKeysForWriting().emplace_back(0.0f, 1.0f);
    intensity.curve.GetKeysForWriting().emplace_back(1.0f, 0.0f);
    clip->m_FloatCurves.push_back(intensity);
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        AnimationEvent event;
        event.time = t;
        event.functionName = "OnStep";
        event.data = "step";
        // Gives 0, 1 and 2 for the three times.
        event.intParameter = static_cast<int32_t>(t * 2);
        clip->m_Events.push_back(event);
    }
    return clip;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    RegisterClassesWith({
        {AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr},
    });
    Object::CallInitializeClass();
    SerializedFileWriter writer;
    std::vector<AnimationClip*> clips = {MakeClip("Plain", false, 0.0f), MakeClip("Compressed", true, 0.0f),
                                         MakeClip("Early", true, -0.5f)};
    bool written = true;
    // AddObject stands before the && so that it still runs for the remaining clips after one has
    // failed.
    for (size_t i = 0; i < clips.size(); ++i)
        written = writer.AddObject(static_cast<int32_t>(i + 1), *clips[i]) && written;
    // The file is written only when all clips were added; otherwise the program exits with 1,
    // while wrong usage gives 2.
    written = written && writer.WriteToFile(std::string(argv[1]) + "/clips.assets");
    for (AnimationClip* clip : clips)
        Object::DestroyObject(clip);
    Object::CleanupAllClasses();
    return written ? 0 : 1;
}
