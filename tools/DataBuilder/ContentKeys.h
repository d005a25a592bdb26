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
constexpr const char* kLayer = "layer";         // the game object's layer, 0-31 (default 0)
// The game object's tag by name: a built-in tag or one of managers.json's "TagManager" "tags".
constexpr const char* kTag = "tag";
constexpr const char* kChildren = "children";
// Components of a game object: script components {"script": reference to a MonoScript asset,
// "fields": the component's serialized fields, the script's own among them} and engine components
// {"class": the component's class name, "fields": its serialized fields, curves as key lists}.
constexpr const char* kComponents = "components";
// The level's managers, each {"class": a level manager class, "fields": its serialized fields}.
constexpr const char* kLevelManagers = "managers";
constexpr const char* kScript = "script";

// --- Shared-assets and default-resources files ---
constexpr const char* kAssets = "assets";
constexpr const char* kClass = "class";
constexpr const char* kFields = "fields";
// An asset's fixed local identifier in its file (the built-in resources' fixed table), instead of
// the next free one.
constexpr const char* kLocalIdentifier = "localIdentifier";
// A text file of the content folder whose bytes become the asset's m_Script (shader texts).
constexpr const char* kScriptFile = "scriptFile";
// A Mesh asset's geometry: generator parameters or vertex lists (MeshGenerator.h).
constexpr const char* kMesh = "mesh";
// A texture's pixels from a file of the content folder (tools/DataBuilder/TextureImporter.h).
constexpr const char* kImage = "image";
// References the shared-assets file's preload list holds.
constexpr const char* kPreload = "preload";
// A shared-assets file's prefabs: game object hierarchies stored as assets, written as a scene's
// "gameObjects" are, after the file's assets.
// An audio clip's sound, encoded by the builder: {"encoding": "wav16" | "wav24" | "ogg" | "mp3",
// "rate": Hz, "seconds": length, "tones": one list of sine frequencies (Hz) per channel,
// "amplitude": peak of each channel's sum (default 0.5)}.
constexpr const char* kGenerate = "generate";

// --- A reference, wherever a field holds one: {"file": "sharedassets0.assets", "name": "Greeting"} ---
constexpr const char* kReferenceFile = "file";
constexpr const char* kReferenceName = "name";
// A reference to a component of a named game object: {"file": ..., "name": "Floor", "component":
// "Transform"} (the first component of that class or one derived from it).
constexpr const char* kReferenceComponent = "component";
}
