using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;
using ZentroEngine;
using ZentroEngine.SocialPlatforms;
using ZentroEngine.SocialPlatforms.GameCenter;

namespace ZentroTests
{
    // Test-only internal calls of GameCenterTestSupport.cpp.
    public static class GameCenterNative
    {
        // A fresh glue: with the fake kit on that system version, or the machine's kit (none).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UseFake(bool fake, string systemVersion);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAchievements(string list);
        // The fake's completions handed over, then one player-loop Game Center step.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Frame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Reported();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LastRequest();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PhotoRequests();
        // Every player of the fake gets the sample photo, content/textures/Photo.png.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GiveFakePhoto();
        // "field@offset ..." of an engine record, as Mono lays it out.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string RecordLayout(string record);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern object ScoreFromWords(int low, int high);
    }

    // What the callbacks received, and on which thread.
    public class Received
    {
        public string text = "";
        public object last;
        public bool offTheMainThread;
        readonly int m_MainThread = Thread.CurrentThread.ManagedThreadId;

        public void Add(string entry, object value)
        {
            text += (text.Length == 0 ? "" : " ") + entry;
            last = value;
            if (Thread.CurrentThread.ManagedThreadId != m_MainThread)
                offTheMainThread = true;
        }

        public Action<bool> Bool(string name)
        {
            return delegate(bool result) { Add(name + "(" + result + ")", result); };
        }

        public Action<T[]> Array<T>(string name)
        {
            return delegate(T[] items) { Add(name + "[" + items.Length + "]", items); };
        }

        public string Take()
        {
            string taken = text;
            text = "";
            return taken;
        }
    }

    public static class GameCenterTests
    {
        static GameCenterPlatform s_Platform = new GameCenterPlatform();

        // Frames until something reaches the callbacks (at most 10).
        static string FramesUntil(Received received)
        {
            for (int i = 0; i < 10 && received.text.Length == 0; ++i)
            {
                ServicesNative.CaptureConsole();
                Assert.IsTrue(GameCenterNative.Frame(), "the player installs the Game Center step");
                ServicesNative.TakeConsole();
            }
            return received.Take();
        }

        static void Frames(int count)
        {
            ServicesNative.CaptureConsole();
            for (int i = 0; i < count; ++i)
                GameCenterNative.Frame();
            ServicesNative.TakeConsole();
        }

        static void Authenticate(Received received)
        {
            s_Platform.Authenticate(s_Platform.localUser, received.Bool("authenticated"));
            Assert.AreEqual("authenticated(True)", FramesUntil(received));
        }

        static string Names(IUserProfile[] users)
        {
            string text = "";
            foreach (IUserProfile user in users)
            {
                Texture2D image = user.image;
                text += (text.Length == 0 ? "" : ",") + user.id + "/" + user.userName + "/" + user.isFriend + "/" +
                        (image == null ? "null" : image.width + "x" + image.height);
            }
            return text;
        }

        [Test]
        public static void TheDefaultProviderFailsEveryRequestAtOnce()
        {
            GameCenterNative.UseFake(false, "6.0");
            Received received = new Received();
            Leaderboard board = (Leaderboard)s_Platform.CreateLeaderboard();
            ServicesNative.CaptureConsole();
            s_Platform.Authenticate(s_Platform.localUser, received.Bool("authenticate"));
            s_Platform.LoadFriends(s_Platform.localUser, received.Bool("friends"));
            s_Platform.LoadAchievements(received.Array<IAchievement>("achievements"));
            s_Platform.LoadAchievementDescriptions(received.Array<IAchievementDescription>("descriptions"));
            s_Platform.ReportProgress("a", 10, received.Bool("progress"));
            s_Platform.ReportScore(5, "laps", received.Bool("score"));
            s_Platform.LoadScores("laps", received.Array<IScore>("scores"));
            s_Platform.LoadScores(board, received.Bool("leaderboard"));
            s_Platform.LoadUsers(new string[] { "G:7" }, received.Array<IUserProfile>("users"));
            s_Platform.ResetAllAchievements(received.Bool("reset"));
            string console = ServicesNative.TakeConsole();
            Assert.AreEqual("authenticate(False) friends(False) achievements[0] descriptions[0] progress(False) " +
                            "score(False) scores[0] leaderboard(False) users[0] reset(False)", received.Take());
            Assert.IsTrue(console.Contains("Warning, GameCenter is not supported on this device\n"), console);
            Assert.IsFalse(s_Platform.GetLoading(board));
            Assert.AreEqual("", FramesUntil(received), "nothing comes later");
            Assert.IsFalse(s_Platform.localUser.authenticated);
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static;
            Assert.AreEqual("", typeof(GameCenterPlatform).GetMethod("Internal_UserName", flags).Invoke(null, null), "never null");
            Assert.AreEqual("", typeof(GameCenterPlatform).GetMethod("Internal_UserID", flags).Invoke(null, null), "never null");
        }

