#pragma once
// The script host's side of freeing what a level change leaves behind: the full collection of the
// managed heap that the level change runs, and the managed part of the unused-asset pass (which
// wrappers managed code still references, cached GUI layouts, script behaviours that lost their
// script or instance).

// Installed when the runtime starts; removed at shut-down.
void InstallScriptingCollectionHooks();
void UninstallScriptingCollectionHooks();
