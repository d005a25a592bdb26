using QNetSdk;
using ZentroEngine;
using ZentroTests;

namespace NetTests
{
    public static class LatencyMonitorTests
    {
        // A heartbeat that takes milliseconds on the engine's clock and a reply with the server's time.
        static void Exchange(LatencyMonitor monitor, double milliseconds, double serverTime)
        {
            monitor.MarkPing();
            NetClock.AdvanceClock(milliseconds / 1000.0);
            monitor.OnPong(serverTime);
        }

        [Test]
        public static void TheFastestExchangeAnchorsTheServerClock()
        {
            var monitor = new LatencyMonitor(null);
            Assert.IsFalse(monitor.IsSynced());
            Assert.AreEqual(4999.5, monitor.HalfBestRoundTrip(), "before any reply");
            double start = Time.realtimeSinceStartupAsDouble;
            Assert.AreNear(start * 1000.0, monitor.GetServerTime(), 1e-6, "local milliseconds before the first reply");

            Exchange(monitor, 120, 1000000);
            Assert.IsTrue(monitor.IsSynced());
            Assert.AreNear(1000060.0, monitor.GetServerTime(), 1e-6, "right after the first reply");
            NetClock.AdvanceClock(1.0);
            Assert.AreNear(1001060.0, monitor.GetServerTime(), 1e-6, "one second later");

            Exchange(monitor, 200, 5000000);
            Assert.AreNear(160.0, monitor.AverageRoundTrip(), 1e-6, "average of 120 and 200");
            Assert.AreNear(1001260.0, monitor.GetServerTime(), 1e-6, "a slower reply leaves the anchor");
            Assert.AreNear(60.0, monitor.HalfBestRoundTrip(), 1e-6);

            Exchange(monitor, 80, 2000000);
            Assert.AreNear(2000040.0, monitor.GetServerTime(), 1e-6, "a faster reply re-anchors");

            for (int i = 0; i < 10; ++i)
                Exchange(monitor, 300, 0);
            Assert.AreNear(300.0, monitor.AverageRoundTrip(), 1e-6, "the average covers the last 10 samples");
        }

        [Test]
        public static void TheClockRunsWhileTheGameIsPausedAndStaysExact()
        {
            var monitor = new LatencyMonitor(null);
            Exchange(monitor, 100, 500);
            NetClock.SetTimeScale(0f);
            NetClock.TimeUpdate();
            NetClock.AdvanceClock(2.0);
            NetClock.TimeUpdate();
            Assert.AreNear(2550.0, monitor.GetServerTime(), 1e-6, "a time scale of 0 does not freeze the server clock");
            NetClock.SetTimeScale(1f);

            // Two days in: a float of the seconds would be off by several milliseconds.
            NetClock.AdvanceClock(2 * 86400.0 + 0.001);
            Assert.AreNear(2550.0 + 2 * 86400000.0 + 1.0, monitor.GetServerTime(), 1e-3, "millisecond-exact after two days");
        }

        [Test]
        public static void ASlowFirstReplySyncsWithoutAnchoring()
        {
            var monitor = new LatencyMonitor(null);
            double before = monitor.GetServerTime();
            Exchange(monitor, 10000, 123456);
            Assert.IsTrue(monitor.IsSynced(), "synced on the first reply");
            Assert.AreNear(before + 10000.0, monitor.GetServerTime(), 1e-6, "still the initial anchor");
        }
    }
}