        [Test]
        public static void AuthenticationFillsInTheLocalUserWithThePhotoAsATextureOfThePNGsSize()
        {
            GameCenterNative.UseFake(true, "6.0");
            Assert.IsTrue(GameCenterNative.GiveFakePhoto(), "content/textures/Photo.png");
            Received received = new Received();
            ILocalUser user = s_Platform.localUser;
            Assert.IsFalse(user.authenticated);
            s_Platform.Authenticate(user, received.Bool("authenticated"));
            Assert.AreEqual("", received.Take(), "nothing until the kit completes");
            Assert.AreEqual("authenticated(True)", FramesUntil(received));
            Assert.IsFalse(received.offTheMainThread);
            Assert.AreSame(user, s_Platform.localUser, "the local user is never replaced");
            Assert.IsTrue(user.authenticated);
            Assert.AreEqual("G:1", user.id);
            Assert.AreEqual("Local Hero", user.userName);
            Assert.IsFalse(user.underage);
            Texture2D photo = user.image;
            Assert.IsNotNull(photo, "the photo reaches the script");
            Assert.AreEqual(40, photo.width);
            Assert.AreEqual(24, photo.height);

            // Already authenticated: answered at once.
            s_Platform.Authenticate(user, received.Bool("again"));
            Assert.AreEqual("again(True)", received.Take());
        }

        [Test]
        public static void UsersArriveAsClearSetImagesTriggerAndEachCallerKeepsItsOwnArray()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterNative.GiveFakePhoto();
            Received received = new Received();
            Authenticate(received);

            s_Platform.LoadUsers(new string[] { "G:7", "G:8" }, received.Array<IUserProfile>("users"));
            Assert.AreEqual("users[2]", FramesUntil(received));
            Assert.IsFalse(received.offTheMainThread, "every entry runs on the main thread");
            IUserProfile[] first = (IUserProfile[])received.last;
            Assert.AreEqual("G:7/alias of G:7/False/40x24,G:8/alias of G:8/False/40x24", Names(first),
                            "profiles and their photos are in place when the callback runs");

            // A result of the same length does not change what the first caller holds.
            s_Platform.LoadUsers(new string[] { "G:2", "G:9" }, received.Array<IUserProfile>("again"));
            Assert.AreEqual("again[2]", FramesUntil(received));
            IUserProfile[] second = (IUserProfile[])received.last;
            Assert.IsFalse(object.ReferenceEquals(first, second), "a copy for each caller");
            Assert.AreEqual("G:7/alias of G:7/False/40x24,G:8/alias of G:8/False/40x24", Names(first));
            Assert.AreEqual("G:2/alias of G:2/True/40x24,G:9/alias of G:9/False/40x24", Names(second));

            // Friends: stored in the local user before the callback.
            s_Platform.LoadFriends(s_Platform.localUser, received.Bool("friends"));
            Assert.AreEqual("friends(True)", FramesUntil(received));
            Assert.AreEqual("G:2/alias of G:2/True/40x24", Names(s_Platform.localUser.friends));
        }

