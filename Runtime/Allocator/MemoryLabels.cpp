#include "Runtime/Allocator/MemoryLabels.h"

namespace
{
// One text per label, indexed by label: the named labels, the separator, then the temporary twins.
const char* const kMemoryLabelNames[kMemLabelCount] = {
#define ZENTRO_LABEL_NAME(name) #name,
    ZENTRO_MEMORY_LABELS(ZENTRO_LABEL_NAME)
#undef ZENTRO_LABEL_NAME
    "MemLabelSeperator",
#define ZENTRO_LABEL_NAME(name) #name "Temp",
    ZENTRO_MEMORY_LABELS(ZENTRO_LABEL_NAME)
#undef ZENTRO_LABEL_NAME
};
}

const char* GetMemoryLabelName(int32_t label)
{
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemoryLabelNames[label];
}
