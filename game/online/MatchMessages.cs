using QNetSdk;
using ZentroEngine;

// The fixed texts of an online match's messages besides the game key table: the direct keys of the
// payloads, the flag names, the message the damage reaches the local character by and the texts
// of the remote characters. Both ends of every message are game clients, so they only have to
// agree between them.
public static class MatchKeys
{
    public const string MessageType = "msgType";
    public const string Damage = "damage";
    public const string Attacker = "attacker";
    public const string Flag = "flag";
    public const string Time = "time";
    public const string StateCode = "stateCode";
    public const string PositionState = "posState";
    public const string DisplayName = "displayName";
    public const string Health = "health";
    public const string Position = "pos";
    public const string X = "x";
    public const string Y = "y";
    public const string Z = "z";
    public const string Carried = "carried";

    // The game-message types of relayed messages.
    public const int StateMessage = 6;
    public const int HitMessage = 7;

    // The two flags' names, team 1 first: the server arbitrates their pickups and releases.
    public static readonly string[] FlagNames = { "FlagTeam1", "FlagTeam2" };
    public const string FlagResource = "Online/FlagMarker";
    // The message the damage of an accepted hit is sent to the local character's model by.
    public const string DamageCall = "ApplyDamage";
    public const string NoWeapon = "none";
    public const string KillLabelPrefix = "+";

    // The user variables of a player.
    public const int ProfileVariable = 0;
    public const int ActionVariable = 1;
    public const int LifeVariable = 4;
    public const int PointsVariable = 5;
    public const int KillsVariable = 6;
    public const int DeathsVariable = 7;
    public const int LoadoutVariable = 8;
    public const int HealthVariable = 9;

    // The room variables.
    public const int StartTimeVariable = 0;
    public const int RoomValueVariable = 1;
    public const int FlagTeam1Variable = 3;
    public const int FlagTeam2Variable = 4;

    public static string K(int n) { return NetKeys.Get(n); }

    // The index of a flag's name (0 for team 1, 1 for team 2), or -1.
    public static int FlagIndex(string name)
    {
        for (int i = 0; i < FlagNames.Length; ++i)
            if (FlagNames[i] == name)
                return i;
        return -1;
    }
}

// Builds the payloads an online match sends.
public static class MatchPayloads
{
    public static QNetObject One(string key, int value)
    {
        var data = new QNetObject();
        data.PutInt(key, value);
        return data;
    }

    // Game message 6: the state code and the position state written by its own writer.
    public static QNetObject State(int stateCode, PositionState state)
    {
        var data = new QNetObject();
        data.PutInt(MatchKeys.MessageType, MatchKeys.StateMessage);
        data.PutInt(MatchKeys.StateCode, stateCode);
        var pose = new QNetObject();
        state.WriteTo(pose);
        data.PutObject(MatchKeys.PositionState, pose);
        return data;
    }

    // Game message 7: the damage, the attacker's user id, the flag and the server time.
    public static QNetObject Hit(DamageMessage message, double serverTime)
    {
        var data = new QNetObject();
        data.PutInt(MatchKeys.MessageType, MatchKeys.HitMessage);
        data.PutInt(MatchKeys.Damage, message.damage);
        data.PutInt(MatchKeys.Attacker, message.sourceUserId);
        data.PutBool(MatchKeys.Flag, message.confirmed);
        data.PutDouble(MatchKeys.Time, serverTime);
        return data;
    }

    // A flag variable in full form: team, position, carried and holder.
    public static QNetObject FlagFull(int team, Vector3 at, bool carried, int holder)
    {
        var data = new QNetObject();
        data.PutInt(MatchKeys.K(23), team);
        var position = new QNetObject();
        position.PutFloat(MatchKeys.X, at.x);
        position.PutFloat(MatchKeys.Y, at.y);
        position.PutFloat(MatchKeys.Z, at.z);
        data.PutObject(MatchKeys.Position, position);
        data.PutBool(MatchKeys.Carried, carried);
        data.PutInt(MatchKeys.K(24), holder);
        return data;
    }

    // A flag variable in short form: team, holder and carried.
    public static QNetObject FlagShort(int team, int holder, bool carried)
    {
        var data = new QNetObject();
        data.PutInt(MatchKeys.K(23), team);
        data.PutInt(MatchKeys.K(24), holder);
        data.PutBool(MatchKeys.Carried, carried);
        return data;
    }

    public static Vector3 FlagPosition(QNetObject variable)
    {
        QNetObject position = variable.GetObject(MatchKeys.Position);
        if (position == null)
            return Vector3.zero;
        return new Vector3(position.GetFloat(MatchKeys.X), position.GetFloat(MatchKeys.Y), position.GetFloat(MatchKeys.Z));
    }
}
