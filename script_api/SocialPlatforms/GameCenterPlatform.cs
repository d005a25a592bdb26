using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZentroEngine.SocialPlatforms.GameCenter
{
    // The social platform on the device's Game Center. Requests go down as internal calls; the
    // native layer answers by calling the static entry points below by name, on the main thread:
    // for a list, Clear (the count), one Set per entry, the images as they arrive, then Trigger.
    // The caches keep their arrays while the length holds; every callback gets its own copy, so a
    // later result never changes what an earlier caller was handed.
    public class GameCenterPlatform : ISocialPlatform
    {
        const string kNotAuthenticated = "Not authenticated: authenticate the local user first";

        static Action<bool> s_AuthenticateCallback;
        static Action<bool> s_FriendsCallback;
        static Action<IAchievementDescription[]> s_AchievementDescriptionLoaderCallback;
        static Action<IAchievement[]> s_AchievementLoaderCallback;
        static Action<bool> s_ProgressCallback;
        static Action<bool> s_ScoreCallback;
        static Action<IScore[]> s_ScoreLoaderCallback;
        static Action<bool> s_LeaderboardCallback;
        static Action<IUserProfile[]> s_UsersCallback;
        static Action<bool> s_ResetAchievements;

        static AchievementDescription[] s_AchievementDescriptions = new AchievementDescription[0];
        static UserProfile[] s_Friends = new UserProfile[0];
        static UserProfile[] s_Users = new UserProfile[0];
        static LocalUser m_LocalUser;
        static List<GcLeaderboard> m_GcBoards = new List<GcLeaderboard>();

        public ILocalUser localUser
        {
            get
            {
                if (m_LocalUser == null)
                    m_LocalUser = new LocalUser();
                if (Internal_Authenticated() && m_LocalUser.id == Placeholders.UserID)
                    PopulateLocalUser();
                return m_LocalUser;
            }
        }

        static void PopulateLocalUser()
        {
            if (m_LocalUser == null)
                m_LocalUser = new LocalUser();
            m_LocalUser.SetAuthenticated(Internal_Authenticated());
            m_LocalUser.SetUserName(Internal_UserName());
            m_LocalUser.SetUserID(Internal_UserID());
            m_LocalUser.SetUnderage(Internal_Underage());
            m_LocalUser.SetImage(Internal_UserImage());
        }

        bool VerifyAuthentication()
        {
            if (localUser.authenticated)
                return true;
            Debug.Log(kNotAuthenticated);
            return false;
        }

        static T[] Copy<T>(T[] array)
        {
            T[] copy = new T[array.Length];
            Array.Copy(array, copy, array.Length);
            return copy;
        }

        // --- Requests ---

        public void Authenticate(ILocalUser user, Action<bool> callback)
        {
            s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public void LoadFriends(ILocalUser user, Action<bool> callback)
        {
            s_FriendsCallback = callback;
            Internal_LoadFriends();
        }

        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new AchievementDescription[0]);
                return;
            }
            s_AchievementDescriptionLoaderCallback = callback;
            Internal_LoadAchievementDescriptions();
        }

        public void LoadAchievements(Action<IAchievement[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new Achievement[0]);
                return;
            }
            s_AchievementLoaderCallback = callback;
            Internal_LoadAchievements();
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(false);
                return;
            }
            s_ProgressCallback = callback;
            Internal_ReportProgress(id, progress);
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(false);
                return;
            }
            s_ScoreCallback = callback;
            Internal_ReportScore(score, board);
        }

        public void LoadScores(string category, Action<IScore[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new Score[0]);
                return;
            }
            s_ScoreLoaderCallback = callback;
            Internal_LoadScores(category);
        }

        public void LoadScores(ILeaderboard board, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(false);
                return;
            }
            s_LeaderboardCallback = callback;
            Leaderboard leaderboard = (Leaderboard)board;
            GcLeaderboard gcBoard = new GcLeaderboard(leaderboard);
            m_GcBoards.Add(gcBoard);
            if (leaderboard.userFilter.Length > 0)
                gcBoard.Internal_LoadScoresWithUsers(board.id, (int)board.timeScope, leaderboard.userFilter);
            else
                gcBoard.Internal_LoadScores(board.id, board.range.from, board.range.count, (int)board.userScope,
                                            (int)board.timeScope);
        }

        public bool GetLoading(ILeaderboard board)
        {
            if (!VerifyAuthentication())
                return false;
            foreach (GcLeaderboard gcBoard in m_GcBoards)
            {
                if (gcBoard.Contains((Leaderboard)board))
                    return gcBoard.Loading();
            }
            return false;
        }

        public void LoadUsers(string[] userIds, Action<IUserProfile[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new UserProfile[0]);
                return;
            }
            s_UsersCallback = callback;
            Internal_LoadUsers(userIds);
        }

        public void ResetAllAchievements(Action<bool> callback)
        {
            s_ResetAchievements = callback;
            Internal_ResetAllAchievements();
        }

        public void ShowAchievementsUI() { Internal_ShowAchievementsUI(); }
        public void ShowLeaderboardUI() { Internal_ShowLeaderboardUI(); }

        public static void ShowDefaultAchievementBanner(bool value)
        {
            Internal_ShowDefaultAchievementBanner(value);
        }

        public ILeaderboard CreateLeaderboard() { return new Leaderboard(); }
        public IAchievement CreateAchievement() { return new Achievement(); }

        // --- Entry points of the native layer ---

        static void AuthenticateCallbackWrapper(int result)
        {
            if (s_AuthenticateCallback == null)
                return;
            PopulateLocalUser();
            s_AuthenticateCallback(result == 1);
        }

        static void FriendsCallbackWrapper(int result)
        {
            if (s_Friends != null)
            {
                if (m_LocalUser == null)
                    m_LocalUser = new LocalUser();
                m_LocalUser.SetFriends(Copy(s_Friends));
            }
            if (s_FriendsCallback != null)
                s_FriendsCallback(result == 1);
        }

        static void TriggerFriendsCallbackWrapper(int result) { FriendsCallbackWrapper(result); }

        static void ClearFriends(int size) { Resize(ref s_Friends, size); }
        static void ClearUsers(int size) { Resize(ref s_Users, size); }

        static void Resize<T>(ref T[] array, int size)
        {
            if (size < 0)
                size = 0;
            if (array == null || array.Length != size)
                array = new T[size];
        }

        static void SetFriends(GcUserProfileData data, int number) { data.AddToArray(ref s_Friends, number); }
        static void SetUser(GcUserProfileData data, int number) { data.AddToArray(ref s_Users, number); }

        static void SetFriendImage(Texture2D texture, int number) { SetProfileImage(s_Friends, "friend", texture, number); }
        static void SetUserImage(Texture2D texture, int number) { SetProfileImage(s_Users, "user", texture, number); }

        static void SetProfileImage(UserProfile[] array, string kind, Texture2D texture, int number)
        {
            if (number < 0 || number >= array.Length || array[number] == null)
            {
                Debug.Log("Failed to set the " + kind + " image: index " + number + " is outside the " + array.Length +
                          " loaded " + kind + "s");
                return;
            }
            array[number].SetImage(texture);
        }

        static void TriggerUsersCallbackWrapper()
        {
            if (s_UsersCallback != null)
                s_UsersCallback(Copy(s_Users));
        }

        static void ClearAchievementDescriptions(int size) { Resize(ref s_AchievementDescriptions, size); }

        static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            if (number < 0 || number >= s_AchievementDescriptions.Length)
            {
                Debug.Log("Failed to set the achievement description: index " + number + " is outside the " +
                          s_AchievementDescriptions.Length + " loaded descriptions");
                return;
            }
            s_AchievementDescriptions[number] = data.ToAchievementDescription();
        }

        static void SetAchievementDescriptionImage(Texture2D texture, int number)
        {
            if (number < 0 || number >= s_AchievementDescriptions.Length || s_AchievementDescriptions[number] == null)
            {
                Debug.Log("Failed to set the achievement description image: index " + number + " is outside the " +
                          s_AchievementDescriptions.Length + " loaded descriptions");
                return;
            }
            s_AchievementDescriptions[number].SetImage(texture);
        }

        static void TriggerAchievementDescriptionCallback()
        {
            if (s_AchievementDescriptionLoaderCallback == null || s_AchievementDescriptions == null)
                return;
            if (s_AchievementDescriptions.Length == 0)
                Debug.Log("No achievement descriptions returned");
            s_AchievementDescriptionLoaderCallback(Copy(s_AchievementDescriptions));
        }

        static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            if (s_AchievementLoaderCallback == null)
                return;
            if (result.Length == 0)
                Debug.Log("No achievements returned");
            Achievement[] achievements = new Achievement[result.Length];
            for (int i = 0; i < result.Length; ++i)
                achievements[i] = result[i].ToAchievement();
            s_AchievementLoaderCallback(achievements);
        }

        static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            if (s_ScoreLoaderCallback == null)
                return;
            Score[] scores = new Score[result.Length];
            for (int i = 0; i < result.Length; ++i)
                scores[i] = result[i].ToScore();
            s_ScoreLoaderCallback(scores);
        }

        static void ProgressCallbackWrapper(bool success)
        {
            if (s_ProgressCallback != null)
                s_ProgressCallback(success);
        }

        static void ScoreCallbackWrapper(bool success)
        {
            if (s_ScoreCallback != null)
                s_ScoreCallback(success);
        }

        static void LeaderboardCallbackWrapper(bool success)
        {
            if (s_LeaderboardCallback != null)
                s_LeaderboardCallback(success);
        }

        static void TriggerResetAchievementCallback(bool success)
        {
            if (s_ResetAchievements != null)
                s_ResetAchievements(success);
        }

        // --- Internal calls ---

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportProgress(string id, double progress);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadUsers(string[] userIds);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowDefaultAchievementBanner(bool value);
    }
}
