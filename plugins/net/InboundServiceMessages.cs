using System.Collections.Generic;

namespace QNetSdk
{
    // Helpers of the inbound service messages: room list entries and embedded objects.
    public abstract class InboundServiceMessage : NetMessage
    {
        public const int RoomListEntryLength = 7 * 2 + 16 + 16 + 64;

        // The user id a relayed message or a variable notice names its sender by, once read; -1
        // before.
        int m_SenderId = -1;

        protected bool ReadSender(out ushort id)
        {
            if (!ReadUInt16(out id))
                return false;
            m_SenderId = id;
            return true;
        }

        public override string SenderText
        {
            get { return m_SenderId < 0 ? base.SenderText : "user " + m_SenderId; }
        }

        protected bool ReadRoomListEntry(out RoomListEntry entry)
        {
            entry = new RoomListEntry {ListText = "", RoomName = "", Description = ""};
            int start = Position;
            if (!HasBytes(RoomListEntryLength))
                return false;
            ReadUInt16(out entry.RoomId);
            ReadUInt16(out entry.SecondNumber);
            ReadUInt16(out entry.OwnerId);
            ReadUInt16(out entry.ListedUserCount);
            ReadUInt16(out entry.FifthNumber);
            ReadUInt16(out entry.SixthNumber);
            ReadUInt16(out entry.SeventhNumber);
            ReadFixedText(out entry.ListText, 16);
            ReadFixedText(out entry.RoomName, 16);
            ReadFixedText(out entry.Description, 64);
            return Position == start + RoomListEntryLength;
        }

        // Counted bytes holding one encoded object. Bytes that do not decode raise the codec's error.
        protected bool ReadObject(out QNetObject value)
        {
            value = null;
            byte[] bytes;
            if (!ReadRawBytes(out bytes))
                return false;
            value = QNetObject.Decode(new ByteStream(bytes));
            return true;
        }

        protected static NetRoom RoomOf(SocketClient client)
        {
            return client == null ? null : client.CurrentRoom;
        }
    }

    // The room list.
    public class ServiceInbound2 : InboundServiceMessage
    {
        public ushort ListValue1, ListValue2, ListType;
        public readonly List<RoomListEntry> Entries = new List<RoomListEntry>();

        public override bool Unpack(PacketBuffer packet)
        {
            ushort count;
            if (!base.Unpack(packet) || !ReadUInt16(out ListValue1) || !ReadUInt16(out ListValue2) || !ReadUInt16(out ListType) ||
                !ReadUInt16(out count))
                return false;
            for (int i = 0; i < count; ++i)
            {
                RoomListEntry entry;
                if (!ReadRoomListEntry(out entry))
                    return false;
                Entries.Add(entry);
            }
            return true;
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            var rooms = new List<NetRoom>();
            foreach (RoomListEntry entry in Entries)
                rooms.Add(NetRoom.FromListEntry(entry));
            data.Params[EventParams.ListValue1] = ListValue1;
            data.Params[EventParams.ListValue2] = ListValue2;
            data.Params[EventParams.ListType] = (RoomListType)ListType;
            data.Params[EventParams.Rooms] = rooms;
            return true;
        }
    }

