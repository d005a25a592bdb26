#pragma once
// For module sources only: the serialization headers and the explicit instantiation of a module's
// transfer for the four passes.

#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#define PARTICLE_MODULE_IMPLEMENT_TRANSFER(CLASS)                               \
    template void CLASS::Transfer<BinaryWriter>(BinaryWriter&);                 \
    template void CLASS::Transfer<BinaryReader>(BinaryReader&);                 \
    template void CLASS::Transfer<ReferenceRemapper>(ReferenceRemapper&);       \
    template void CLASS::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);
