namespace QNetSdk
{
    // The ids of kind-1 events: control messages and the client's own connection events.
    public enum ControlEventId
    {
        Heartbeat = 1,
        HeartbeatReply = 2,
        Login = 3,
        LoginReply = 4,
        LagCleared = 993,
        LagWarning = 994,
        ConnectionTimeout = 995,
        ConnectFailed = 996,
        ConnectionLost = 997,
        Disconnected = 998,
        Connected = 999,
    }

    // The ids of service messages (kind 2), 1 to 32; the server sends the even ones but 8 and 24,
    // and 7, 25, 27, 29, 31.
    public enum ServiceMessageId
    {
        RoomListQuery = 1,
        RoomList = 2,
        OpenRoom = 3,
        Reply4 = 4,
        Request5 = 5,
        Reply6 = 6,
        Notice7 = 7,
        JoinRoom = 8,
        JoinReply = 9,
        UserEntered = 10,
        Request11 = 11,
        UserLeft = 12,
        Request13 = 13,
        UserLeft14 = 14,
        Request15 = 15,
        RoomRenamed = 16,
        SetRoomVariable = 17,
        RoomVariable = 18,
        SetUserVariable = 19,
        UserVariable = 20,
        SetObjectVariable = 21,
        ObjectVariable = 22,
        SendToUser = 23,
        SendToRoom = 24,
        Relay = 25,
        Request26 = 26,
        Result27 = 27,
        Request28 = 28,
        Result29 = 29,
        Request30 = 30,
        Notice31 = 31,
        Owner = 32,
    }

    public delegate void NetEventHandler(QNetEventData data);

    public enum LoginResult
    {
        Success = 0,
        Refused = 1,
    }

    public enum RoomListType
    {
        Type0 = 0,
        Type1 = 1,
    }

    public enum ObjectVarType
    {
        Var0 = 0,
    }

    public enum ServiceResult4 { Success = 0 }
    public enum ServiceResult6 { Success = 0 }
    public enum ServiceResult9 { Success = 0, Refused = 1 }
    public enum ServiceResult27 { Success = 0 }
    public enum ServiceResult29 { Success = 0 }

    public enum ConnectionState
    {
        Idle = 0,
        Connecting = 1,
        Connected = 2,
        Disconnecting = 3,
    }
}
