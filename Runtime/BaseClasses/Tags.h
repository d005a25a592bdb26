#pragma once
// Tag and layer names: process-wide tables that the engine fills with the built-in names at
// start-up and that the tag manager's read replaces with the project's. Game objects carry a tag
// number (0 "Untagged") and a layer index 0-31. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kLayerCount = 32;
// User tags are numbered from here, in the order of the tag manager's list.
constexpr uint32_t kFirstUserTag = 20000;
constexpr uint32_t kLastUserTag = 29999;

// Enters (number, name) into both tag tables; a duplicate name or number is logged and the first
// registration stays. Reports name the context object: the given instance ID, or the tag manager
// of the manager slot for 0.
void RegisterTag(uint32_t tag, const std::string& name, int32_t contextInstanceID = 0);
// Enters the layer's name; a duplicate name is logged (the layer still takes it), and a layer
// that already has a name keeps it (logged). An index of 32 or more reports an error.
void RegisterLayer(uint32_t layer, const std::string& name, int32_t contextInstanceID = 0);
// Clears the tables, then registers the built-in tags and layers.
void RegisterDefaultTagsAndLayers();

// The tag number of the name (exact, case-sensitive), or -1.
int32_t TagFromName(const char* name);
// The tag's name; empty for a number without a tag.
std::string TagToName(uint32_t tag);
// The layer's name (empty when unnamed); an index of 32 or more reports an error and gives "".
std::string LayerToName(uint32_t layer);
// The layer new game objects start on.
inline uint32_t GetDefaultLayer() { return 0; }

// The names of the tags numbered from first to last (both included), in number order.
std::vector<std::string> GetTagNamesInRange(uint32_t first, uint32_t last);