        [Test]
        public static void PlayersWithoutPhotosGetTheBlankPhotoAndBelowFiveNoPhotoRequest()
        {
            GameCenterNative.UseFake(true, "6.0");
            Received received = new Received();
            Authenticate(received);
            Assert.AreEqual(76, s_Platform.localUser.image.width, "the blank photo");
            s_Platform.LoadUsers(new string[] { "G:7" }, received.Array<IUserProfile>("users"));
            Assert.AreEqual("users[1]", FramesUntil(received));
            Assert.AreEqual("G:7/alias of G:7/False/76x76", Names((IUserProfile[])received.last));

            GameCenterNative.UseFake(true, "4.3");
            int photos = GameCenterNative.PhotoRequests();
            s_Platform.Authenticate(s_Platform.localUser, received.Bool("authenticated"));
            Assert.AreEqual("authenticated(True)", FramesUntil(received));
            s_Platform.LoadUsers(new string[] { "G:7" }, received.Array<IUserProfile>("users"));
            Assert.AreEqual("users[1]", FramesUntil(received));
            Assert.AreEqual(photos, GameCenterNative.PhotoRequests(), "no photos below 5.0");
        }

        [Test]
        public static void AchievementsScoresAndLeaderboardsReachTheCallbacks()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterNative.SetAchievements("a:25,b:100");
            Received received = new Received();
            Authenticate(received);

            s_Platform.LoadAchievements(received.Array<IAchievement>("achievements"));
            Assert.AreEqual("achievements[2]", FramesUntil(received));
            IAchievement[] achievements = (IAchievement[])received.last;
            Assert.AreEqual("a", achievements[0].id);
            Assert.AreEqual(25.0, achievements[0].percentCompleted);
            Assert.AreEqual(new DateTime(1970, 1, 1), achievements[1].lastReportedDate);

            s_Platform.LoadAchievementDescriptions(received.Array<IAchievementDescription>("descriptions"));
            ServicesNative.CaptureConsole();
            Assert.AreEqual("descriptions[0]", FramesUntil(received));
            ServicesNative.TakeConsole();

            s_Platform.ReportScore(1200, "laps", received.Bool("score"));
            s_Platform.ResetAllAchievements(received.Bool("reset"));
            Assert.AreEqual("score(True)", FramesUntil(received), "one queued callback per frame");
            Assert.AreEqual("reset(True)", FramesUntil(received));

            s_Platform.LoadScores("laps", received.Array<IScore>("scores"));
            Assert.AreEqual("laps 1 1 0 2 -", GameCenterNative.LastRequest(), "the top score of all time");
            Assert.AreEqual("scores[1]", FramesUntil(received));
            IScore score = ((IScore[])received.last)[0];
            Assert.AreEqual("laps/42/G:1/1/42 laps", score.leaderboardID + "/" + score.value + "/" + score.userID + "/" +
                                                       score.rank + "/" + score.formattedValue);
            Assert.AreEqual(new DateTime(1970, 1, 1, 0, 16, 40), score.date);

            Leaderboard board = (Leaderboard)s_Platform.CreateLeaderboard();
            board.id = "laps";
            board.range = new ZentroEngine.SocialPlatforms.Range(5, 20);
            board.userScope = UserScope.FriendsOnly;
            board.timeScope = TimeScope.Week;
            Assert.IsFalse(s_Platform.GetLoading(board), "never loaded");
            s_Platform.LoadScores(board, received.Bool("leaderboard"));
            Assert.AreEqual("laps 5 20 1 1 -", GameCenterNative.LastRequest());
            Assert.IsTrue(s_Platform.GetLoading(board));
            Assert.AreEqual("leaderboard(True)", FramesUntil(received));
            Assert.IsFalse(s_Platform.GetLoading(board));
            Assert.AreEqual("Top", board.title);
            Assert.AreEqual(50u, board.maxRange);
            Assert.AreEqual(1, board.scores.Length);
            Assert.AreEqual(42L, board.localUserScore.value);

