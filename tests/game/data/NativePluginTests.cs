using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using ZentroEngine;

namespace ZentroTests
{
    public static class NativePluginTests
    {
        static string JournalPath { get { return GameDataNative.HomeFolder() + "/journal.txt"; } }

        // The journal lines written while the action ran.
        static string[] JournalOf(Action action)
        {
            long start = File.Exists(JournalPath) ? new FileInfo(JournalPath).Length : 0;
            action();
            if (!File.Exists(JournalPath))
                return new string[0];
            using (var file = new FileStream(JournalPath, FileMode.Open, FileAccess.Read))
            {
                file.Seek(start, SeekOrigin.Begin);
                string text = new StreamReader(file).ReadToEnd();
                return text.Length == 0 ? new string[0] : text.TrimEnd('\n').Split('\n');
            }
        }

        static void Lines(string[] expected, string[] actual)
        {
            Assert.AreEqual(string.Join(" / ", expected), string.Join(" / ", actual));
        }

        [Test]
        public static void AnalyticsCallsReachTheJournalWithTheDictionaryRules()
        {
            var table = new Hashtable();
            table.Add("pack", "gold");
            Lines(new[] {
                "Analytics session started (key of 6 bytes)",
                "Analytics event plain",
                "Analytics event empty",
                "Analytics event nothing timed",
                "Analytics event buy {pack=gold}",
                "Analytics event buy {pack=gold} timed",
                "Analytics end round",
                "Analytics end round {pack=gold}",
                "Analytics end quit",
            }, JournalOf(() => {
                TallyoPlugin.StartSession("secret");
                TallyoPlugin.LogEvent("plain");
                TallyoPlugin.LogEvent("empty", new Hashtable());
                TallyoPlugin.LogEvent("nothing", (Hashtable)null, true);
                TallyoPlugin.LogEvent("buy", table);
                TallyoPlugin.LogEvent("buy", table, true);
                TallyoPlugin.EndTimedEvent("round");
                TallyoPlugin.EndTimedEvent("round", table);
                TallyoPlugin.EndTimedEvent("quit", null);
            }));
            // Two keys with one text form: the later value wins.
            var clash = new Hashtable();
            clash.Add(7, "int");
            clash.Add("7", "text");
            string[] line = JournalOf(() => TallyoPlugin.LogEvent("clash", clash));
            Assert.AreEqual(1, line.Length);
            Assert.IsTrue(line[0] == "Analytics event clash {7=text}" || line[0] == "Analytics event clash {7=int}", line[0]);
            var order = new List<string>();
            foreach (DictionaryEntry entry in clash)
                order.Add((string)entry.Value);
            Assert.AreEqual("Analytics event clash {7=" + order[1] + "}", line[0], "the later of the table's own order");
        }

        [Test]
        public static void TheMessageBoxAnswersHeadlessWithTheScriptedButton()
        {
            string[] lines = JournalOf(() => {
                Assert.AreEqual(0, MiscPlugin.ShowMessageBox("Title", "No buttons", new List<string>()));
                GameDataNative.QueueAlertAnswer(2);
                Assert.AreEqual(2, MiscPlugin.ShowMessageBox("Rate", "Rate us?", new List<string> { "Later", "Never", "Now" }));
                GameDataNative.QueueAlertAnswer(5);
                Assert.AreEqual(0, MiscPlugin.ShowMessageBox("Only", "One", new List<string> { "Fine" }));
            });
            Lines(new[] {
                "Alert Title | No buttons | OK -> 0",
                "Alert Rate | Rate us? | Later, Never, Now -> 2",
                "Alert Only | One | Fine -> 0",
            }, lines);
        }

        [Test]
        public static void TheAdvertisingViewStateCallsTheNativeSideOnlyOnChange()
        {
            PlakardPlugin.viewState = PlakardViewState.ShownFlagSet;
            Lines(new string[0], JournalOf(() => PlakardPlugin.Show(true)));
            Assert.AreEqual(PlakardViewState.ShownFlagSet, PlakardPlugin.viewState);
            Lines(new[] { "Advertising view added (key of 4 bytes)" }, JournalOf(() => PlakardPlugin.Initialize("adid")));
            Assert.AreEqual(PlakardViewState.Hidden, PlakardPlugin.viewState);
            // state before, flag, journal, state after
            object[][] table = {
                new object[] { PlakardViewState.Hidden, true, "Advertising show true", PlakardViewState.ShownFlagSet },
                new object[] { PlakardViewState.Hidden, false, "Advertising show false", PlakardViewState.ShownFlagClear },
                new object[] { PlakardViewState.ShownFlagSet, true, null, PlakardViewState.ShownFlagSet },
                new object[] { PlakardViewState.ShownFlagSet, false, "Advertising show false", PlakardViewState.ShownFlagClear },
                new object[] { PlakardViewState.ShownFlagClear, true, "Advertising show true", PlakardViewState.ShownFlagSet },
                new object[] { PlakardViewState.ShownFlagClear, false, null, PlakardViewState.ShownFlagClear },
            };
            foreach (object[] row in table)
            {
                PlakardPlugin.viewState = (PlakardViewState)row[0];
                string[] lines = JournalOf(() => PlakardPlugin.Show((bool)row[1]));
                Lines(row[2] == null ? new string[0] : new[] { (string)row[2] }, lines);
                Assert.AreEqual(row[3], PlakardPlugin.viewState, row[0] + " " + row[1]);
            }
            Lines(new[] { "Advertising hide" }, JournalOf(() => PlakardPlugin.Hide()));
            Assert.AreEqual(PlakardViewState.Hidden, PlakardPlugin.viewState);
        }

