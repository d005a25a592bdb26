#pragma once
// The script host's side of background loading: the loading thread reads script components, whose
// fields are managed objects, so it attaches to the runtime's domain for its lifetime.

// Installed when the runtime starts; removed at shut-down.
void InstallScriptingPreloadHooks();
void UninstallScriptingPreloadHooks();
