using System.Collections.Generic;
using QNetSdk;

// One user as the client knows it, with its user variables. The position is -1 until the server
// gives one; only the user that the login reply creates is local.
public class QNetUser
{
    string m_Name;
    Dictionary<QNetUserVarType, QNetObject> m_Variables;
    int m_Id;
    int m_Position;
    bool m_Local;

    public QNetUser(int id, string name)
    {
        Init(id, name, false);
    }

    public QNetUser(int id, string name, bool local)
    {
        Init(id, name, local);
    }

    void Init(int id, string name, bool local)
    {
        m_Id = id;
        m_Name = name;
        m_Position = -1;
        m_Local = local;
        m_Variables = new Dictionary<QNetUserVarType, QNetObject>();
    }

    public string Name
    {
        get { return m_Name; }
    }

    public Dictionary<QNetUserVarType, QNetObject> Variables
    {
        get { return m_Variables; }
    }

    public int Id
    {
        get { return m_Id; }
    }

    public int Position
    {
        get { return m_Position; }
        set { m_Position = value; }
    }

    public bool IsLocal
    {
        get { return m_Local; }
    }

    public QNetObject GetVariable(QNetUserVarType type)
    {
        QNetObject value;
        return m_Variables.TryGetValue(type, out value) ? value : null;
    }

    public void SetVariable(QNetUserVarType type, QNetObject value)
    {
        m_Variables[type] = value;
    }

    public bool HasVariable(QNetUserVarType type)
    {
        return m_Variables.ContainsKey(type);
    }

    public void RemoveVariable(QNetUserVarType type)
    {
        m_Variables.Remove(type);
    }

    public bool IsInRoom(NetRoom room)
    {
        return room != null && room.ContainsUser(this);
    }

    public string ToText()
    {
        return NetRoom.TextPrefixUser + m_Name + NetRoom.TextIdSeparator + m_Id + ", local: " + m_Local + NetRoom.TextClose;
    }
}
