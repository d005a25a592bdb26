#include "Runtime/Mono/ScriptingPreloadHooks.h"

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void* CurrentDomain()
{
    return mono_domain_get();
}

void AttachLoadingThread(void* domain)
{
    // The loading thread makes the script instances of what it reads: a refusal is reported.
    if (AttachScriptingThread(static_cast<MonoDomain*>(domain != nullptr ? domain : mono_get_root_domain())) ==
        ThreadID{})
        ErrorString("The loading thread cannot call scripts: the runtime's table of 4 attached threads is full");
}

void DetachLoadingThread()
{
    DetachScriptingThread();
}
}

void InstallScriptingPreloadHooks()
{
    // Keeps the texture upload someone else may have installed.
    PreloadManagerHooks hooks = GetPreloadManagerHooks();
    hooks.getCurrentDomain = &CurrentDomain;
    hooks.attachThread = &AttachLoadingThread;
    hooks.detachThread = &DetachLoadingThread;
    SetPreloadManagerHooks(&hooks);
}

void UninstallScriptingPreloadHooks()
{
    PreloadManagerHooks hooks = GetPreloadManagerHooks();
    hooks.getCurrentDomain = nullptr;
    hooks.attachThread = nullptr;
    hooks.detachThread = nullptr;
    SetPreloadManagerHooks(&hooks);
}
