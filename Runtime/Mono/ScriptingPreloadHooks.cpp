#include "Runtime/Mono/ScriptingPreloadHooks.h"

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingThreads.h"

namespace
{
void* CurrentDomain()
{
    return mono_domain_get();
}

void AttachLoadingThread(void* domain)
{
    AttachScriptingThread(static_cast<MonoDomain*>(domain != nullptr ? domain : mono_get_root_domain()));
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
