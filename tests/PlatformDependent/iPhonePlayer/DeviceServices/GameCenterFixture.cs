using System;
using System.Runtime.InteropServices;
using System.Text;

// The managed Game Center names the glue calls by name, with the records' field orders: a fixture
// until the engine assembly carries the social platform. Every call is recorded as
// "Method(arguments)"; a call off the main thread is marked.
namespace ZentroEngine.SocialPlatforms.GameCenter
{
    [StructLayout(LayoutKind.Sequential)]
    public struct GcScoreData
    {
        public string m_Category;
        public long m_Value;
        public int m_Date;
        public string m_FormattedValue;
        public string m_PlayerID;
        public int m_Rank;

        public override string ToString()
        {
            return m_Category + "/" + m_Value + "/" + m_Date + "/" + m_FormattedValue + "/" + m_PlayerID + "/" + m_Rank;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        public int m_LastReportedDate;

        public override string ToString()
        {
            return m_Identifier + "/" + m_PercentCompleted + "/" + m_Completed + "/" + m_Hidden + "/" + m_LastReportedDate;
        }
    }

    // The images are textures; null while no texture is made for them.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementDescriptionData
    {
        public string m_Identifier;
        public string m_Title;
        public ZentroEngine.Object m_Image;
        public string m_AchievedDescription;
        public string m_UnachievedDescription;
        public int m_Hidden;
        public int m_Points;

        public override string ToString()
        {
            return m_Identifier + "/" + m_Title + "/" + (m_Image == null ? "null" : "image") + "/" + m_AchievedDescription +
                   "/" + m_UnachievedDescription + "/" + m_Hidden + "/" + m_Points;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        public ZentroEngine.Object image;

        public override string ToString()
        {
            return (userName ?? "null") + "/" + (userID ?? "null") + "/" + isFriend + "/" + (image == null ? "null" : "image");
        }
    }

    public static class GameCenterCalls
    {
        static StringBuilder s_Calls = new StringBuilder();
        public static int MainThread = System.Threading.Thread.CurrentThread.ManagedThreadId;

        public static void Add(string call)
        {
            if (s_Calls.Length != 0)
                s_Calls.Append(' ');
            s_Calls.Append(call);
            if (System.Threading.Thread.CurrentThread.ManagedThreadId != MainThread)
                s_Calls.Append("[off the main thread]");
        }

        public static string Take()
        {
            string taken = s_Calls.ToString();
            s_Calls.Length = 0;
            return taken;
        }

        public static string Join<T>(T[] items)
        {
            if (items == null)
                return "null";
            string[] texts = new string[items.Length];
            for (int i = 0; i < items.Length; i++)
                texts[i] = items[i].ToString();
            return "[" + string.Join(",", texts) + "]";
        }

        static string Image(ZentroEngine.Object image)
        {
            return image == null ? "null" : "image";
        }

        internal static string ImageText(ZentroEngine.Object image) { return Image(image); }
    }

    public static class GameCenterPlatform
    {
        static void AuthenticateCallbackWrapper(int result) { GameCenterCalls.Add("AuthenticateCallbackWrapper(" + result + ")"); }
        static void FriendsCallbackWrapper(int result) { GameCenterCalls.Add("FriendsCallbackWrapper(" + result + ")"); }
        static void TriggerFriendsCallbackWrapper(int result) { GameCenterCalls.Add("TriggerFriendsCallbackWrapper(" + result + ")"); }
        static void TriggerUsersCallbackWrapper() { GameCenterCalls.Add("TriggerUsersCallbackWrapper()"); }
        static void ClearFriends(int count) { GameCenterCalls.Add("ClearFriends(" + count + ")"); }
        static void ClearUsers(int count) { GameCenterCalls.Add("ClearUsers(" + count + ")"); }
        static void SetFriends(GcUserProfileData data, int index) { GameCenterCalls.Add("SetFriends(" + data + "," + index + ")"); }
        static void SetUser(GcUserProfileData data, int index) { GameCenterCalls.Add("SetUser(" + data + "," + index + ")"); }
        static void SetFriendImage(ZentroEngine.Object image, int index) { GameCenterCalls.Add("SetFriendImage(" + GameCenterCalls.ImageText(image) + "," + index + ")"); }
        static void SetUserImage(ZentroEngine.Object image, int index) { GameCenterCalls.Add("SetUserImage(" + GameCenterCalls.ImageText(image) + "," + index + ")"); }
        static void AchievementCallbackWrapper(GcAchievementData[] data) { GameCenterCalls.Add("AchievementCallbackWrapper(" + GameCenterCalls.Join(data) + ")"); }
        static void ClearAchievementDescriptions(int count) { GameCenterCalls.Add("ClearAchievementDescriptions(" + count + ")"); }
        static void SetAchievementDescription(GcAchievementDescriptionData data, int index) { GameCenterCalls.Add("SetAchievementDescription(" + data + "," + index + ")"); }
        static void SetAchievementDescriptionImage(ZentroEngine.Object image, int index) { GameCenterCalls.Add("SetAchievementDescriptionImage(" + GameCenterCalls.ImageText(image) + "," + index + ")"); }
        static void TriggerAchievementDescriptionCallback() { GameCenterCalls.Add("TriggerAchievementDescriptionCallback()"); }
        static void ProgressCallbackWrapper(int result) { GameCenterCalls.Add("ProgressCallbackWrapper(" + result + ")"); }
        static void ScoreCallbackWrapper(int result) { GameCenterCalls.Add("ScoreCallbackWrapper(" + result + ")"); }
        static void ScoreLoaderCallbackWrapper(GcScoreData[] scores) { GameCenterCalls.Add("ScoreLoaderCallbackWrapper(" + GameCenterCalls.Join(scores) + ")"); }
        static void LeaderboardCallbackWrapper(int result) { GameCenterCalls.Add("LeaderboardCallbackWrapper(" + result + ")"); }
        static void TriggerResetAchievementCallback(int result) { GameCenterCalls.Add("TriggerResetAchievementCallback(" + result + ")"); }
    }

    public class GcLeaderboard
    {
        IntPtr m_InternalLeaderboard;

        void SetScores(GcScoreData[] scores) { GameCenterCalls.Add("GcLeaderboard.SetScores(" + GameCenterCalls.Join(scores) + ")"); }
        void SetLocalScore(GcScoreData score) { GameCenterCalls.Add("GcLeaderboard.SetLocalScore(" + score + ")"); }
        void SetMaxRange(uint maxRange) { GameCenterCalls.Add("GcLeaderboard.SetMaxRange(" + maxRange + ")"); }
        void SetTitle(string title) { GameCenterCalls.Add("GcLeaderboard.SetTitle(" + title + ")"); }

        public IntPtr Internal { get { return m_InternalLeaderboard; } set { m_InternalLeaderboard = value; } }
    }
}
