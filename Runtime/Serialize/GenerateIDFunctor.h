#pragma once
// Decides, for every reference that the reference-remapping pass visits, which instance ID it
// should hold; the meta flags in force at the reference come with it.

#include <cstdint>

class GenerateIDFunctor
{
public:
    virtual int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};
