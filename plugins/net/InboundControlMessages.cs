namespace QNetSdk
{
    // The heartbeat reply: the server's clock in milliseconds.
    public class ControlInbound2 : NetMessage
    {
        public ulong ServerTime;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt64(out ServerTime);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            if (client != null)
                client.OnActivity((double)(long)ServerTime);
            data.Params[EventParams.ServerTime] = (long)ServerTime;
            return true;
        }
    }

    // The login reply: a result, the own user's id and name. Success makes the client's own user.
    public class ControlInbound4 : NetMessage
    {
        public ushort Result;
        public ushort UserId;
        public string UserName = "";

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Result) && ReadUInt16(out UserId) && ReadText(out UserName);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            // One login a connection: a later reply would change who this client is in the middle
            // of its session (its own echoed messages would read as another player's).
            if (client != null && client.LoggedIn)
            {
                RefusedBecause = "a login reply (result " + Result + ", user " + UserId + ") after the login as user " +
                                 (client.MyUser != null ? client.MyUser.Id.ToString() : "?") + "; the client stays who it is";
                return true;
            }
            if (Result == 0 && client != null)
            {
                client.MyUser = new QNetUser(UserId, UserName, true);
                client.LoggedIn = true;
            }
            data.Params[EventParams.Result] = (LoginResult)Result;
            data.Params[EventParams.Id] = UserId;
            data.Params[EventParams.UserName] = UserName;
            return true;
        }
    }
}