            Leaderboard players = (Leaderboard)s_Platform.CreateLeaderboard();
            players.id = "laps";
            players.SetUserFilter(new string[] { "G:7", "G:8" });
            s_Platform.LoadScores(players, received.Bool("players"));
            Assert.AreEqual("laps 1 10 0 2 G:7,G:8", GameCenterNative.LastRequest(), "ranks 1-10 of those players");
            Assert.AreEqual("players(True)", FramesUntil(received));
            Assert.IsFalse(received.offTheMainThread);
        }

        [Test]
        public static void ProgressNotAboveTheCachedOneIsAlreadyReported()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterNative.SetAchievements("held:60");
            Received received = new Received();
            Authenticate(received);
            s_Platform.ReportProgress("held", 50, received.Bool("progress"));
            Assert.AreEqual("progress(False)", FramesUntil(received));
            s_Platform.ReportProgress("held", 70, received.Bool("progress"));
            Assert.AreEqual("progress(True)", FramesUntil(received));
            Assert.AreEqual("held 70.000000", GameCenterNative.Reported());
        }

        [Test]
        public static void ADisposedLeaderboardIsNotLoading()
        {
            GameCenterNative.UseFake(true, "6.0");
            GcLeaderboard gcBoard = new GcLeaderboard(new Leaderboard());
            Assert.IsFalse(gcBoard.Loading(), "never loaded");
            gcBoard.Internal_LoadScores("laps", 1, 10, 0, 2);
            Assert.IsTrue(gcBoard.Loading());
            gcBoard.Dispose();
            Assert.IsFalse(gcBoard.Loading(), "no record after Dispose");
            gcBoard.Dispose();
            Assert.IsFalse(gcBoard.Loading(), "a second Dispose does nothing");
            Frames(1);
        }

        [Test]
        public static void EntryPointsGuardTheirIndex()
        {
            GameCenterNative.UseFake(true, "6.0");
            Type platform = typeof(GameCenterPlatform);
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Static;
            platform.GetMethod("ClearAchievementDescriptions", flags).Invoke(null, new object[] { 1 });
            GcAchievementDescriptionData data = new GcAchievementDescriptionData();
            data.m_Identifier = "d";
            ServicesNative.CaptureConsole();
            platform.GetMethod("SetAchievementDescription", flags).Invoke(null, new object[] { data, 5 });
            platform.GetMethod("SetAchievementDescriptionImage", flags).Invoke(null, new object[] { null, 5 });
            platform.GetMethod("ClearUsers", flags).Invoke(null, new object[] { 1 });
            platform.GetMethod("SetUser", flags).Invoke(null, new object[] { new GcUserProfileData(), -1 });
            platform.GetMethod("SetUserImage", flags).Invoke(null, new object[] { null, 3 });
            ServicesNative.TakeConsole();
            AchievementDescription[] cache =
                (AchievementDescription[])platform.GetField("s_AchievementDescriptions", flags).GetValue(null);
            Assert.AreEqual(1, cache.Length);
            Assert.IsNull(cache[0], "nothing stored from outside the cache");
            platform.GetMethod("SetAchievementDescription", flags).Invoke(null, new object[] { data, 0 });
            Assert.AreEqual("d", cache[0].id, "inside the cache: stored in place");
        }

        [Test]
        public static void TheScreensAreNotAvailableOnThisMachine()
        {
            GameCenterNative.UseFake(true, "6.0");
            ServicesNative.CaptureConsole();
            s_Platform.ShowAchievementsUI();
            s_Platform.ShowLeaderboardUI();
            GameCenterPlatform.ShowDefaultAchievementBanner(false);
            Assert.AreEqual("Game Center: the achievements screen is not available on this machine\n" +
                            "Game Center: the leaderboard screen is not available on this machine\n",
                            ServicesNative.TakeConsole());
        }
    }

    public static class SocialRecordTests
    {
        [Test]
        public static void FlatRecordsConvert()
        {
            // Dates: the epoch plus the delivered seconds.
            object[][] dates = {
                new object[] { 0, new DateTime(1970, 1, 1) },
                new object[] { 86400, new DateTime(1970, 1, 2) },
                new object[] { 90061, new DateTime(1970, 1, 2, 1, 1, 1) },
            };
            foreach (object[] c in dates)
            {
                GcAchievementData achievement = new GcAchievementData();
                achievement.m_Identifier = "a";
                achievement.m_LastReportedDate = (int)c[0];
                achievement.m_Completed = 2;
                Assert.AreEqual((DateTime)c[1], achievement.ToAchievement().lastReportedDate, "date " + c[0]);
                Assert.IsTrue(achievement.ToAchievement().completed, "nonzero is completed");
                GcScoreData score = new GcScoreData();
                score.m_Date = (int)c[0];
                Assert.AreEqual((DateTime)c[1], score.ToScore().date, "score date " + c[0]);
            }

            // Values: two 32-bit words, low first.
            int[][] words = { new int[] { 5, 1 }, new int[] { -1, 0 }, new int[] { 0, -1 }, new int[] { 7, 0 } };
            long[] values = { (1L << 32) + 5, 4294967295L, -4294967296L, 7 };
            for (int i = 0; i < words.Length; ++i)
                Assert.AreEqual(values[i], ((GcScoreData)GameCenterNative.ScoreFromWords(words[i][0], words[i][1])).ToScore().value,
                                "words " + words[i][0] + ", " + words[i][1]);

            // Only 1 is a friend.
            int[] friends = { 0, 1, 2, -1 };
            bool[] isFriend = { false, true, false, false };
            for (int i = 0; i < friends.Length; ++i)
            {
                GcUserProfileData profile = new GcUserProfileData();
                profile.isFriend = friends[i];
                UserProfile converted = profile.ToUserProfile();
                Assert.AreEqual(isFriend[i], converted.isFriend, "is friend " + friends[i]);
                Assert.AreEqual(UserState.Offline, converted.state);
            }

            UserProfile[] array = new UserProfile[1];
            GcUserProfileData named = new GcUserProfileData();
            named.userID = "G:3";
            ServicesNative.CaptureConsole();
            named.AddToArray(ref array, 1);
            ServicesNative.TakeConsole();
            Assert.IsNull(array[0], "outside the array: nothing stored");
            named.AddToArray(ref array, 0);
            Assert.AreEqual("G:3", array[0].id);
        }

        // Declared 4-byte packed, so nothing lies before the 64-bit values; Mono still keeps object
        // references pointer-aligned on this 64-bit machine, which is why the native side writes the
        // records through the offsets Mono gives rather than a layout of its own.
        [Test]
        public static void FlatRecordsArePackedToFourBytes()
        {
            Assert.AreEqual("m_Identifier@0 m_PercentCompleted@8 m_Completed@16 m_Hidden@20 m_LastReportedDate@24",
                            GameCenterNative.RecordLayout("GcAchievementData"));
            Assert.AreEqual("m_Category@0 m_Value@8 m_Date@16 m_FormattedValue@24 m_PlayerID@32 m_Rank@40",
                            GameCenterNative.RecordLayout("GcScoreData"));
            Assert.AreEqual("userName@0 userID@8 isFriend@16 image@24",
                            GameCenterNative.RecordLayout("GcUserProfileData"));
        }

        [Test]
        public static void RecordsStartWithTheirDefaults()
        {
            Leaderboard board = new Leaderboard();
            Assert.AreEqual(1, board.range.from);
            Assert.AreEqual(10, board.range.count);
            Assert.AreEqual(TimeScope.AllTime, board.timeScope);
            Assert.AreEqual(UserScope.Global, board.userScope);
            Assert.AreEqual(0, board.scores.Length);
            Assert.AreEqual(0, board.userFilter.Length);
            Assert.AreEqual(-1, board.localUserScore.rank);
            Achievement achievement = new Achievement("a", 50);
            Assert.AreEqual(DateTime.MinValue, achievement.lastReportedDate);
            Assert.IsFalse(achievement.completed);
            UserProfile profile = new UserProfile();
            Assert.AreEqual("0", profile.id);
            Assert.AreEqual(UserState.Offline, profile.state);
            Assert.AreEqual(0, new LocalUser().friends.Length);
            Score score = new Score("laps", 3);
            Assert.AreEqual("0", score.userID);
            Assert.AreEqual("", score.formattedValue);
        }
    }
}
