#pragma once
// Runs the benchmarks chosen on the command line with the usual console table, then prints the
// ratios between named results, one "A / B = ratio" line each. With --benchmark_repetitions each
// side is the median of its repetitions. --ratios_out=<file> also writes the ratios to the file, one
// tab-separated line each (scripts/bench reads them): numerator, denominator, the ratio of the
// medians, the lowest and highest ratio of the two sides' repetitions paired in order, the number
// of pairs and the note.

#include <string>
#include <vector>

// Names are as the table shows them without the "/min_time:..." part: "Load", "Manager/16",
// "MatrixMultiply/engine".
struct BenchmarkRatio
{
    std::string numerator;
    std::string denominator;
    std::string note; // printed after the ratio when not empty
};

enum class BenchmarkClock
{
    kRealTime,
    kCPUTime
};

// Initializes Google Benchmark from the command line, runs the chosen benchmarks, then prints the
// heading and the ratios whose two sides were both measured (a filtered-out or failed benchmark
// leaves its ratios out), and shuts the library down. Returns the process's exit code: 1 for
// arguments it does not know or a ratio file it cannot write, else 0.
int RunBenchmarksWithRatios(int& argc, char** argv, const std::string& heading,
                            const std::vector<BenchmarkRatio>& ratios, BenchmarkClock clock);
