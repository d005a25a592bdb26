#include "Runtime/Mono/MonoRuntime.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptBehaviourHooks.h"
#include "Runtime/Mono/ScriptingCollectionHooks.h"
#include "Runtime/Mono/ScriptingPreloadHooks.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kRootDomainName = "Zentro Root Domain";
constexpr const char* kDomainConfigurationFile = "Zentro.config";
// The runtime has only its 4.x profile: it falls back to v4.0.30319 with a warning, which is accepted.
constexpr const char* kRequestedRuntimeVersion = "v2.0.50727";
// Managed float arithmetic is evaluated in double precision and rounded when stored; the runtime's
// float32 optimisation would evaluate it in single precision.
constexpr const char* kOptimizations = "-float32";

std::vector<std::string> s_SearchPaths;
MonoDomain* s_RootDomain = nullptr;

// The runtime ends the process when it finds no core library, so the host looks for it first, in
// the places the runtime will: each search path, plain and under its profile folder.
bool CoreLibraryIsReachable(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (FileExists(PathJoin(path, "mscorlib.dll")) || FileExists(PathJoin(path, "mono/4.5/mscorlib.dll")))
            return true;
    return false;
}

// The runtime ends the process inside its image loader when the core library it finds is damaged,
// so the first one it would load (the same places, in the same order) is checked first.
bool CoreLibraryIsWellFormed(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        for (const char* name : {"mscorlib.dll", "mono/4.5/mscorlib.dll"})
        {
            const std::string file = PathJoin(path, name);
            if (!FileExists(file))
                continue;
            const int64_t length = GetFileLength(file);
            std::vector<uint8_t> bytes(length > 0 ? static_cast<size_t>(length) : 0);
            std::string damage;
            if (length < 0 || (length > 0 && !ReadFileIntoBuffer(file, bytes.data(), bytes.size())))
                damage = "it cannot be read";
            else
                damage = CheckAssemblyImage(bytes.data(), bytes.size());
            if (damage.empty())
                return true;
            ErrorString(FormatString("The core library '%s' is damaged: %s", file.c_str(), damage.c_str()));
            return false;
        }
    }
    return true;
}

mono_bool PlatformAssemblyCallback(const char* imageName)
{
    return IsPlatformAssemblyPath(imageName);
}

// The perf map of compiled managed code: one "start size name" line per method, in the file that
// perf reads for the process's code without symbols, so that profiles name managed frames.
FILE* gPerfMap = nullptr;
std::mutex gPerfMapMutex;

void WritePerfMapLine(MonoProfiler*, MonoMethod* method, MonoJitInfo* info)
{
    char* name = mono_method_full_name(method, true);
    {
        std::lock_guard<std::mutex> lock(gPerfMapMutex);
        fprintf(gPerfMap, "%" PRIxPTR " %x %s\n", reinterpret_cast<uintptr_t>(mono_jit_info_get_code_start(info)),
                static_cast<unsigned>(mono_jit_info_get_code_size(info)), name);
        fflush(gPerfMap);
    }
    mono_free(name);
}

// With ZENTRO_PERF_MAP set (to anything but empty) the runtime's compiled methods are listed in
// /tmp/perf-<pid>.map for perf; the runtime's own command line would take --jitmap, which its
// embedding interface does not offer.
void StartPerfMapWhenAsked()
{
    const char* asked = getenv("ZENTRO_PERF_MAP");
    if (asked == nullptr || *asked == '\0')
        return;
    const std::string path = FormatString("/tmp/perf-%d.map", static_cast<int>(getpid()));
    gPerfMap = fopen(path.c_str(), "w");
    if (gPerfMap == nullptr)
    {
        ErrorString(FormatString("The perf map '%s' could not be written", path.c_str()));
        return;
    }
    // The file is the profiler's whole state; the runtime hands its pointer back unread.
    mono_profiler_set_jit_done_callback(mono_profiler_create(nullptr), &WritePerfMapLine);
}
}

