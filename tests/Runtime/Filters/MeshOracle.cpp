/*
 * Runs the Python helper scripts through a shell pipe and hands their whole output back as a
 * string. The two oracle calls share one path that first puts the input in a temporary file and
 * passes its name as the last argument, while the fixture call passes its arguments straight
 * through. A pipe that cannot be opened or a non-zero exit status is recorded as a test failure,
 * and the caller still gets whatever text was read.
 */
#include "MeshOracle.h"

namespace
{
std::string RunOracle(const char* script, const std::string& arguments, const std::string& numbers)
{
    // The process ID keeps test processes running side by side apart. Calls within one process
    // reuse the same name, so they must not overlap.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mesh_oracle_" + std::to_string(getpid()) + ".txt")).string();
    {
        // The inner block closes the stream, which flushes the numbers to disk before the script
        // opens the file.
        std::ofstream file(path);
        file << numbers;
    }
    const std::string command = std::string("/usr/bin/python3 -B ") + script + std::string(" ") + arguments + " " + path;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    // pclose waits for the script to end, so the input file is removed after its last use.
    const int status = pclose(pipe);
    std::filesystem::remove(path);
    EXPECT_EQ(0, status) << command << " failed: " << output;
    return output;
}
}

std::string RunMeshOracle(const std::string& arguments, const std::string& numbers)
{
    return RunOracle(ZENTRO_MESH_ORACLE, arguments, numbers);
}

std::string RunLightsOracle(const std::string& json)
{
    return RunOracle(ZENTRO_LIGHTS_ORACLE, "", json);
}

std::string RunMeshFixture(const std::string& arguments)
{
    const std::string command = std::string("/usr/bin/python3 -B ") + ZENTRO_MESH_FIXTURE + " " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    EXPECT_EQ(0, pclose(pipe)) << command << " failed: " << output;
    return output;
}
