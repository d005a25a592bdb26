#pragma once
// Engine messages: one static MessageIdentifier per message, linked at construction into one
// process-wide list in construction order, and the MessageData record sent with a message.
// MessageHandler::AssignMessageIDs gives each identifier its dispatch ID at start-up.

#include <cstdint>
#include <cstring>

class Object;

// The parameter kind of a message: 0 none, a class ID for an engine object of that class, or one
// of the kinds below.
enum MessageParameterKind : int32_t
{
    kMessageNoParameter = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    // A managed object made by the sender.
    kMessageParameterManagedObject = 100003,
    // The physics layer's collision record.
    kMessageParameterCollision = 100004,
};

// Passed by pointer with every message: the parameter kind and one data word. The word is
// pointer-sized so that it can hold the address of an object or record.
struct MessageData
{
    int32_t type = kMessageNoParameter;
    uintptr_t data = 0;

    static MessageData FromInt(int32_t value)
    {
        MessageData message;
        message.type = kMessageParameterInt;
        message.data = static_cast<uint32_t>(value);
        return message;
    }
    static MessageData FromBool(bool value)
    {
        MessageData message;
        message.type = kMessageParameterBool;
        message.data = value ? 1u : 0u;
        return message;
    }
    // The float's bits.
    static MessageData FromFloat(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        MessageData message;
        message.type = kMessageParameterFloat;
        message.data = bits;
        return message;
    }
    // An engine object (kind: its class ID as the message declares it), a managed object or a
    // collision record.
    static MessageData FromPointer(const void* pointer, int32_t kind)
    {
        MessageData message;
        message.type = kind;
        message.data = reinterpret_cast<uintptr_t>(pointer);
        return message;
    }

    int32_t GetInt() const { return static_cast<int32_t>(static_cast<uint32_t>(data)); }
    bool GetBool() const { return data != 0; }
    float GetFloat() const
    {
        const uint32_t bits = static_cast<uint32_t>(data);
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    void* GetPointer() const { return reinterpret_cast<void*>(data); }
    Object* GetObject() const { return static_cast<Object*>(GetPointer()); }
};

class MessageIdentifier
{
public:
    enum Options : int32_t
    {
        kNoOptions = 0,
        // Also delivered to script components (a script method of the message's name).
        kSendToScripts = 1,
        // A notification: no dispatch ID; the notification manager delivers it.
        kUseNotificationManager = 2,
        // Not delivered to script components that are disabled.
        kDontSendToDisabled = 4,
    };

    // Links the identifier at the end of the process-wide list.
    explicit MessageIdentifier(const char* name, int32_t options = kNoOptions, int32_t parameterClassID = 0,
                               const char* scriptParameterName = nullptr);
    // A copy holds the same fields but is not linked (the message handler's table keeps copies).
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;
    // A linked identifier leaves the list.
    ~MessageIdentifier();

    // The first identifier of the process-wide list, and the one after this; null at the end.
    static MessageIdentifier* GetFirstRegistered();
    MessageIdentifier* GetNextRegistered() const { return m_Next; }

    // The message name; for script components also the method name.
    const char* messageName;
    // The managed type that scripts receive for the parameter, or null.
    const char* scriptParameterName;
    // The dispatch ID; -1 until assigned (and always for notifications).
    int32_t messageID;
    int32_t parameterClassID;
    int32_t options;
    // The notification manager's index for a notification message; -1 until it assigns one.
    int32_t notificationIndex;

private:
    MessageIdentifier* m_Next = nullptr;
    bool m_Linked = false;
};

// The engine's messages, constructed in this order.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnDidModifyMeshValidity;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnLayersChanged;
extern MessageIdentifier kOnDestroyedComponent;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kShiftLightmapIndex;
extern MessageIdentifier kOnServerInitialized;
extern MessageIdentifier kOnPlayerConnected;
extern MessageIdentifier kOnConnectedToServer;
extern MessageIdentifier kOnPlayerDisconnected;
extern MessageIdentifier kOnDisconnectedFromServer;
extern MessageIdentifier kOnFailedToConnect;
extern MessageIdentifier kOnFailedToConnectToMasterServer;
extern MessageIdentifier kOnDisconnectedFromMasterServer;
extern MessageIdentifier kOnMasterServerEvent;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;
