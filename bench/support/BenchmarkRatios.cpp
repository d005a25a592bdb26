#include "support/BenchmarkRatios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

    // Every repetition's time of the name, in the order they ran; empty when only a median is known.
    std::vector<double> Repetitions(const std::string& name) const
    {
        const auto found = m_Times.find(name);
        return found != m_Times.end() ? found->second : std::vector<double>();
    }

private:
    BenchmarkClock m_Clock;
    std::map<std::string, std::vector<double>> m_Times;
    std::map<std::string, double> m_ReportedMedians;
};

// Removes --ratios_out=<file> from the arguments, which Google Benchmark does not know, and returns
// the file ("" when not given).
std::string TakeRatiosOutArgument(int& argc, char** argv)
{
    static const char kFlag[] = "--ratios_out=";
    std::string path;
    int kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && std::strncmp(argv[i], kFlag, sizeof(kFlag) - 1) == 0)
            path = argv[i] + sizeof(kFlag) - 1;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return path;
}

// The lowest and highest ratio of the two sides' repetitions paired in order, and the number of
// pairs; with no repetitions on a side (aggregates alone reported), the ratio of the medians once.
struct RatioSpread
{
    double low;
    double high;
    size_t pairs;
};

RatioSpread SpreadOf(const std::vector<double>& numerators, const std::vector<double>& denominators, double ratio)
{
    const size_t pairs = std::min(numerators.size(), denominators.size());
    if (pairs == 0)
        return {ratio, ratio, 1};
    RatioSpread spread{numerators[0] / denominators[0], numerators[0] / denominators[0], pairs};
    for (size_t i = 1; i < pairs; ++i)
    {
        const double paired = numerators[i] / denominators[i];
        spread.low = std::min(spread.low, paired);
        spread.high = std::max(spread.high, paired);
    }
    return spread;
}
} // namespace

int RunBenchmarksWithRatios(int& argc, char** argv, const std::string& heading,
                            const std::vector<BenchmarkRatio>& ratios, BenchmarkClock clock)
{
    const std::string ratiosPath = TakeRatiosOutArgument(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FILE* ratiosFile = nullptr;
    if (!ratiosPath.empty() && (ratiosFile = std::fopen(ratiosPath.c_str(), "w")) == nullptr)
    {
        std::fprintf(stderr, "cannot write the ratio file %s\n", ratiosPath.c_str());
        return 1;
    }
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
        if (ratiosFile != nullptr)
        {
            const RatioSpread spread = SpreadOf(reporter.Repetitions(ratio.numerator),
                                                reporter.Repetitions(ratio.denominator), numerator / denominator);
            std::fprintf(ratiosFile, "%s\t%s\t%.6g\t%.6g\t%.6g\t%zu\t%s\n", ratio.numerator.c_str(),
                         ratio.denominator.c_str(), numerator / denominator, spread.low, spread.high, spread.pairs,
                         ratio.note.c_str());
        }
        if (ratio.note.empty())
            std::printf("\n");
        else
            std::printf("  (%s)\n", ratio.note.c_str());
    }
    benchmark::Shutdown();
    if (ratiosFile != nullptr && std::fclose(ratiosFile) != 0)
    {
        std::fprintf(stderr, "cannot write the ratio file %s\n", ratiosPath.c_str());
        return 1;
    }
    return 0;
}
