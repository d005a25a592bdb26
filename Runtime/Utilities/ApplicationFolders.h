#pragma once
// The folders scripts ask the application for.

#include <string>

// The application bundle's "Data" folder.
std::string GetDataPath();
// The data folder's "Raw" folder.
std::string GetStreamingAssetsPath();
// The user caches folder, created with its parents when missing; empty when it cannot be created.
std::string GetTemporaryCachePath();
// The user documents folder, created with its parents when missing; empty when it cannot be created.
std::string GetPersistentDataPath();
