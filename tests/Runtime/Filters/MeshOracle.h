#pragma once
// Runs the Python reference of the mesh tests (mesh_oracle.py, numpy) on a file of numbers and
// returns its standard output. A test that cannot run it fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::string RunMeshOracle(const std::string& arguments, const std::string& numbers);
// Runs the Python reference of the forward light tests (forward_lights_oracle.py) on a JSON scene.
std::string RunLightsOracle(const std::string& json);
// Runs the Python mesh fixture (mesh_fixture.py) and returns its standard output.
std::string RunMeshFixture(const std::string& arguments);

inline std::string Hex(const uint8_t* data, size_t size)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i)
    {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

inline std::string FloatText(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
    return buffer;
}