        // Four reminders 3, 7, 14 and 21 days ahead while paused, none after the game returns, and
        // none at all without texts.
        [Test]
        public static void RemindersAreScheduledOnPauseAndCancelledOnResume()
        {
            var holder = new GameObject("Reminders");
            var reminders = holder.AddComponent<ReminderScheduler>();
            reminders.alertAction = "Play";
            reminders.reminderTexts = new List<string> { "Come back", "Your squad waits" };
            DateTime before = DateTime.Now;
            holder.SendMessage("OnApplicationPause", true);
            DateTime after = DateTime.Now;
            string[] scheduled = GameDataNative.ScheduledNotifications();
            Assert.AreEqual(4, scheduled.Length);
            var reference = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc);
            int[] days = { 3, 7, 14, 21 };
            for (int i = 0; i < 4; ++i)
            {
                Assert.AreEqual("Play", scheduled[i].Split('|')[1]);
                Assert.IsTrue(scheduled[i].Contains("Come back") || scheduled[i].Contains("Your squad waits"), scheduled[i]);
                double seconds = FireDateOf(scheduled[i]);
                double low = (before.AddDays(days[i]).ToUniversalTime() - reference).TotalSeconds - 1;
                double high = (after.AddDays(days[i]).ToUniversalTime() - reference).TotalSeconds + 1;
                Assert.IsTrue(seconds >= low && seconds <= high, scheduled[i] + " not " + days[i] + " days ahead");
            }
            holder.SendMessage("OnApplicationPause", false);
            Assert.AreEqual(0, GameDataNative.ScheduledNotifications().Length);
            reminders.reminderTexts = new List<string>();
            holder.SendMessage("OnApplicationPause", true);
            Assert.AreEqual(0, GameDataNative.ScheduledNotifications().Length, "no texts, no reminders");
            GameDataFixture.Contains("Reminders: application paused True", GameDataNative.TakeLog());
            ZentroEngine.Object.DestroyImmediate(holder);
        }

        static double FireDateOf(string line)
        {
            return double.Parse(line.Split('|')[0], System.Globalization.CultureInfo.InvariantCulture);
        }

        // The six parts against `date` in the same zone; read again when a second boundary fell
        // between the two readings.
        [Test]
        public static void TheDatePartsAreTheLocalTimeOfTheProcessZone()
        {
            for (int attempt = 0; ; ++attempt)
            {
                string ours = string.Format("{0:0000} {1:00} {2:00} {3:00} {4:00} {5:00}", MiscPlugin.GetYear(), MiscPlugin.GetMonth(),
                                            MiscPlugin.GetDay(), MiscPlugin.GetHour(), MiscPlugin.GetMinute(), MiscPlugin.GetSecond());
                string theirs = System.Text.Encoding.ASCII.GetString(ToolRunner.Run("/usr/bin/env",
                    "TZ=" + GameDataNative.TimeZone() + " /bin/date \"+%Y %m %d %H %M %S\"")).Trim();
                if (ours == theirs)
                    return;
                if (attempt == 3)
                    Assert.AreEqual(theirs, ours);
            }
        }

        [Test]
        public static void UtcMillisecondsCountFromNineteenSeventy()
        {
            Assert.AreEqual(1000L, MiscPlugin.UtcMilliseconds(new DateTime(1970, 1, 1, 0, 0, 1, DateTimeKind.Utc)));
            Assert.AreEqual(1L, MiscPlugin.UtcMilliseconds(new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc).AddTicks(19999)));
            long now = MiscPlugin.GetUtcMilliseconds();
            Assert.IsTrue(Math.Abs(now - (long)(DateTime.UtcNow - new DateTime(1970, 1, 1)).TotalMilliseconds) < 5000);
        }
    }
}
