using ZentroEngine;

namespace QNetSdk
{
    // Measures the heartbeat's round trip and estimates the server's clock. The clock is anchored by
    // the fastest exchange seen: slower replies update the average but never move the anchor.
    //
    // Times are the engine's unscaled real time since start-up in double precision, not the scaled
    // float game time: a time scale of 0 (a paused game) must not freeze the server clock, and a
    // float loses milliseconds within hours.
    public class LatencyMonitor
    {
        public const int Capacity = 10;
        public const double InitialBestRoundTrip = 9999.0;

        readonly double[] m_Samples = new double[Capacity];
        readonly SocketClient m_Owner;
        double m_PingSent;
        bool m_Synced;
        double m_ServerTimeAtSync;
        double m_LocalTimeAtSync;
        double m_AverageRoundTrip;
        double m_BestRoundTrip = InitialBestRoundTrip;
        int m_SampleCount;
        int m_NextIndex;

        public LatencyMonitor(SocketClient owner)
        {
            m_Owner = owner;
        }

        public SocketClient Owner
        {
            get { return m_Owner; }
        }

        static double Now()
        {
            return Time.realtimeSinceStartupAsDouble;
        }

        public void MarkPing()
        {
            m_PingSent = Now();
        }

        public void OnPong(double serverTime)
        {
            double now = Now();
            double roundTrip = (now - m_PingSent) * 1000.0;
            AddSample(roundTrip);
            if (roundTrip < m_BestRoundTrip)
            {
                m_BestRoundTrip = roundTrip;
                m_ServerTimeAtSync = serverTime + roundTrip / 2.0;
                m_LocalTimeAtSync = now;
            }
            m_Synced = true;
        }

        public void AddSample(double roundTrip)
        {
            m_Samples[m_NextIndex] = roundTrip;
            m_NextIndex = m_NextIndex + 1 == Capacity ? 0 : m_NextIndex + 1;
            if (m_SampleCount < Capacity)
                ++m_SampleCount;
            double sum = 0.0;
            for (int i = 0; i < m_SampleCount; ++i)
                sum += m_Samples[i];
            m_AverageRoundTrip = sum / m_SampleCount;
        }

        // Milliseconds on the server's clock.
        public double GetServerTime()
        {
            return (Now() - m_LocalTimeAtSync) * 1000.0 + m_ServerTimeAtSync;
        }

        public double AverageRoundTrip()
        {
            return m_AverageRoundTrip;
        }

        public double HalfBestRoundTrip()
        {
            return m_BestRoundTrip / 2.0;
        }

        public bool IsSynced()
        {
            return m_Synced;
        }
    }
}
