using System;

namespace ZentroEngine.SocialPlatforms
{
    // The texts the records carry before the service fills them in.
    internal static class Placeholders
    {
        // The id of a user the service has not named: the local user keeps it until authenticated.
        public const string UserID = "0";
        public const string UserName = "Uninitialized";
        public const string Identifier = "unknown";
        public const string Separator = " - ";
    }

    public class Achievement : IAchievement
    {
        string m_Id;
        double m_PercentCompleted;
        bool m_Completed;
        bool m_Hidden;
        DateTime m_LastReportedDate;

        public Achievement(string id, double percentCompleted, bool completed, bool hidden, DateTime lastReportedDate)
        {
            m_Id = id;
            m_PercentCompleted = percentCompleted;
            m_Completed = completed;
            m_Hidden = hidden;
            m_LastReportedDate = lastReportedDate;
        }

        public Achievement(string id, double percent) : this(id, percent, false, false, DateTime.MinValue) {}

        public Achievement() : this(Placeholders.Identifier, 0.0) {}

        public string id { get { return m_Id; } set { m_Id = value; } }
        public double percentCompleted { get { return m_PercentCompleted; } set { m_PercentCompleted = value; } }
        public bool completed { get { return m_Completed; } }
        public bool hidden { get { return m_Hidden; } }
        public DateTime lastReportedDate { get { return m_LastReportedDate; } }

        public override string ToString()
        {
            string s = Placeholders.Separator;
            return m_Id + s + m_PercentCompleted + s + m_Completed + s + m_Hidden + s + m_LastReportedDate;
        }
    }

    public class AchievementDescription : IAchievementDescription
    {
        string m_Id;
        string m_Title;
        Texture2D m_Image;
        string m_AchievedDescription;
        string m_UnachievedDescription;
        bool m_Hidden;
        int m_Points;

        public AchievementDescription(string id, string title, Texture2D image, string achievedDescription,
                                      string unachievedDescription, bool hidden, int points)
        {
            m_Id = id;
            m_Title = title;
            m_Image = image;
            m_AchievedDescription = achievedDescription;
            m_UnachievedDescription = unachievedDescription;
            m_Hidden = hidden;
            m_Points = points;
        }

        public string id { get { return m_Id; } set { m_Id = value; } }
        public string title { get { return m_Title; } }
        public Texture2D image { get { return m_Image; } }
        public string achievedDescription { get { return m_AchievedDescription; } }
        public string unachievedDescription { get { return m_UnachievedDescription; } }
        public bool hidden { get { return m_Hidden; } }
        public int points { get { return m_Points; } }

        public void SetImage(Texture2D image) { m_Image = image; }

        public override string ToString()
        {
            string s = Placeholders.Separator;
            return m_Id + s + m_Title + s + m_AchievedDescription + s + m_UnachievedDescription + s + m_Points + s + m_Hidden;
        }
    }

    public class Score : IScore
    {
        string m_LeaderboardID;
        long m_Value;
        string m_UserID;
        DateTime m_Date;
        string m_FormattedValue;
        int m_Rank;

        public Score() : this(Placeholders.Identifier, 0) {}

        public Score(string leaderboardID, long value)
            : this(leaderboardID, value, Placeholders.UserID, DateTime.Now, "", -1) {}

        public Score(string leaderboardID, long value, string userID, DateTime date, string formattedValue, int rank)
        {
            m_LeaderboardID = leaderboardID;
            m_Value = value;
            m_UserID = userID;
            m_Date = date;
            m_FormattedValue = formattedValue;
            m_Rank = rank;
        }

        public string leaderboardID { get { return m_LeaderboardID; } set { m_LeaderboardID = value; } }
        public long value { get { return m_Value; } set { m_Value = value; } }
        public DateTime date { get { return m_Date; } }
        public string formattedValue { get { return m_FormattedValue; } }
        public string userID { get { return m_UserID; } }
        public int rank { get { return m_Rank; } }

