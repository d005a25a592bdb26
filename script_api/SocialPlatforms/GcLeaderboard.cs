using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine.SocialPlatforms.GameCenter
{
    // One leaderboard query and the native record that runs it; the native layer fills the
    // leaderboard in through the Set entry points below.
    public class GcLeaderboard
    {
        // The address of the native record (zero when none): first field, set by the native side.
#pragma warning disable 169
        IntPtr m_InternalLeaderboard;
#pragma warning restore 169
        Leaderboard m_GenericLeaderboard;

        public GcLeaderboard(Leaderboard board)
        {
            m_GenericLeaderboard = board;
        }

        ~GcLeaderboard()
        {
            Dispose();
        }

        public bool Contains(Leaderboard board)
        {
            return m_GenericLeaderboard == board;
        }

        internal void SetScores(GcScoreData[] scoreDatas)
        {
            if (m_GenericLeaderboard == null)
                return;
            Score[] scores = new Score[scoreDatas.Length];
            for (int i = 0; i < scoreDatas.Length; ++i)
                scores[i] = scoreDatas[i].ToScore();
            m_GenericLeaderboard.SetScores(scores);
        }

        internal void SetLocalScore(GcScoreData scoreData)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetLocalUserScore(scoreData.ToScore());
        }

        internal void SetMaxRange(uint maxRange)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetMaxRange(maxRange);
        }

        internal void SetTitle(string title)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetTitle(title);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Internal_LoadScores(string category, int from, int count, int userScope, int timeScope);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);

        // False once disposed.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Loading();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }
}
