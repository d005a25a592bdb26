using System.Collections.Generic;

namespace QNetSdk
{
    // A room as listed by the server and, once joined, with its users and room variables.
    public class NetRoom
    {
        internal const string TextPrefixRoom = "[Room: ";
        internal const string TextPrefixUser = "[User: ";
        internal const string TextIdSeparator = ", id: ";
        internal const string TextSecondSeparator = ", second: ";
        internal const string TextClose = "]";

        string m_Name;
        string m_ListText = "";
        string m_Description = "";
        QNetUser m_Owner;
        RoomUserList m_Users;
        Dictionary<QNetRoomVarType, QNetObject> m_Variables;
        int m_Id;
        int m_SecondNumber;
        bool m_Joined;
        bool m_FlagA;
        bool m_FlagB;
        int m_OwnerId;
        int m_FifthNumber;
        int m_ListedUserCount;

        public NetRoom(int id, string name)
            : this(id, name, 0)
        {
        }

        public NetRoom(int id, string name, int secondNumber)
        {
            Init(id, name, secondNumber);
        }

        void Init(int id, string name, int secondNumber)
        {
            m_Id = id;
            m_Name = name;
            m_SecondNumber = secondNumber;
            m_Joined = false;
            m_ListedUserCount = 0;
            m_Variables = new Dictionary<QNetRoomVarType, QNetObject>();
            m_Users = new RoomUserList(this);
        }

        public static NetRoom FromListEntry(RoomListEntry entry)
        {
            var room = new NetRoom(entry.RoomId, entry.RoomName ?? "", entry.SecondNumber);
            room.m_FlagA = entry.SeventhNumber != 0;
            room.m_ListedUserCount = entry.ListedUserCount;
            room.m_FifthNumber = entry.FifthNumber;
            room.m_FlagB = entry.SixthNumber == 1;
            room.m_ListText = entry.ListText ?? "";
            room.m_OwnerId = entry.OwnerId;
            room.m_Owner = null;
            room.m_Description = entry.Description ?? "";
            return room;
        }

        public int GetUserCount()
        {
            return m_Joined ? m_Users.Count : m_ListedUserCount;
        }

        public QNetUser GetUser(int id)
        {
            return m_Users.Get(id);
        }

        public void AddUser(QNetUser user)
        {
            m_Users.Add(user);
        }

        public void RemoveUser(QNetUser user)
        {
            m_Users.Remove(user);
        }

        public bool ContainsUser(QNetUser user)
        {
            return m_Users.Contains(user);
        }

        public List<QNetUser> GetUsers()
        {
            return m_Users.ToList();
        }

        public QNetObject GetVariable(QNetRoomVarType type)
        {
            QNetObject value;
            return m_Variables.TryGetValue(type, out value) ? value : null;
        }

        public void SetVariable(QNetRoomVarType type, QNetObject value)
        {
            m_Variables[type] = value;
        }

        public bool HasVariable(QNetRoomVarType type)
        {
            return m_Variables.ContainsKey(type);
        }

        public void RemoveVariable(QNetRoomVarType type)
        {
            m_Variables.Remove(type);
        }

        public Dictionary<QNetRoomVarType, QNetObject> GetVariables()
        {
            return m_Variables;
        }

        public void SetJoined()
        {
            m_Joined = true;
        }

        public string ToText()
        {
            return TextPrefixRoom + m_Name + TextIdSeparator + m_Id + TextSecondSeparator + m_SecondNumber + TextClose;
        }

        public string Name { get { return m_Name; } set { m_Name = value; } }
        public string ListText { get { return m_ListText; } set { m_ListText = value; } }
        public string Description { get { return m_Description; } set { m_Description = value; } }
        public QNetUser Owner { get { return m_Owner; } set { m_Owner = value; } }
        public bool Joined { get { return m_Joined; } set { m_Joined = value; } }
        public bool FlagA { get { return m_FlagA; } set { m_FlagA = value; } }
        public bool FlagB { get { return m_FlagB; } set { m_FlagB = value; } }
        public int OwnerId { get { return m_OwnerId; } set { m_OwnerId = value; } }
        public int FifthNumber { get { return m_FifthNumber; } set { m_FifthNumber = value; } }
        public int ListedUserCount { get { return m_ListedUserCount; } set { m_ListedUserCount = value; } }
        public int Id { get { return m_Id; } }
        public int SecondNumber { get { return m_SecondNumber; } }
    }
}
