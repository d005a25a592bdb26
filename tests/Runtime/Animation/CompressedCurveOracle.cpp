// Reads rotation curves from stdin and prints the bytes of their compressed records as the
// engine's writer stores them (hex, one line per curve), for compressed_curve_oracle_test.py:
//   n pre post  then n lines "time x y z w inX inY inZ inW outX outY outZ outW"; repeated to EOF.
#include <cstdio>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

int main()
{
    int n = 0, pre = 0, post = 0;
    while (std::scanf("%d %d %d", &n, &pre, &post) == 3)
    {
        QuaternionCurve curve;
        curve.path = "Root/Bone";
        for (int i = 0; i < n; ++i)
        {
            KeyframeTpl<Quaternionf> key;
            float* fields[] = {&key.time,       &key.value.x,    &key.value.y,    &key.value.z,    &key.value.w,
                               &key.inSlope.x,  &key.inSlope.y,  &key.inSlope.z,  &key.inSlope.w,  &key.outSlope.x,
                               &key.outSlope.y, &key.outSlope.z, &key.outSlope.w};
            for (float* field : fields)
                if (std::scanf("%f", field) != 1)
                    return 1;
            curve.curve.GetKeysForWriting().push_back(key);
        }
        curve.curve.SetInfinityInternal(pre, post);
        CompressedAnimationCurve record;
        record.CompressQuaternionCurve(curve);
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        MemoryCacheWriter sink(buffer);
        BinaryWriter writer;
        writer.Init(sink, kNoTransferOptions);
        writer.Transfer(record, "record");
        size_t written = 0;
        if (!writer.Complete(written))
            return 1;
        for (size_t i = 0; i < written; ++i)
            std::printf("%02x", buffer[i]);
        std::printf("\n");
    }
    return 0;
}
