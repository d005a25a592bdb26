#pragma once
// The component that makes a game object take part in the multiplayer layer: its view ID, the one
// observed component whose state is synchronised (off, reliable delta-compressed or unreliable),
// its group, and per connected player (by initial-state index) whether that player is in scope and
// has had its initial state. The network manager's send pass calls SendState; its dispatch hands
// received states to ReceiveState. Views are also the addressees of remote procedure calls.
// Main thread only.

#include <cstdint>
#include <vector>

#include "Platform/NetKit/NetKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Utilities/IntrusiveList.h"

class StatePacker;
struct NetworkMessageInfo;

class NetworkView : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kNetworkView;

    enum StateSynchronization : int32_t
    {
        kSyncOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    NetworkView(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- View ID and owner ---
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Stores the ID and derives the owner address from it (this peer's own address when the ID is
    // mine, on a server the owning player's, else address part 0); resizes the scope.
    void SetViewID(const NetworkViewID& viewID);
    const SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int32_t mode) { m_StateSynchronization = mode; }
    Zentro::Component* GetObserved() const { return m_Observed; }
    void SetObserved(Zentro::Component* observed) { m_Observed = observed; }
    int32_t GetGroup() const { return m_Group; }
    void SetGroup(int32_t group) { m_Group = group; }

    // --- Per player (initial-state index) ---
    void SetInitialStateSent(int32_t index, bool sent);
    bool WasInitialStateSent(int32_t index) const;
    void SetScope(int32_t index, bool inScope);
    // An index beyond the scope set is put in scope first.
    bool IsInScope(int32_t index);
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }
    // The manager's disconnect: the initial-state bits are forgotten and the owner address part is 0.
    void ClearInitialStateAndOwner();

    // --- State ---
    // On a server to every player but `address` (broadcast), on a client to `address`.
    void SendState(const SystemAddress& address, bool broadcast);
    // A state message (127 or 128) whose header the manager has read: the stream stands at the
    // packed values. Applied only when the state read completely.
    void ReceiveState(BitStream& stream, const NetworkMessageInfo& info, uint8_t id);

    ListNode<NetworkView>& GetListNode() { return m_Node; }
    ListNode<NetworkView>& GetAllViewsNode() { return m_AllViewsNode; }

    // The scene-view-ID step of a view being loaded runs only while the world is not playing;
    // the player always plays. Tests of that step switch it on.
    static void SetWorldNotPlayingForSceneIDs(bool notPlaying);

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~NetworkView() override;

private:
    // The observed component's serializer; false (with its error) when the component is of a
    // class that has none, or gone.
    bool Pack(StatePacker& packer, const NetworkMessageInfo& info, bool& supported);

    int32_t m_StateSynchronization = kReliableDeltaCompressed;
    PPtr<Zentro::Component> m_Observed;
    NetworkViewID m_ViewID;

    SystemAddress m_OwnerAddress;
    int32_t m_Group = 0;
    std::vector<uint8_t> m_LastPackedState;
    std::vector<uint8_t> m_LastUnpackedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    bool m_HasReceivedInitialState = false;
    ListNode<NetworkView> m_Node;
    ListNode<NetworkView> m_AllViewsNode;
};