        public override string ToString()
        {
            return "Rank: '" + m_Rank + "' Value: '" + m_Value + "' Category: '" + m_LeaderboardID + "' PlayerID: '" +
                   m_UserID + "' Date: '" + m_Date + "'";
        }
    }

    public class UserProfile : IUserProfile
    {
        protected string m_UserName;
        protected string m_ID;
        protected bool m_IsFriend;
        protected UserState m_State;
        protected Texture2D m_Image;

        // Scripts cannot make textures yet: the default image is null until they can.
        public UserProfile() : this(Placeholders.UserName, Placeholders.UserID, false, UserState.Offline, null) {}

        public UserProfile(string name, string id, bool friend, UserState state, Texture2D image)
        {
            m_UserName = name;
            m_ID = id;
            m_IsFriend = friend;
            m_State = state;
            m_Image = image;
        }

        public string userName { get { return m_UserName; } }
        public string id { get { return m_ID; } }
        public bool isFriend { get { return m_IsFriend; } }
        public UserState state { get { return m_State; } }
        public Texture2D image { get { return m_Image; } }

        public void SetUserName(string name) { m_UserName = name; }
        public void SetUserID(string id) { m_ID = id; }
        public void SetImage(Texture2D image) { m_Image = image; }

        public override string ToString()
        {
            string s = Placeholders.Separator;
            return m_ID + s + m_UserName + s + m_IsFriend + s + m_State;
        }
    }

    public class LocalUser : UserProfile, ILocalUser
    {
        IUserProfile[] m_Friends = new UserProfile[0];
        bool m_Authenticated;
        bool m_Underage;

        public IUserProfile[] friends { get { return m_Friends; } }
        public bool authenticated { get { return m_Authenticated; } }
        public bool underage { get { return m_Underage; } }

        public void SetFriends(IUserProfile[] friends) { m_Friends = friends; }
        public void SetAuthenticated(bool value) { m_Authenticated = value; }
        public void SetUnderage(bool value) { m_Underage = value; }
    }

    public class Leaderboard : ILeaderboard
    {
        string m_ID = Placeholders.Identifier;
        string m_Title = Placeholders.Identifier;
        IScore m_LocalUserScore = new Score(Placeholders.Identifier, 0);
        IScore[] m_Scores = new Score[0];
        string[] m_UserIDs = new string[0];
        bool m_Loading = false;
        uint m_MaxRange;
        UserScope m_UserScope = UserScope.Global;
        Range m_Range = new Range(1, 10);
        TimeScope m_TimeScope = TimeScope.AllTime;

        public bool loading { get { return m_Loading; } }
        public string id { get { return m_ID; } set { m_ID = value; } }
        public UserScope userScope { get { return m_UserScope; } set { m_UserScope = value; } }
        public Range range { get { return m_Range; } set { m_Range = value; } }
        public TimeScope timeScope { get { return m_TimeScope; } set { m_TimeScope = value; } }
        public IScore localUserScore { get { return m_LocalUserScore; } }
        public uint maxRange { get { return m_MaxRange; } }
        public IScore[] scores { get { return m_Scores; } }
        public string title { get { return m_Title; } }
        public string[] userFilter { get { return m_UserIDs; } }

        public void SetLocalUserScore(IScore score) { m_LocalUserScore = score; }
        public void SetMaxRange(uint maxRange) { m_MaxRange = maxRange; }
        public void SetScores(IScore[] scores) { m_Scores = scores; }
        public void SetTitle(string title) { m_Title = title; }
        // Limits the query to these players (null: no limit).
        public void SetUserFilter(string[] userIDs) { m_UserIDs = userIDs ?? new string[0]; }

        public override string ToString()
        {
            return "ID: '" + m_ID + "' Title: '" + m_Title + "' Loading: '" + m_Loading + "' Range: [" + m_Range.from +
                   "," + m_Range.count + "] MaxRange: '" + m_MaxRange + "' Scores: '" + m_Scores.Length +
                   "' UserScope: '" + m_UserScope + "' TimeScope: '" + m_TimeScope + "' UserFilter: '" +
                   m_UserIDs.Length + "'";
        }
    }
}
