#pragma once
// What the tests on a real OpenGL ES context share: opening the Host's headless surface with a
// current context, running an independent capability probe and spelling flag tables as it does,
// and recording the engine's log messages while a test looks at what a call reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "Runtime/Utilities/LogAssert.h"

namespace GLTestSupport
{
// Opens a headless surface into surface and makes an ES context of majorVersion current on it.
// versionName ("1.1", "2.0") names the version in the failure message.
inline ::testing::AssertionResult OpenHeadlessContext(int majorVersion, const char* versionName,
                                                      std::unique_ptr<Host::GLSurface>& surface)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    std::string error;
    surface = Host::GLSurface::Create(config, error);
    if (surface == nullptr)
        return ::testing::AssertionFailure() << "no headless GL surface: " << error;
    if (!surface->CreateContext(majorVersion, error) || !surface->MakeCurrent())
        return ::testing::AssertionFailure() << "no OpenGL ES " << versionName << " context: " << error;
    return ::testing::AssertionSuccess();
}

// Runs the probe script and returns its "key=value" lines as a map; any other line it prints
// (a failure, a traceback) is gathered under "error".
inline std::map<std::string, std::string> RunCapsProbe(const char* probePath)
{
    std::map<std::string, std::string> values;
    const std::string command = std::string("/usr/bin/python3 ") + probePath + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return values;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            values["error"] += text;
        else
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    return values;
}

// The flags as a string of '0' and '1', the first flag first (format tables against a probe's line).
inline std::string Bits(const bool* flags, int count)
{
    std::string bits;
    for (int i = 0; i < count; ++i)
        bits += flags[i] ? '1' : '0';
    return bits;
}

// While it lives, every message the engine logs is kept in List(), which starts empty.
struct Reports
{
    Reports()
    {
        List().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                             int32_t, int32_t) { List().push_back(message); });
    }
    ~Reports() { SetLogMessageHook(nullptr); }
    static std::vector<std::string>& List()
    {
        static std::vector<std::string> list;
        return list;
    }
};
}
