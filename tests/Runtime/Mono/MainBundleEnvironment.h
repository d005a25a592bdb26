#pragma once
// The main bundle: the real engine assembly, the script fixtures and the internal calls the
// fixtures' NativeRaise class declares.

#include <string>
#include <vector>

// How often ChecksThenCounts got past its check.
extern int g_ChecksThenCountsCalls;

// The engine assembly, an entry at index 1 and the script fixtures.
const std::vector<std::string>& MainAssemblies();
