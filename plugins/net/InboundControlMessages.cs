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
            if (Result == 0 && client != null)
                client.MyUser = new QNetUser(UserId, UserName, true);
            data.Params[EventParams.Result] = (LoginResult)Result;
            data.Params[EventParams.Id] = UserId;
            data.Params[EventParams.UserName] = UserName;
            return true;
        }
    }
}
