/*
 * Synchronizes one observed component between peers. SendState sorts the connected players into
 * those due an update and those still owed an initial state, lets Pack write the component into a
 * stream and hands the result to the NetworkManager; ReceiveState runs the same Pack in the
 * reading direction. With delta compression each side keeps the last state as the reference for
 * the next one, so an initial state has to come before any update. Scope and initial-state flags
 * are kept per player, indexed by the player's initIndex.
 */
#include "Runtime/Network/NetworkView.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkScriptState.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kViewSourceFile = "Runtime/Network/NetworkView";
// Shared by all views: while true, OnLoadedOrCreated hands out and validates scene view IDs even
// in play mode.
bool s_WorldNotPlaying = false;

void ViewLine(const std::string& line, int32_t mode = kLogModeError)
{
    ReportLogMessageString(line, 0, kViewSourceFile, 0, mode, 0, 0);
}

// Gives a new view an owner address word of zero, the value SetViewID also stores on a client for
// a view that is not its own.
SystemAddress AddressPartZero()
{
    SystemAddress address;
    address.SetAddressWord(0);
    return address;
}
}

NetworkView::NetworkView(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_OwnerAddress(AddressPartZero()), m_Node(this), m_AllViewsNode(this)
{
}

NetworkView::~NetworkView()
{
    // The list nodes are members of the view, so they must leave the manager's lists before the
    // memory goes.
    m_Node.Unlink();
    m_AllViewsNode.Unlink();
}

void NetworkView::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "NetworkView", static_cast<int32_t>(sizeof(NetworkView)),
                         &Object::ProduceInstance<NetworkView>, false);
}

void NetworkView::InitializeClass() {}
void NetworkView::CleanupClass() { s_WorldNotPlaying = false; }

void NetworkView::SetWorldNotPlayingForSceneIDs(bool notPlaying)
{
    s_WorldNotPlaying = notPlaying;
}

template <class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", 16);
}
ZENTRO_IMPLEMENT_TRANSFER(NetworkView)

void NetworkView::Reset()
{
    Behaviour::Reset();
    // An observed component that still resolves is kept; otherwise the view falls back to its own
    // object's transform, if it has a game object.
    if (m_Observed.Resolve() == nullptr)
        if (Zentro::GameObject* gameObject = GetGameObject())
            m_Observed = gameObject->FindComponentExactClass(Transform::kClassID);
}

void NetworkView::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // Done before the activity test below, so inactive views are registered as well.
    manager->AddToAllViews(*this);
    if ((!IsPlayModeActive() || s_WorldNotPlaying) && IsGameObjectActive())
    {
        if (m_ViewID.IsUnassigned())
        {
            if (manager->GetDebugLevel() > 0)
                ViewLine("Allocating scene view ID to new object", kLogModeLog);
            m_ViewID = manager->NextSceneViewID();
        }
        else
            m_ViewID = manager->ValidateSceneViewID(*this, m_ViewID);
    }
    // Comes after the ID is settled, so an ID allocated or replaced just above gets the current
    // level prefix too.
    if ((mode & kLoadedFromFile) != 0 && m_ViewID.IsSceneID())
        m_ViewID.m_LevelPrefix = static_cast<uint32_t>(manager->GetLevelPrefix());
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddToViewList(*this, m_StateSynchronization != kSyncOff);
}

