#include "support/BenchmarkRatios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace
{
// Prints the usual table and keeps each measured run's time per iteration by its name.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    explicit CollectingReporter(BenchmarkClock clock) : m_Clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Aggregates of repetitions (mean, stddev) are not times of one iteration.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string& arguments = run.run_name.args;
            const std::string name = run.run_name.function_name + (arguments.empty() ? "" : "/" + arguments);
            m_Times[name] = m_Clock == BenchmarkClock::kCPUTime ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 for a benchmark that did not run.
    double Time(const std::string& name) const
    {
        const auto found = m_Times.find(name);
        return found != m_Times.end() ? found->second : 0.0;
    }

private:
    BenchmarkClock m_Clock;
    std::map<std::string, double> m_Times;
};
} // namespace

int RunBenchmarksWithRatios(int& argc, char** argv, const std::string& heading,
                            const std::vector<BenchmarkRatio>& ratios, BenchmarkClock clock)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter(clock);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool headingPrinted = false;
    for (const BenchmarkRatio& ratio : ratios)
    {
        const double numerator = reporter.Time(ratio.numerator);
        const double denominator = reporter.Time(ratio.denominator);
        if (numerator <= 0.0 || denominator <= 0.0)
            continue;
        if (!headingPrinted)
        {
            std::printf("\n%s\n", heading.c_str());
            headingPrinted = true;
        }
        std::printf("%s / %s = %.2f", ratio.numerator.c_str(), ratio.denominator.c_str(), numerator / denominator);
        if (ratio.note.empty())
            std::printf("\n");
        else
            std::printf("  (%s)\n", ratio.note.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
