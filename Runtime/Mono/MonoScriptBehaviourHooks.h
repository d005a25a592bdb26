#pragma once
// The script host's answers to what the component utilities and the destruction rules ask about
// script behaviours, their script assets and managed classes (Runtime/Misc/ScriptBehaviourHooks.h).
// Installed when the runtime starts, removed at its shut-down.

void InstallScriptBehaviourHooks();
void UninstallScriptBehaviourHooks();
