// Keyframe curve evaluation: 1,000 float curves of 8 keys, each sampled at 60 successive times (a
// second of frames), through the cached and the uncached evaluation, against a plain loop that
// finds the segment and evaluates its cubic directly over the same keys.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"
#include "support/BenchmarkRatios.h"

namespace
{
// Evaluates one set of random curves in three ways and reports the two engine evaluations relative
// to a hand-written one. Data builds the curves and sample times once, and the three benchmarks
// walk them in the same order and add up the results, so they differ only in the evaluation call.
// The sum is handed to DoNotOptimize, which keeps the compiler from dropping the work.
constexpr int kCurveCount = 1000;
constexpr int kKeyCount = 8;
constexpr int kSampleCount = 60;

struct Fixture
{
    Fixture()
    {
        // A fixed seed gives every run of the program the same curves.
        std::mt19937 random(27);
        std::uniform_real_distribution<float> value(-5.0f, 5.0f);
        // Gaps are positive, so key times strictly increase and no segment has zero length. Seven
        // gaps make a curve 0.35 to 2.1 seconds long, so some curves end before the last sample at
        // 59/60 and are read past their last key.
        std::uniform_real_distribution<float> gap(0.05f, 0.3f);
        curves.resize(kCurveCount);
        for (AnimationCurve& curve : curves)
        {
            std::vector<Keyframe> keys(kKeyCount);
            float t = 0.0f;
            for (Keyframe& key : keys)
            {
                key.time = t;
                key.value = value(random);
                key.inSlope = value(random);
                key.outSlope = value(random);
                t += gap(random);
            }
            curve.SetKeys(keys.data(), keys.size());
        }
        for (int i = 0; i < kSampleCount; ++i)
            times.push_back(static_cast<float>(i) / 60.0f);
    }
    std::vector<AnimationCurve> curves;
    std::vector<float> times;
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// The same Hermite segment the curve evaluates, found by a linear walk over the keys.
float PlainEvaluate(const AnimationCurve::KeyframeContainer& keys, float t)
{
    // The two early returns hold the end values and also bound the walk below: t is then less than
    // the last key's time, so the loop stops before i + 1 leaves the array. The keys must not be
    // empty.
    if (t <= keys.front().time)
        return keys.front().value;
    if (t >= keys.back().time)
        return keys.back().value;
    size_t i = 0;
    while (keys[i + 1].time < t)
        ++i;
    const Keyframe& a = keys[i];
    const Keyframe& b = keys[i + 1];
    const float dx = b.time - a.time;
    const float s = (t - a.time) / dx;
    const float s2 = s * s, s3 = s2 * s;
    // Slopes are per second, so they are scaled by the segment length dx. Halfway, at s = 0.5, the
    // values weigh 0.5 each and the slopes 0.125 and -0.125 times dx; values 1 and 3 with flat
    // slopes give 2.
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dx * a.outSlope + (s3 - s2) * dx * b.inSlope +
           (-2 * s3 + 3 * s2) * b.value;
}

void EvaluateCached(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Time is the outer loop, as in a game: all 1,000 curves are read for one frame before any
        // is read for the next.
        for (float t : data.times)
            for (const AnimationCurve& curve : data.curves)
                sum += curve.Evaluate(t);
        benchmark::DoNotOptimize(sum);
    }
}

void EvaluateUncached(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : data.times)
            for (const AnimationCurve& curve : data.curves)
                sum += curve.EvaluateUncached(t);
        benchmark::DoNotOptimize(sum);
    }
}

void EvaluatePlain(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : data.times)
            for (const AnimationCurve& curve : data.curves)
                sum += PlainEvaluate(curve.GetKeys(), t);
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(EvaluateCached)->Name("Curves/cached")->Unit(benchmark::kMicrosecond);
BENCHMARK(EvaluateUncached)->Name("Curves/uncached")->Unit(benchmark::kMicrosecond);
BENCHMARK(EvaluatePlain)->Name("Curves/plain")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The names must equal those registered above, and both ratios use the plain loop as their
    // base.
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (1,000 curves of 8 keys at 60 times):",
                                   {{"Curves/cached", "Curves/plain", "cached evaluation"},
                                    {"Curves/uncached", "Curves/plain", "uncached evaluation"}},
                                   BenchmarkClock::kCPUTime);
}