void NetworkView::RemoveFromManager()
{
    // Leaves the m_AllViewsNode list alone; the view stays registered there until its destructor
    // runs.
    m_Node.Unlink();
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
    {
        m_ViewID = viewID;
        return;
    }
    manager->NetworkLog(FormatString("Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                                     m_ViewID.ToString().c_str(), viewID.ToString().c_str()));
    // The owner follows from the ID: this peer's own address if the ID is ours, the owning
    // player's address on the server, and zero on a client, which does not look up other owners.
    if (manager->IsMine(viewID))
        m_OwnerAddress = manager->GetPeer()->GetInternalAddress();
    else if (manager->IsServer())
        m_OwnerAddress = manager->GetPlayerAddress(manager->FindOwner(viewID));
    else
        m_OwnerAddress.SetAddressWord(0);
    // Slots added here start in scope, while existing ones keep their setting. With flags {false}
    // and a count of 3 the result is {false, true, true}.
    m_Scope.resize(manager->GetUsedInitIndexCount(), true);
    m_ViewID = viewID;
}

void NetworkView::ClearInitialStateAndOwner()
{
    // With the flags gone, WasInitialStateSent answers false for every index, so the next
    // SendState treats each player it selects as new.
    m_InitialStateSent.clear();
    m_OwnerAddress.SetAddressWord(0);
}

// --- Scope and initial state -------------------------------------------------------------------------

void NetworkView::SetInitialStateSent(int32_t index, bool sent)
{
    if (index < 0)
        return;
    const size_t at = static_cast<size_t>(index);
    if (at < m_InitialStateSent.size())
    {
        m_InitialStateSent[at] = sent;
        if (NetworkManager* manager = GetNetworkManagerPtr())
            manager->NetworkInfo(FormatString("Initial state being sent to index %d", index));
    }
    else if (sent)
    {
        m_InitialStateSent.resize(at + 1, false);
        m_InitialStateSent[at] = true;
    }
}

bool NetworkView::WasInitialStateSent(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_InitialStateSent.size() && m_InitialStateSent[index];
}

void NetworkView::SetScope(int32_t index, bool inScope)
{
    if (index < 0)
        return;
    const size_t at = static_cast<size_t>(index);
    const bool inside = at < m_Scope.size();
    if (!inside)
        m_Scope.resize(at + 1, false);
    m_Scope[at] = inScope;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->NetworkInfo(FormatString(inside ? "Scope index %d is now %s scope for %s"
                                                 : "New scope index %d is now %s scope for %s",
                                          index, inScope ? "in" : "out of", m_ViewID.ToString().c_str()));
}

bool NetworkView::IsInScope(int32_t index)
{
    if (index < 0)
        return false;
    // An index not yet in the table is entered as in scope, so this query can grow m_Scope and is
    // not const.
    if (static_cast<size_t>(index) >= m_Scope.size())
        SetScope(index, true);
    return m_Scope[index];
}

// --- Packing ----------------------------------------------------------------------------------------

bool NetworkView::Pack(StatePacker& packer, const NetworkMessageInfo& info, bool& supported)
{
    // Separates the two meanings of a false result: supported stays true when there was merely
    // nothing new to pack, and turns false when the observed object is missing or of an unhandled
    // class. Callers resolve m_Observed again to tell those last two apart.
    supported = true;
    Object* observed = m_Observed.Resolve();
    if (observed == nullptr)
    {
        supported = false;
        return false;
    }
    if (Object::InheritsFromClass(observed, Rigidbody::kClassID))
        return SerializeRigidbodyState(*static_cast<Rigidbody*>(observed), packer);
    if (Object::InheritsFromClass(observed, Transform::kClassID))
        return SerializeTransformState(*static_cast<Transform*>(observed), packer);
    if (Object::InheritsFromClass(observed, Animation::kClassID))
        return SerializeAnimationState(*static_cast<Animation*>(observed), packer);
    if (Object::InheritsFromClass(observed, MonoBehaviour::kClassID))
        return SerializeMonoBehaviourState(*static_cast<MonoBehaviour*>(observed), packer, info);
    supported = false;
    return false;
}

void NetworkView::SendState(const SystemAddress& address, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // A copy: a send may end in a disconnection that changes the table.
    const std::vector<ConnectedPlayer> players = manager->GetPlayers();
    // These point into the local copy above, so they stay valid whatever happens to the manager's
    // table.
    std::vector<const ConnectedPlayer*> updates, initials;
    for (const ConnectedPlayer& player : players)
    {
        // The address has two roles: in a broadcast it is the one player left out, otherwise the
        // one player meant.
        const bool addressed = broadcast ? player.address != address : player.address == address;
        // On a client the address and the sending group do not matter: each player in its table is
        // a candidate, subject to scope.
        const bool candidate = (addressed && manager->GetSendingGroupEnabled(player.address, m_Group)) ||
                               manager->IsClient();
        if (!candidate || !IsInScope(player.initIndex))
            continue;
        if (WasInitialStateSent(player.initIndex))
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            // Marked before anything is packed, so the player counts as an update receiver from
            // the next call on.
            SetInitialStateSent(player.initIndex, true);
        }
    }
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    // A delta can be decoded only against the state before it, so none may be lost or overtaken.
    // Without deltas each update stands alone, and a lost one is made good by the next.
    const PacketReliability reliability = delta ? kReliableOrdered : kUnreliableSequenced;
    // Timestamp and sender keep their default of -1 on the sending side; a script that packs gets
    // just the view ID.
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    const char* broadcastText = broadcast ? "on" : "off";

    if (!updates.empty())
    {
        BitStream stream;
        // The order matters: the timestamp prefix fills bytes 0 to 8, which puts the message id at
        // byte 9 where DispatchIDOfPacket looks, and the view ID must precede the state that Pack
        // appends.
        WriteTimestamp(stream, NetKitPeer::GetTime());
        stream.WriteUInt8(kStateUpdateMessage);
        m_ViewID.WriteCompact(stream);
        std::vector<uint8_t> next;
        // The reference state goes in only for delta compression, and next collects the state that
        // will replace it.
        StatePacker packer(stream, delta ? m_LastPackedState.data() : nullptr, delta ? m_LastPackedState.size() : 0,
                           delta ? &next : nullptr, false);
        bool supported = true;
        // The script that packs the state may destroy this view: nothing of it is touched after.
        const ObjectAliveCheck alive(this);
        const bool packed = Pack(packer, info, supported);
        if (!alive.IsAlive())
            return;
        // When nothing changed, no packet goes out and the reference stays as it was, in step with
        // what the receivers hold.
        if (packed)
        {
            for (const ConnectedPlayer* player : updates)
                manager->SendStateMessage(*player, stream, reliability, "update");
            manager->NetworkLog(FormatString("Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText,
                                             m_ViewID.ToString().c_str()));
            m_LastPackedState.swap(next);
        }
        else if (!supported && m_Observed.Resolve() != nullptr)
            manager->NetworkError(FormatString("Network View synchronization of  %s is not supported. Pack the state "
                                               "manually from a script.",
                                               Object::ClassNameOfInstance(m_Observed.Resolve())));
    }
    if (!initials.empty())
    {
        BitStream stream;
        WriteTimestamp(stream, NetKitPeer::GetTime());
        stream.WriteUInt8(kInitialStateMessage);
        m_ViewID.WriteCompact(stream);
        std::vector<uint8_t> next;
        // No reference is given, because a new player has no earlier state; the message must carry
        // the state in full.
        StatePacker packer(stream, nullptr, 0, delta ? &next : nullptr, false);
        bool supported = true;
        const ObjectAliveCheck alive(this);
        // The result is not tested, unlike for updates: the message goes out even if nothing
        // changed, because a delta receiver rejects updates until it has had an initial state.
        Pack(packer, info, supported);
        if (!alive.IsAlive())
            return;
        if (!supported && m_Observed.Resolve() != nullptr)
            manager->NetworkError(FormatString("Network View synchronization of  %s is not supported. Pack the state "
                                               "manually from a script.",
                                               Object::ClassNameOfInstance(m_Observed.Resolve())));
        // Reliable and ordered in either mode, as this message is sent once and later updates may
        // build on it.
        for (const ConnectedPlayer* player : initials)
            manager->SendStateMessage(*player, stream, kReliableOrdered, "initial");
        manager->NetworkLog(FormatString("Sending generic initial state update, broadcast %s, view ID '%s'\n",
                                         broadcastText, m_ViewID.ToString().c_str()));
        // The state just sent becomes the reference for the next delta. Without delta compression
        // next is empty, and so is the stored state after the swap.
        m_LastPackedState.swap(next);
    }
}

void NetworkView::ReceiveState(BitStream& stream, const NetworkMessageInfo& info, uint8_t id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    if (id == kInitialStateMessage)
    {
        m_HasReceivedInitialState = true;
        // The sender packed this message without a reference, so the old one must be dropped
        // before the packer below is built.
        m_LastUnpackedState.clear();
    }
    else if (delta && !m_HasReceivedInitialState)
    {
        manager->NetworkError(FormatString("Received state update for view ID %s but no initial state has ever been "
                                           "sent. Ignoring message.\n",
                                           m_ViewID.ToString().c_str()));
        return;
    }
    if (m_Observed.Resolve() == nullptr)
    {
        ViewLine("Receiving state for an object whose network view exists but the observed object no longer exists",
                 kLogModeLog);
        return;
    }
    std::vector<uint8_t> next;
    // Same set-up as in SendState, but the last argument makes the packer read, so Pack applies
    // the stream to the observed component.
    StatePacker packer(stream, delta ? m_LastUnpackedState.data() : nullptr, delta ? m_LastUnpackedState.size() : 0,
                       delta ? &next : nullptr, true);
    bool supported = true;
    Pack(packer, info, supported);
    if (!supported)
    {
        ViewLine("Network View synchronization error. Received packet but the observed class is not supported as a "
                 "synchronization type");
        return;
    }
    // A short or garbled state changed nothing (the serializers apply only a complete read), and
    // the reference of the next delta stays what it was.
    if (!packer.IsOk())
    {
        manager->NetworkError(FormatString("Ignored a short or garbled state for view ID %s from player %d",
                                           m_ViewID.ToString().c_str(), info.sender));
        return;
    }
    manager->NetworkLog(FormatString("Received state update for view ID %s\n", m_ViewID.ToString().c_str()));
    // Counterpart of the swap in SendState: the next delta is decoded against the state just
    // applied.
    m_LastUnpackedState.swap(next);
}