    public class ServiceInbound4 : InboundServiceMessage
    {
        public ushort Result, Value;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Result) && ReadUInt16(out Value);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            data.Params[EventParams.Result] = (ServiceResult4)Result;
            data.Params[EventParams.Value] = Value;
            return true;
        }
    }

    public class ServiceInbound6 : InboundServiceMessage
    {
        public ushort Result;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Result);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            data.Params[EventParams.Result] = (ServiceResult6)Result;
            return true;
        }
    }

    // Carries nothing the client reads: its event has no parameters.
    public class ServiceInbound7 : InboundServiceMessage
    {
    }

    // The join reply: on success the client is in the room it describes.
    public class ServiceInbound9 : InboundServiceMessage
    {
        public ushort Result, UserPosition;
        public RoomListEntry Entry;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Result) && ReadUInt16(out UserPosition) && ReadRoomListEntry(out Entry);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            data.Params[EventParams.Result] = (ServiceResult9)Result;
            if (Result == 0 && client != null)
            {
                NetRoom room = NetRoom.FromListEntry(Entry);
                client.CurrentRoom = room;
                QNetUser me = client.MyUser;
                if (me != null)
                {
                    room.AddUser(me);
                    me.Position = UserPosition;
                    if (room.OwnerId == me.Id)
                        room.Owner = me;
                }
                room.SetJoined();
                data.Params[EventParams.Room] = room;
            }
            return true;
        }
    }

    // A user entered the room.
    public class ServiceInbound10 : InboundServiceMessage
    {
        public ushort UserId, UserPosition;
        public string UserName = "";

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out UserId) && ReadText(out UserName) && ReadUInt16(out UserPosition);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            var user = new QNetUser(UserId, UserName);
            user.Position = UserPosition;
            NetRoom room = RoomOf(client);
            if (client != null && client.MyUser != null && UserId != client.MyUser.Id && room != null)
            {
                room.AddUser(user);
                if (room.OwnerId == UserId)
                    room.Owner = user;
            }
            data.Params[EventParams.User] = user;
            return true;
        }
    }

    // A user left the room (messages 12 and 14 are the same).
    public class ServiceInbound12 : InboundServiceMessage
    {
        public ushort UserId;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out UserId);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            NetRoom room = RoomOf(client);
            if (room == null)
                return true;
            if (client.MyUser != null && UserId == client.MyUser.Id)
            {
                client.CurrentRoom = null;
                data.Params[EventParams.User] = client.MyUser;
                return true;
            }
            QNetUser user = room.GetUser(UserId);
            if (user != null)
            {
                room.RemoveUser(user);
                data.Params[EventParams.User] = user;
            }
            return true;
        }
    }

    public class ServiceInbound14 : ServiceInbound12
    {
    }

    // The room's name changed.
    public class ServiceInbound16 : InboundServiceMessage
    {
        public ushort Id;
        public string Text = "";

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Id) && ReadText(out Text);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            NetRoom room = RoomOf(client);
            if (room != null)
                room.Name = Text;
            data.Params[EventParams.Id] = Id;
            data.Params[EventParams.Text] = Text;
            return true;
        }
    }

    // Messages 18, 20 and 22: an id, a variable type and an object.
    public abstract class VariableNotice : InboundServiceMessage
    {
        public ushort Id, VariableType;
        public QNetObject Value;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadSender(out Id) && ReadUInt16(out VariableType) && ReadObject(out Value);
        }
    }

    // A room variable changed.
    public class ServiceInbound18 : VariableNotice
    {
        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            NetRoom room = RoomOf(client);
            if (room == null)
                return true;
            QNetUser user = room.GetUser(Id);
            if (user != null)
                data.Params[EventParams.User] = user;
            data.Params[EventParams.Name] = (QNetRoomVarType)VariableType;
            room.SetVariable((QNetRoomVarType)VariableType, Value);
            return true;
        }
    }

    // A user variable changed; the own user's also without a room.
    public class ServiceInbound20 : VariableNotice
    {
        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            if (client == null)
                return true;
            QNetUser user;
            if (client.MyUser != null && Id == client.MyUser.Id)
                user = client.MyUser;
            else
                user = client.CurrentRoom == null ? null : client.CurrentRoom.GetUser(Id);
            if (user != null)
            {
                data.Params[EventParams.User] = user;
                data.Params[EventParams.Name] = (QNetUserVarType)VariableType;
                user.SetVariable((QNetUserVarType)VariableType, Value);
            }
            return true;
        }
    }

    public class ServiceInbound22 : VariableNotice
    {
        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            data.Params[EventParams.Id] = Id;
            data.Params[EventParams.Name] = (ObjectVarType)VariableType;
            data.Params[EventParams.Data] = Value;
            return true;
        }
    }

    // Data relayed from a user of the room.
    public class ServiceInbound25 : InboundServiceMessage
    {
        public ushort UserId;
        public QNetObject Content;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadSender(out UserId) && ReadObject(out Content);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            NetRoom room = RoomOf(client);
            QNetUser user = room == null ? null : room.GetUser(UserId);
            if (user != null)
            {
                data.Params[EventParams.User] = user;
                data.Params[EventParams.Content] = Content;
            }
            return true;
        }
    }

    // Messages 27 and 29: a result and a text.
    public abstract class ResultAndText : InboundServiceMessage
    {
        public ushort Result;
        public string Text = "";

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Result) && ReadText(out Text);
        }
    }

    public class ServiceInbound27 : ResultAndText
    {
        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            data.Params[EventParams.Result] = (ServiceResult27)Result;
            data.Params[EventParams.Name] = Text;
            return true;
        }
    }

    public class ServiceInbound29 : ResultAndText
    {
        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            data.Params[EventParams.Result] = (ServiceResult29)Result;
            data.Params[EventParams.Name] = Text;
            return true;
        }
    }

    public class ServiceInbound31 : InboundServiceMessage
    {
        public ushort Id;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out Id);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            NetRoom room = RoomOf(client);
            if (room != null)
                room.FlagB = true;
            data.Params[EventParams.Id] = Id;
            return true;
        }
    }

    // The room's owner.
    public class ServiceInbound32 : InboundServiceMessage
    {
        public ushort UserId;

        public override bool Unpack(PacketBuffer packet)
        {
            return base.Unpack(packet) && ReadUInt16(out UserId);
        }

        public override bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            if (!Unpack(packet))
                return false;
            NetRoom room = RoomOf(client);
            QNetUser user = room == null ? null : room.GetUser(UserId);
            if (user != null)
            {
                room.OwnerId = UserId;
                room.Owner = user;
                data.Params[EventParams.User] = user;
            }
            return true;
        }
    }
}
