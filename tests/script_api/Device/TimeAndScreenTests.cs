using System;
using ZentroEngine;

namespace ZentroTests
{
    // The game clock and the screen's size.
    public static class TimeAndScreenTests
    {
        // One frame of the time manager after the clock moved on.
        static void Frame(double seconds)
        {
            DeviceNative.AdvanceClock(seconds);
            DeviceNative.TimeUpdate();
        }

        // Past the clock's first frames, which advance by fixed steps.
        static void Warm()
        {
            Time.timeScale = 1f;
            for (int i = 0; i < 3; i++)
                Frame(0.05);
        }

        [Test]
        public static void TimeFollowsTheClockFrameByFrame()
        {
            Warm();
            float start = Time.time;
            int frames = Time.frameCount;
            Frame(0.125);
            Assert.AreNear(0.125, Time.deltaTime, 1e-6);
            Assert.AreNear(start + 0.125, Time.time, 1e-5);
            Assert.AreEqual(frames + 1, Time.frameCount);
        }

        [Test]
        public static void RealtimeIsUnscaledAndReadNow()
        {
            Time.timeScale = 0f;
            float before = Time.realtimeSinceStartup;
            DeviceNative.AdvanceClock(0.5);
            Assert.AreNear(before + 0.5, Time.realtimeSinceStartup, 1e-4, "without a frame, and with the scale at 0");
            Time.timeScale = 1f;
        }

        [Test]
        public static void AZeroScaleStopsGameTimeAndAScaleOf100IsRefused()
        {
            Warm();
            Time.timeScale = 0f;
            Frame(0.05);
            float stopped = Time.time;
            Frame(0.1);
            Assert.AreEqual(stopped, Time.time, "time stands still");
            Assert.AreEqual(0f, Time.deltaTime);

            DeviceNative.TakeLog();
            Time.timeScale = 100f;
            Assert.IsTrue(DeviceNative.TakeLog().Contains("Time.timeScale is out of range. Needs to be between 0.01 and 100."));
            Frame(0.1);
            Assert.AreEqual(stopped, Time.time, "the refused scale left the old one");

            Time.timeScale = 2f;
            Assert.AreEqual("", DeviceNative.TakeLog());
            Frame(0.05);
            Frame(0.05);
            Assert.AreNear(0.1, Time.deltaTime, 1e-6, "twice the clock's step");
            Time.timeScale = 1f;
        }

        [Test]
        public static void TheScreenSizeIsTheScreenManagers()
        {
            DeviceNative.SetScreenSize(1136, 640);
            Assert.AreEqual(1136, Screen.width);
            Assert.AreEqual(640, Screen.height);
            // A touch screen has no cursor to show or lock: the setters change nothing and raise nothing.
            Screen.showCursor = false;
            Screen.lockCursor = true;
            Assert.AreEqual(1136, Screen.width);
        }

        [Test]
        public static void TheGenerationComesFromTheHardwareModel()
        {
            DeviceNative.SetHardwareModel("iPhone4,1");
            Assert.AreEqual(11, iPhoneSettings.generation);
            DeviceNative.SetHardwareModel("Linux,x86_64");
            Assert.AreEqual(0, iPhoneSettings.generation, "a model the table doesn't know");
        }
    }
}
