// BitStream: the managed stream a script's OnSerializeNetworkView is handed. Each call serializes
// one value through the state packer the stream wraps (its native pointer, passed in by the
// managed side, which refuses a stream whose pointer was cleared).

#include <cstdint>

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// Gives the raw pointer its type back. There is no null test, so each function here relies on the
// caller's check.
StatePacker& Packer(void* pointer)
{
    return *static_cast<StatePacker*>(pointer);
}

void BitStream_CUSTOM_Serializeb(void* packer, uint8_t* value)
{
    // The managed bool arrives as a byte, but the packer works on a C++ bool, so a local stands in
    // between. Any nonzero byte counts as true, and what is stored back is exactly 0 or 1: a 7
    // comes back as 1 if the packer leaves the flag alone.
    bool flag = *value != 0;
    Packer(packer).Serialize(flag);
    *value = flag ? 1 : 0;
}

void BitStream_CUSTOM_Serializec(void* packer, uint8_t* value)
{
    // The pointed-to type picks the packer's overload, so changing a parameter type here would
    // change the format of the stream. The value is passed by reference because the same call
    // serves both writing and reading.
    Packer(packer).Serialize(*value);
}

void BitStream_CUSTOM_Serializei(void* packer, int32_t* value)
{
    Packer(packer).Serialize(*value);
}

void BitStream_CUSTOM_Serializef(void* packer, float* value, float maxDelta)
{
    // maxDelta is handed on unchanged; the float, vector and quaternion forms take it, while the
    // others have no tolerance.
    Packer(packer).Serialize(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializev(void* packer, Vector3f* value, float maxDelta)
{
    Packer(packer).Serialize(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(void* packer, Quaternionf* value, float maxDelta)
{
    Packer(packer).Serialize(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializen(void* packer, NetworkViewID* value)
{
    Packer(packer).Serialize(*value);
}

uint8_t BitStream_CUSTOM_Internal_IsReading(void* packer)
{
    // Lets a script find out which direction the calls above work in.
    return Packer(packer).IsReading() ? 1 : 0;
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.BitStream::Serializeb", &BitStream_CUSTOM_Serializeb),
    Row("ZentroEngine.BitStream::Serializec", &BitStream_CUSTOM_Serializec),
    Row("ZentroEngine.BitStream::Serializei", &BitStream_CUSTOM_Serializei),
    Row("ZentroEngine.BitStream::Serializef", &BitStream_CUSTOM_Serializef),
    Row("ZentroEngine.BitStream::INTERNAL_CALL_Serializev", &BitStream_CUSTOM_INTERNAL_CALL_Serializev),
    Row("ZentroEngine.BitStream::INTERNAL_CALL_Serializeq", &BitStream_CUSTOM_INTERNAL_CALL_Serializeq),
    Row("ZentroEngine.BitStream::INTERNAL_CALL_Serializen", &BitStream_CUSTOM_INTERNAL_CALL_Serializen),
    Row("ZentroEngine.BitStream::Internal_IsReading", &BitStream_CUSTOM_Internal_IsReading),
};
}

InternalCallRows GetNetworkBindings()
{
    return Rows(kRows);
}
