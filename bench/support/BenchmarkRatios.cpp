#include "support/BenchmarkRatios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Prints the usual table and keeps each measured run's time per iteration by its name. Repeated
// runs (--benchmark_repetitions) keep every repetition's time; the ratio then uses their median.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    explicit CollectingReporter(BenchmarkClock clock) : m_Clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string& arguments = run.run_name.args;
            const std::string name = run.run_name.function_name + (arguments.empty() ? "" : "/" + arguments);
            const double time =
                m_Clock == BenchmarkClock::kCPUTime ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Iteration)
                m_Times[name].push_back(time);
            else if (run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime)
                m_ReportedMedians[name] = time; // the only time left when aggregates alone are reported
            // Other aggregates (mean, stddev, cv) are not times of one iteration.
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of the name's runs; 0 for a benchmark that did not run.
    double Time(const std::string& name) const
    {
        const auto found = m_Times.find(name);
        if (found != m_Times.end() && !found->second.empty())
            return Median(found->second);
        const auto median = m_ReportedMedians.find(name);
        return median != m_ReportedMedians.end() ? median->second : 0.0;
    }

private:
    BenchmarkClock m_Clock;
    std::map<std::string, std::vector<double>> m_Times;
    std::map<std::string, double> m_ReportedMedians;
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
