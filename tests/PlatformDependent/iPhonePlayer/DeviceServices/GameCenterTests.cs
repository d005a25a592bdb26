using System;
using System.Runtime.CompilerServices;
using ZentroEngine.SocialPlatforms.GameCenter;

namespace ZentroTests
{
    // Test-only internal calls of GameCenterTestSupport.cpp.
    public static class GameCenterNative
    {
        // A fresh glue: with the fake kit on that system version, or the machine's (none).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UseFake(bool fake, string systemVersion);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAchievements(string list);
        // The fake's completions handed over, then one player-loop Game Center step.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Frame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Reported();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LastRequest();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PhotoRequests();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string UserName();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadUsers(string[] ids);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReportProgress(string identifier, double percent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ZentroEngine.Object UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LeaderboardLoadScores(GcLeaderboard leaderboard, string category, int from, int count, int playerScope, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LeaderboardLoadScoresWithUsers(GcLeaderboard leaderboard, string category, int timeScope, string[] ids);
    }

    public static class GameCenterTests
    {
        static string Frame()
        {
            ServicesNative.CaptureConsole();
            Assert.IsTrue(GameCenterNative.Frame(), "the player installs the Game Center step");
            ServicesNative.TakeConsole();
            return GameCenterCalls.Take();
        }

        [Test]
        public static void WithoutTheServiceAuthenticationAnswersZeroAtOnce()
        {
            GameCenterNative.UseFake(false, "6.0");
            GameCenterCalls.Take();
            ServicesNative.CaptureConsole();
            GameCenterNative.Authenticate();
            GameCenterNative.Authenticate();
            Assert.AreEqual("Warning, GameCenter is not supported on this device\n", ServicesNative.TakeConsole(), "warned once");
            Assert.AreEqual("AuthenticateCallbackWrapper(0) AuthenticateCallbackWrapper(0)", GameCenterCalls.Take(), "direct");
            Assert.IsFalse(GameCenterNative.Authenticated());
            Assert.AreEqual("", GameCenterNative.UserName());
            GameCenterNative.LoadFriends();
            Assert.AreEqual("FriendsCallbackWrapper(0)", GameCenterCalls.Take());
            GameCenterNative.ReportScore(5, "laps");
            Assert.AreEqual("", Frame(), "nothing is asked of a device without the service");
        }

        [Test]
        public static void AuthenticationCompletesThroughTheQueueAndThenAnswersAtOnce()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterCalls.Take();
            GameCenterNative.Authenticate();
            Assert.AreEqual("", GameCenterCalls.Take(), "nothing until the kit completes");
            ServicesNative.CaptureConsole();
            GameCenterNative.Frame();
            Assert.AreEqual("User authenticated (>iOS5)\n", ServicesNative.TakeConsole());
            Assert.AreEqual("", GameCenterCalls.Take(), "the photo loads first");
            // The player has no photo: the blank photo, null while the textures' seam makes none.
            ServicesNative.CaptureConsole();
            GameCenterNative.Frame();
            Assert.AreEqual("Failed to download image: no photo\nThe user probably does not have a profile photo set up\n",
                            ServicesNative.TakeConsole());
            Assert.AreEqual("AuthenticateCallbackWrapper(1)", GameCenterCalls.Take(), "queued, delivered on the main thread");
            Assert.IsTrue(GameCenterNative.Authenticated());
            Assert.AreEqual("Local Hero", GameCenterNative.UserName());
            Assert.IsNull(GameCenterNative.UserImage(), "the textures' seam makes none yet");
            GameCenterNative.Authenticate();
            Assert.AreEqual("AuthenticateCallbackWrapper(1)", GameCenterCalls.Take(), "already authenticated: direct");

            GameCenterNative.UseFake(true, "4.3");
            ServicesNative.CaptureConsole();
            GameCenterNative.Authenticate();
            GameCenterNative.Frame();
            Assert.AreEqual("User authenticated\n", ServicesNative.TakeConsole());
            Assert.AreEqual("AuthenticateCallbackWrapper(1)", GameCenterCalls.Take());
        }

