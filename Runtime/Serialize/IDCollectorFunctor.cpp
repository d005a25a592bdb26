#include "Runtime/Serialize/IDCollectorFunctor.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/ReferenceRemapper.h"

int32_t IDCollectorFunctor::MapInstanceID(int32_t instanceID, int32_t metaFlags)
{
    if (!(metaFlags & kCollectReferenceFlag))
        return instanceID;
    Object* object = PPtr<Object>::ResolveInstanceID(instanceID);
    if (object != nullptr && m_Collected->insert(instanceID).second)
    {
        ReferenceRemapper remapper(*this, kNoTransferOptions, false);
        object->RemapReferences(remapper);
    }
    return instanceID;
}
