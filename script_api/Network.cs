using System;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // A connected peer by its player number, as the multiplayer messages name it. Its one field is
    // the 32-bit number the engine passes.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;

        public NetworkPlayer(int index)
        {
            this.index = index;
        }

        public int playerIndex { get { return index; } }

        public static bool operator ==(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index == rhs.index; }
        public static bool operator !=(NetworkPlayer lhs, NetworkPlayer rhs) { return lhs.index != rhs.index; }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).index == index; }
        public override int GetHashCode() { return index.GetHashCode(); }
        public override string ToString() { return index.ToString(); }
    }

    // The name of a network view: level prefix, number and type (1 scene, 0 allocated), the
    // engine's three 32-bit parts in its order.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        internal int m_LevelPrefix;
        internal int m_ID;
        internal int m_Type;

        public static NetworkViewID unassigned { get { return new NetworkViewID(); } }

        internal NetworkViewID(int levelPrefix, int id, int type)
        {
            m_LevelPrefix = levelPrefix;
            m_ID = id;
            m_Type = type;
        }

        public static bool operator ==(NetworkViewID lhs, NetworkViewID rhs)
        {
            return lhs.m_LevelPrefix == rhs.m_LevelPrefix && lhs.m_ID == rhs.m_ID && lhs.m_Type == rhs.m_Type;
        }
        public static bool operator !=(NetworkViewID lhs, NetworkViewID rhs) { return !(lhs == rhs); }
        public override bool Equals(object other) { return other is NetworkViewID && (NetworkViewID)other == this; }
        public override int GetHashCode() { return m_LevelPrefix ^ (m_ID << 4) ^ (m_Type << 30); }

        // The engine's text form.
        public override string ToString()
        {
            if (m_Type == 1)
                return "SceneID: " + (uint)m_ID + " Level Prefix: " + (uint)m_LevelPrefix;
            return "AllocatedID: " + m_ID;
        }
    }

    // What came with a received state or call: the sender's time in seconds (-1 without one), the
    // sender (-1 when not a connected player) and the view.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkViewID networkView { get { return m_ViewID; } }
    }

    // The argument of OnDisconnectedFromServer.
    public enum NetworkDisconnection
    {
        LostConnection = 20,
        Disconnected = 19,
    }

    // The argument of OnFailedToConnect: the reason the attempt failed.
    public enum NetworkConnectionError
    {
        NoError = 0,
        InternalDirectConnectFailed = -5,
        ConnectionFailed = 15,
        AlreadyConnectedToServer = 16,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    }

    // The component that makes a game object take part in the multiplayer layer: its view ID, the
    // observed component whose state is synchronised and the addressee of remote procedure calls.
    // Scripts reach it through GameObject.networkView.
    public sealed class NetworkView : Behaviour
    {
    }

    // The argument of OnMasterServerEvent.
    public enum MasterServerEvent
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    }

    // One host of a master server's host list.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class HostData
    {
        int m_Nat;
        string m_GameType;
        string m_GameName;
        int m_ConnectedPlayers;
        int m_PlayerLimit;
        string[] m_IP;
        int m_Port;
        int m_PasswordProtected;
        string m_Comment;
        string m_GUID;

        public bool useNat { get { return m_Nat != 0; } set { m_Nat = value ? 1 : 0; } }
        public string gameType { get { return m_GameType; } set { m_GameType = value; } }
        public string gameName { get { return m_GameName; } set { m_GameName = value; } }
        public int connectedPlayers { get { return m_ConnectedPlayers; } set { m_ConnectedPlayers = value; } }
        public int playerLimit { get { return m_PlayerLimit; } set { m_PlayerLimit = value; } }
        public string[] ip { get { return m_IP; } set { m_IP = value; } }
        public int port { get { return m_Port; } set { m_Port = value; } }
        public bool passwordProtected { get { return m_PasswordProtected != 0; } set { m_PasswordProtected = value ? 1 : 0; } }
        public string comment { get { return m_Comment; } set { m_Comment = value; } }
        public string guid { get { return m_GUID; } set { m_GUID = value; } }
    }

    // Marks a script method that other peers may call by name.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RPC : Attribute
    {
    }
}
