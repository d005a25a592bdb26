/*
 * Keeps a singly linked list of message identifiers that builds itself: each named identifier
 * appends itself when constructed and removes itself when destroyed. The definitions below join
 * the list during static initialisation, as can identifiers in other files.
 * MessageHandler::AssignMessageIDs later walks the list from GetFirstRegistered and writes the
 * dispatch IDs into its members. Copies carry the same data but stay outside the list.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

namespace
{
// Zero-initialised before any identifier of any file is constructed, so identifiers defined in
// other files may be constructed first.
constinit MessageIdentifier* s_FirstIdentifier = nullptr;
// The tail lets each identifier append itself without a walk and keeps the list in construction
// order, which decides which definition of a repeated name wins.
constinit MessageIdentifier* s_LastIdentifier = nullptr;
}

// A null name is replaced so that the string comparisons in AssignMessageIDs never receive a null
// pointer. The messageID stays -1 until that method runs, and AddClassHandler refuses the message
// until then.
MessageIdentifier::MessageIdentifier(const char* name, int32_t options_, int32_t parameterClassID_,
                                     const char* scriptParameterName_)
    : messageName(name != nullptr ? name : ""), scriptParameterName(scriptParameterName_), messageID(-1),
      parameterClassID(parameterClassID_), options(options_), notificationIndex(-1)
{
    if (s_LastIdentifier != nullptr)
        s_LastIdentifier->m_Next = this;
    else
        s_FirstIdentifier = this;
    s_LastIdentifier = this;
    m_Linked = true;
}

// Leaves the head and tail untouched, so the copies in the handler's message table are not met
// when the list is walked.
MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : messageName(other.messageName), scriptParameterName(other.scriptParameterName), messageID(other.messageID),
      parameterClassID(other.parameterClassID), options(other.options), notificationIndex(other.notificationIndex)
{
}

MessageIdentifier::~MessageIdentifier()
{
    // An identifier outside the list has nothing to unlink, which spares the table's copies the
    // walk.
    if (!m_Linked)
        return;
    MessageIdentifier* previous = nullptr;
    // The list has no backward links, so the predecessor has to be found by walking from the head.
    for (MessageIdentifier* identifier = s_FirstIdentifier; identifier != nullptr; identifier = identifier->m_Next)
    {
        if (identifier != this)
        {
            previous = identifier;
            continue;
        }
        if (previous != nullptr)
            previous->m_Next = m_Next;
        else
            s_FirstIdentifier = m_Next;
        // The tail must step back, or the next identifier constructed would write through a
        // pointer to a destroyed one. Removing C from A, B, C leaves B as the tail; removing the
        // only entry leaves head and tail null.
        if (s_LastIdentifier == this)
            s_LastIdentifier = previous;
        break;
    }
    m_Next = nullptr;
    m_Linked = false;
}

// Returns a non-const pointer because AssignMessageIDs stores IDs through it; null means that
// nothing is registered.
MessageIdentifier* MessageIdentifier::GetFirstRegistered() { return s_FirstIdentifier; }

// The engine's messages. Their order here is their construction order; dispatch IDs follow the
// byte-wise order of the names instead.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageIdentifier::kSendToScripts, 56);
// All three trigger messages carry parameter kind 56. A native handler registered with any other
// kind except kMessageNoParameter is dropped when the tables are built.
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageIdentifier::kSendToScripts, 56);
MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageIdentifier::kSendToScripts, 56);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageIdentifier::kSendToScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageIdentifier::kSendToScripts, kMessageParameterCollision);
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageIdentifier::kSendToScripts, kMessageParameterCollision);
MessageIdentifier kOnJointBreak("OnJointBreak", MessageIdentifier::kSendToScripts, kMessageParameterFloat);
// Without kSendToScripts, a class that has only a generic handler does not take this message; it
// needs a native one.
MessageIdentifier kOnTransformChanged("OnTransformChanged", MessageIdentifier::kNoOptions, kMessageParameterInt);
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageIdentifier::kSendToScripts, 1);
MessageIdentifier kOnDidModifyMeshValidity("OnDidModifyMeshValidity");
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete");
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds");
// Constructed after the three longer names but given a lower dispatch ID than they get, since a
// name sorts before those that extend it: OnDidModifyMesh, then Bounds, Delete and Validity.
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kOnLayersChanged("OnLayersChanged");
// The only message here that goes through the notification poster. It gets no dispatch ID, so it
// is sent with PostNotification and cannot have a class handler.
MessageIdentifier kOnDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kUseNotificationManager);
// Kind 2 is the same class ID that RegistrationEntry uses as the root of the component classes.
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, 2);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts);
// Options are bit flags. The dispatch tables look only at kSendToScripts, but a second definition
// of the name must repeat the whole combination, or AssignMessageIDs reports a conflict.
MessageIdentifier kOnWillRenderObject("OnWillRenderObject",
                                      MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPreCull("OnPreCull", MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPostRender("OnPostRender",
                                MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPreRender("OnPreRender",
                               MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts,
                                           kMessageParameterManagedObject);
// F sorts before O and S, so this message gets the lowest dispatch ID of those defined here,
// although it is constructed late.
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider");
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", MessageIdentifier::kSendToScripts, kMessageParameterInt);
// The last argument names a script parameter alongside the integer kind. Native handlers are
// checked against the integer kind alone; the name is compared only between definitions of the
// same message, where a missing name conflicts with a given one.
MessageIdentifier kOnServerInitialized("OnServerInitialized", MessageIdentifier::kSendToScripts, kMessageParameterInt,
                                       "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", MessageIdentifier::kSendToScripts, kMessageParameterInt,
                                     "NetworkPlayer");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", MessageIdentifier::kSendToScripts, kMessageParameterInt,
                                        "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", MessageIdentifier::kSendToScripts,
                                            kMessageParameterInt, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", MessageIdentifier::kSendToScripts, kMessageParameterInt,
                                     "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", MessageIdentifier::kSendToScripts,
                                                   kMessageParameterInt, "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", MessageIdentifier::kSendToScripts,
                                                  kMessageParameterInt, "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", MessageIdentifier::kSendToScripts, kMessageParameterInt,
                                       "MasterServerEvent");
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, kMessageParameterInt);
// A native handler for this message must be registered with kMessageParameterBool or
// kMessageNoParameter to survive the kind check.
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts, kMessageParameterBool);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts, kMessageParameterBool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts, kMessageParameterInt,
                                    "TerrainChangedFlags");
// Sorts before ShiftLightmapIndex, because e comes before h, and after all the On names. Adding or
// renaming a message can shift the IDs that follow it, so a dispatch ID should be looked up rather
// than written down as a number.
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", MessageIdentifier::kSendToScripts, kMessageParameterInt);
