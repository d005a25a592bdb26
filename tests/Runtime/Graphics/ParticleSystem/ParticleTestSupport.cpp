/*
 * Runs the Python model through a shell pipe and parses each printed line into a row of doubles
 * for tests to compare against.
 */
#include "ParticleTestSupport.h"

std::vector<std::vector<double>> RunParticleOracle(const std::string& arguments)
{
    std::vector<std::vector<double>> lines;
    const std::string command = std::string("/usr/bin/python3 ") + ZENTRO_PARTICLE_ORACLE + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
    {
        std::istringstream in(buffer);
        std::vector<double> numbers;
        double value;
        // Stops at the first token that isn't a number, so a line starting with text yields no
        // row.
        while (in >> value)
            numbers.push_back(value);
        if (!numbers.empty())
            lines.push_back(numbers);
    }
    // Waits for the child to exit; a nonzero status fails the test, yet the rows read are still
    // returned.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    EXPECT_FALSE(lines.empty()) << command;
    return lines;
}
