using System.Collections.Generic;
using QNetSdk;
using ZentroEngine;

// The fixed texts of an online match's messages besides their keys (NetKeys): the flag names, the
// message the damage reaches the local character by, the texts of the remote characters and the
// variables' numbers. Both ends of every message are game clients, so they only have to agree.
public static class MatchKeys
{
    // The two flags' names, team 1 first: the server arbitrates their pickups and releases.
    public static readonly string[] FlagNames = { "FlagTeam1", "FlagTeam2" };
    public const string FlagResource = "Online/FlagMarker";
    // The message the damage of an accepted hit is sent to the local character's model by.
    public const string DamageCall = "ApplyDamage";
    public const string NoWeapon = "none";
    // The kill label shows the coins the defeat paid: "+12 coins".
    public const string KillLabelPrefix = "+";
    public const string KillLabelSuffix = " coins";
    // A flag match's points pay a coin for every ten (a second of carrying the flag pays one, a
    // defeat two, a carrier's defeat ten), so that its coins come in the range of a basic match's
    // defeats.
    public const int PointsPerCoin = 10;

    public static int CoinsForPoints(int points) { return points / PointsPerCoin; }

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
    // The map's units as the room's owner holds them: the other devices show what it says.
    public const int UnitsVariable = 2;
    public const string UnitIndices = "unitIndices";
    public const string UnitCodes = "unitCodes";
    public const string UnitValues = "unitValues";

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
    // Room variable 2: each unit's index, state code and hit points, in three arrays (the owner's
    // units are the map's default ones, named after their index).
    public static QNetObject Units(ICollection<UnitStateMachine> units)
    {
        var indices = new List<int>();
        var codes = new List<int>();
        var values = new List<int>();
        foreach (UnitStateMachine unit in units)
        {
            UnitContext c = unit.GetContext();
            indices.Add(c.index);
            codes.Add(c.stateCode);
            values.Add(c.hitPoints);
        }
        var data = new QNetObject();
        data.PutIntArray(MatchKeys.UnitIndices, indices.ToArray());
        data.PutIntArray(MatchKeys.UnitCodes, codes.ToArray());
        data.PutIntArray(MatchKeys.UnitValues, values.ToArray());
        return data;
    }

    // The unit records of room variable 2; none when it is empty or its arrays disagree.
    public static List<UnitRecord> UnitRecords(QNetObject data)
    {
        var records = new List<UnitRecord>();
        int[] indices = data != null ? data.GetIntArray(MatchKeys.UnitIndices) : null;
        int[] codes = data != null ? data.GetIntArray(MatchKeys.UnitCodes) : null;
        int[] values = data != null ? data.GetIntArray(MatchKeys.UnitValues) : null;
        if (indices == null || codes == null || values == null || codes.Length != indices.Length || values.Length != indices.Length)
            return records;
        for (int i = 0; i < indices.Length; ++i)
            records.Add(new UnitRecord { name = ModeScene.UnitPrefix + indices[i].ToString(System.Globalization.CultureInfo.InvariantCulture),
                                         index = indices[i], kind = codes[i], value = values[i] });
        return records;
    }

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
        data.PutInt(NetKeys.MessageType, NetKeys.StateMessage);
        data.PutInt(NetKeys.StateCode, stateCode);
        var pose = new QNetObject();
        state.WriteTo(pose);
        data.PutObject(NetKeys.PositionState, pose);
        return data;
    }

    // Game message 7: the damage, the attacker's user id, the flag and the server time.
    public static QNetObject Hit(DamageMessage message, double serverTime)
    {
        var data = new QNetObject();
        data.PutInt(NetKeys.MessageType, NetKeys.HitMessage);
        data.PutInt(NetKeys.Damage, message.damage);
        data.PutInt(NetKeys.Attacker, message.sourceUserId);
        data.PutBool(NetKeys.Flag, message.confirmed);
        data.PutDouble(NetKeys.Time, serverTime);
        return data;
    }

    // A flag variable in full form: team, position, carried and holder.
    public static QNetObject FlagFull(int team, Vector3 at, bool carried, int holder)
    {
        var data = new QNetObject();
        data.PutInt(MatchKeys.K(23), team);
        var position = new QNetObject();
        position.PutFloat(NetKeys.X, at.x);
        position.PutFloat(NetKeys.Y, at.y);
        position.PutFloat(NetKeys.Z, at.z);
        data.PutObject(NetKeys.Position, position);
        data.PutBool(NetKeys.Carried, carried);
        data.PutInt(MatchKeys.K(24), holder);
        return data;
    }

    // A flag variable in short form: team, holder and carried.
    public static QNetObject FlagShort(int team, int holder, bool carried)
    {
        var data = new QNetObject();
        data.PutInt(MatchKeys.K(23), team);
        data.PutInt(MatchKeys.K(24), holder);
        data.PutBool(NetKeys.Carried, carried);
        return data;
    }

    public static Vector3 FlagPosition(QNetObject variable)
    {
        QNetObject position = variable.GetObject(NetKeys.Position);
        if (position == null)
            return Vector3.zero;
        return new Vector3(position.GetFloat(NetKeys.X), position.GetFloat(NetKeys.Y), position.GetFloat(NetKeys.Z));
    }
}
