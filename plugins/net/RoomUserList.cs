using System.Collections.Generic;

namespace QNetSdk
{
    // The users of a room keyed by user id. Adding an id that is present keeps the present user.
    public class RoomUserList
    {
        Dictionary<int, QNetUser> m_Users = new Dictionary<int, QNetUser>();
        readonly NetRoom m_Room;

        public RoomUserList(NetRoom room)
        {
            m_Room = room;
        }

        public NetRoom Room
        {
            get { return m_Room; }
        }

        public virtual void Remove(QNetUser user)
        {
            if (user != null)
                m_Users.Remove(user.Id);
        }

        public virtual void Add(QNetUser user)
        {
            if (user != null && !m_Users.ContainsKey(user.Id))
                m_Users.Add(user.Id, user);
        }

        public void RemoveById(int id)
        {
            QNetUser user;
            if (m_Users.TryGetValue(id, out user))
                Remove(user);
        }

        public QNetUser Get(int id)
        {
            QNetUser user;
            return m_Users.TryGetValue(id, out user) ? user : null;
        }

        public bool Contains(int id)
        {
            return m_Users.ContainsKey(id);
        }

        public bool Contains(QNetUser user)
        {
            return user != null && m_Users.ContainsKey(user.Id);
        }

        public int Count
        {
            get { return m_Users.Count; }
        }

        public List<QNetUser> ToList()
        {
            return new List<QNetUser>(m_Users.Values);
        }

        public void Clear()
        {
            m_Users = new Dictionary<int, QNetUser>();
        }
    }
}