        [Test]
        public static void CallbacksQueuedInOneFrameArriveOnePerFrameInOrder()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterCalls.Take();
            GameCenterNative.ReportScore(1200, "laps");
            GameCenterNative.ResetAllAchievements();
            Assert.AreEqual("ScoreCallbackWrapper(1)", Frame());
            Assert.AreEqual("TriggerResetAchievementCallback(1)", Frame());
            Assert.AreEqual("", Frame());
        }

        [Test]
        public static void ProgressThatIsNotAboveTheCachedOneIsAlreadyReported()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterNative.SetAchievements("held:60,full:100");
            GameCenterCalls.Take();

            // The first report fills the cache.
            ServicesNative.CaptureConsole();
            GameCenterNative.ReportProgress("held", 50);
            GameCenterNative.Frame();
            Assert.AreEqual("Adding to cache held - 60.000000\nAdding to cache full - 100.000000\n" +
                            "Looking for held, cache count is 2\nAlready reported held\n", ServicesNative.TakeConsole());
            Assert.AreEqual("ProgressCallbackWrapper(0)", GameCenterCalls.Take());

            ServicesNative.CaptureConsole();
            GameCenterNative.ReportProgress("full", 100);
            Assert.AreEqual("Looking for full, cache count is 2\nAlready reported full\n", ServicesNative.TakeConsole());
            Assert.AreEqual("ProgressCallbackWrapper(0)", Frame());

            ServicesNative.CaptureConsole();
            GameCenterNative.ReportProgress("held", 70);
            GameCenterNative.ReportProgress("new", 10);
            Assert.AreEqual("Looking for held, cache count is 2\nReporting achievement held, with 70.000000\n" +
                            "Looking for new, cache count is 2\nReporting achievement new, with 10.000000\n",
                            ServicesNative.TakeConsole());
            Assert.AreEqual("ProgressCallbackWrapper(1)", Frame());
            Assert.AreEqual("ProgressCallbackWrapper(1)", Frame());
            Assert.AreEqual("held 70.000000,new 10.000000", GameCenterNative.Reported());
        }

        [Test]
        public static void UsersLoadWithBlankImagesBelowFiveAndWithPhotosFromFive()
        {
            GameCenterNative.UseFake(true, "4.3");
            GameCenterCalls.Take();
            GameCenterNative.LoadUsers(new string[] { "G:7", "G:8" });
            Assert.AreEqual("ClearUsers(2) SetUser(alias of G:7/G:7/0/null,0) SetUser(alias of G:8/G:8/0/null,1) " +
                            "TriggerUsersCallbackWrapper()", Frame(), "the end right after the last user");
            Assert.AreEqual(0, GameCenterNative.PhotoRequests(), "no photos below 5.0");

            GameCenterNative.UseFake(true, "6.0");
            GameCenterNative.LoadUsers(new string[] { "G:7", "G:8" });
            Assert.AreEqual("ClearUsers(2) SetUser(alias of G:7/G:7/0/null,0) SetUser(alias of G:8/G:8/0/null,1)", Frame());
            Assert.AreEqual(2, GameCenterNative.PhotoRequests());
            Assert.AreEqual("SetUserImage(null,0) SetUserImage(null,1) TriggerUsersCallbackWrapper()", Frame(),
                            "the end after the last photo");

            // Friends: authenticated first, then the friends' IDs, their profiles and photos.
            GameCenterNative.Authenticate();
            Frame();
            Frame();
            GameCenterCalls.Take();
            GameCenterNative.LoadFriends();
            Assert.AreEqual("", Frame(), "the friends' IDs");
            Assert.AreEqual("ClearFriends(1) SetFriends(alias of G:2/G:2/1/null,0)", Frame());
            Assert.AreEqual("SetFriendImage(null,0) TriggerFriendsCallbackWrapper(1)", Frame());
        }

        [Test]
        public static void LeaderboardsAskForTheirRangeAndFillTheManagedLeaderboard()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterCalls.Take();
            GcLeaderboard leaderboard = new GcLeaderboard();
            GameCenterNative.LeaderboardLoadScoresWithUsers(leaderboard, "laps", 1, new string[] { "G:7", "G:8" });
            Assert.AreEqual("laps 1 10 0 1 G:7,G:8", GameCenterNative.LastRequest(), "ranks 1-10, global scope");
            Assert.AreEqual("GcLeaderboard.SetScores([laps/42/1000/42 laps/G:1/1]) " +
                            "GcLeaderboard.SetLocalScore(laps/42/1000/42 laps/G:1/1) GcLeaderboard.SetMaxRange(50) " +
                            "GcLeaderboard.SetTitle(Top) LeaderboardCallbackWrapper(1)", Frame());

            GameCenterNative.LoadScores("laps");
            Assert.AreEqual("laps 1 1 0 2 -", GameCenterNative.LastRequest(), "the top score of all time");
            Assert.AreEqual("ScoreLoaderCallbackWrapper([laps/42/1000/42 laps/G:1/1])", Frame());

            // A leaderboard released while it loads gets no calls; the callback still comes.
            GameCenterNative.LeaderboardLoadScores(new GcLeaderboard(), "laps", 5, 20, 1, 0);
            Assert.AreEqual("laps 5 20 1 0 -", GameCenterNative.LastRequest());
            Assert.AreEqual("LeaderboardCallbackWrapper(1)", Frame());
        }

        [Test]
        public static void AchievementsAndDescriptionsLoad()
        {
            GameCenterNative.UseFake(true, "6.0");
            GameCenterNative.SetAchievements("a:25");
            GameCenterCalls.Take();
            GameCenterNative.LoadAchievements();
            Assert.AreEqual("AchievementCallbackWrapper([a/25/0/0/0])", Frame());
            GameCenterNative.LoadAchievementDescriptions();
            Assert.AreEqual("ClearAchievementDescriptions(0) TriggerAchievementDescriptionCallback()", Frame());
        }
    }
}