bool InitializeScriptRuntime(const std::vector<std::string>& searchPaths, const std::string& configurationFolder)
{
    for (size_t i = 0; i < searchPaths.size(); ++i)
        console_printf("Mono path[%d] = '%s'\n", static_cast<int>(i), searchPaths[i].c_str());
    if (s_RootDomain != nullptr)
    {
        ErrorString("The script runtime is already started; it starts once per process");
        return false;
    }
    if (searchPaths.empty() || !CoreLibraryIsReachable(searchPaths) || !CoreLibraryIsWellFormed(searchPaths))
        return false;

    mono_set_dirs(searchPaths[0].c_str(), configurationFolder.c_str());
    std::string joined;
    for (const std::string& path : searchPaths)
    {
        if (!joined.empty())
            joined += ':';
        joined += path;
    }
    mono_set_assemblies_path(joined.c_str());
    s_SearchPaths = searchPaths;
    // The class libraries reach their native helpers (number and culture formatting, among others)
    // through this library name; the runtime's own configuration maps it, and this host reads none.
    mono_dllmap_insert(nullptr, "System.Native", nullptr, ZENTRO_MONO_NATIVE_LIBRARY, nullptr);
    mono_dllmap_insert(nullptr, "System.Net.Security.Native", nullptr, ZENTRO_MONO_NATIVE_LIBRARY, nullptr);
    // The sockets' start-up asks the system's name through "libc" (the network interfaces' look-up).
    mono_dllmap_insert(nullptr, "libc", nullptr, "libc.so.6", nullptr);

    // Threads are suspended by signals, without the runtime's cooperative state machine: under that
    // machine some embedding calls (making this thread the main thread among them) run in the wrong
    // thread state and abort the process when their lock happens to be contended. A suspend policy
    // the user chose in the environment is kept.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);

    // Before the domain exists: stack traces carry file and line only with debug information.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    mono_set_defaults(0, mono_parse_default_optimizations(kOptimizations));

    StartPerfMapWhenAsked();
    MonoDomain* domain = mono_jit_init_version(kRootDomainName, kRequestedRuntimeVersion);
    if (domain == nullptr)
        return false;
    s_RootDomain = domain;
    mono_thread_set_main(mono_thread_current());
    // The class libraries' configuration readers (the XML serializer's among them) need the domain's
    // configuration file named; none has to exist, and without a name they fail.
    mono_domain_set_config(domain, searchPaths[0].c_str(), kDomainConfigurationFile);

    InstallScriptingObjectHooks();
    InstallScriptBehaviourHooks();
    InstallScriptingPreloadHooks();
    InstallScriptingCollectionHooks();
    RegisterAllInternalCalls();
    return true;
}

bool InitializePlayerScriptRuntime(const std::string& dataFolder)
{
    const std::string managed = PathJoin(dataFolder, "Managed");
    if (InitializeScriptRuntime({managed}, managed))
        return true;
    // The fatal line names nothing: the line before it says what was looked for and not found.
    if (!DirectoryExists(managed))
        console_printf("The managed folder '%s' does not exist: expected the script assemblies there\n",
                       managed.c_str());
    else if (!CoreLibraryIsReachable({managed}))
        console_printf("The managed folder '%s' holds no core library: expected 'mscorlib.dll' there\n",
                       managed.c_str());
    else if (!IsScriptRuntimeStarted())
        console_printf("The script runtime could not start its root domain '%s' on the assemblies of '%s'\n",
                       kRootDomainName, managed.c_str());
    console_printf("   mono intialization failed\n");
    return false;
}

bool IsScriptRuntimeStarted()
{
    return s_RootDomain != nullptr;
}

const std::vector<std::string>& GetScriptRuntimeSearchPaths()
{
    return s_SearchPaths;
}

bool IsPlatformAssemblyPath(const char* imagePath)
{
    std::string path = imagePath != nullptr ? imagePath : "";
    ConvertBackslashesToSlashes(path);
    const std::string folder = PathParent(path);
    for (const std::string& searchPath : s_SearchPaths)
    {
        if (folder == searchPath)
        {
            console_printf("Platform assembly: %s (this message is harmless)\n", path.c_str());
            return true;
        }
    }
    console_printf("Non platform assembly: %s (this message is harmless)\n", path.c_str());
    return false;
}

void InstallPlatformAssemblyCallback()
{
    mono_security_set_core_clr_platform_callback(&PlatformAssemblyCallback);
}

void CleanupScriptingThreads()
{
    SetLogMessageHook(nullptr);
    if (s_RootDomain == nullptr)
        return;
    // Objects that outlive the runtime must not free handles into it.
    UninstallScriptingObjectHooks();
    UninstallScriptBehaviourHooks();
    UninstallScriptingPreloadHooks();
    UninstallScriptingCollectionHooks();
    // Marks the runtime as shutting down, stops its threads and thread pool and shuts the root
    // domain down.
    mono_jit_cleanup(s_RootDomain);
    s_RootDomain = nullptr;
    ForgetScriptingThreads();
}
