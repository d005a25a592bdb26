#pragma once
// Collects the instance IDs of the objects reachable through references flagged
// kCollectReferenceFlag, each object once: a newly found object's own references are walked
// through its remapping pass (write-back off). Objects that are not loaded are loaded on demand.

#include <set>

#include "Runtime/Serialize/GenerateIDFunctor.h"

class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>* collected) : m_Collected(collected) {}

    // Returns instanceID unchanged.
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override;

private:
    std::set<int32_t>* m_Collected;
};
