#pragma once
// The names of the content folder's files and the keys of their JSON objects, fixed here once for
// the whole builder.

namespace ContentKeys
{
// --- Files of the content folder ---
// The levels in build order, each with its scene file and its shared-assets file.
constexpr const char* kBuildFile = "build.json";
// The global managers' settings, one object per manager class name.
constexpr const char* kManagersFile = "managers.json";
// The assets of the built-in resources file.
constexpr const char* kDefaultResourcesFile = "defaultresources.json";

// --- build.json ---
constexpr const char* kLevels = "levels";
constexpr const char* kLevelPath = "path";         // the level's build path (BuildSettings' levels)
constexpr const char* kLevelScene = "scene";       // its scene file, relative to the content folder
constexpr const char* kLevelSharedAssets = "sharedAssets"; // its shared-assets file, likewise
// Web-stream files packed from built Data files: {"file": name in Data, "compressed": true for
// "ZentoWeb" (LZMA), false for "ZentoRaw", "levels": Data file names, one level each}.
constexpr const char* kWebStreams = "webStreams";
constexpr const char* kWebStreamFile = "file";
constexpr const char* kWebStreamCompressed = "compressed";
constexpr const char* kWebStreamLevels = "levels";

// --- Scene files ---
constexpr const char* kGameObjects = "gameObjects";
constexpr const char* kName = "name";
constexpr const char* kActive = "active";
constexpr const char* kPosition = "position";   // [x, y, z]
constexpr const char* kRotation = "rotation";   // Euler angles in degrees [x, y, z]
constexpr const char* kScale = "scale";         // [x, y, z]
constexpr const char* kChildren = "children";
// Script components of a game object, each {"script": reference to a MonoScript asset, "fields":
// the component's serialized fields, the script's own among them}.
constexpr const char* kComponents = "components";
constexpr const char* kScript = "script";

// --- Shared-assets and default-resources files ---
constexpr const char* kAssets = "assets";
constexpr const char* kClass = "class";
constexpr const char* kFields = "fields";
// A Mesh asset's geometry: generator parameters or vertex lists (MeshGenerator.h).
constexpr const char* kMesh = "mesh";
// References the shared-assets file's preload list holds.
constexpr const char* kPreload = "preload";

// --- A reference, wherever a field holds one: {"file": "sharedassets0.assets", "name": "Greeting"} ---
constexpr const char* kReferenceFile = "file";
constexpr const char* kReferenceName = "name";
}
