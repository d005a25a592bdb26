using System;
using System.Reflection;
using ZentroEngine;

namespace ZentroTests
{
    // The on-screen keyboard's requests and local notifications.
    public static class KeyboardAndNotificationTests
    {
        // What the finalizer calls.
        static void Destroy(object handle)
        {
            handle.GetType().GetMethod("Destroy", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(handle, null);
        }

        [Test]
        public static void OpeningShowsTheKeyboardWithTheRequestsSettings()
        {
            DeviceNative.ResetKeyboard();
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("hello", TouchScreenKeyboardType.EmailAddress, true, false, true);
            Assert.AreEqual(1, DeviceNative.KeyboardShowCount());
            Assert.AreEqual(7, DeviceNative.KeyboardShownType());
            Assert.AreEqual(1 | 4, DeviceNative.KeyboardShownFlags(), "autocorrection and secure");
            Assert.AreEqual("", DeviceNative.KeyboardShownPlaceholder(), "an empty placeholder, not null");
            Assert.AreEqual("hello", DeviceNative.KeyboardShownText());
            Assert.IsTrue(keyboard.active);
            Assert.IsFalse(keyboard.done);
            Assert.AreEqual("hello", keyboard.text);

            TouchScreenKeyboard full = new TouchScreenKeyboard(null, TouchScreenKeyboardType.NumberPad, false, true, false, true,
                                                               "Your name");
            Assert.AreEqual(4, DeviceNative.KeyboardShownType());
            Assert.AreEqual(2 | 8, DeviceNative.KeyboardShownFlags(), "multiline and alert");
            Assert.AreEqual("Your name", DeviceNative.KeyboardShownPlaceholder());
            Assert.AreEqual("", full.text, "a null text opens an empty keyboard");
            Destroy(full);
            Destroy(keyboard);
        }

        [Test]
        public static void TheRequestReadsWhatTheUserDid()
        {
            DeviceNative.ResetKeyboard();
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("", TouchScreenKeyboardType.Default, false, false, false);
            DeviceNative.KeyboardUserTypes("typed");
            Assert.AreEqual("typed", keyboard.text);
            keyboard.text = "replaced";
            Assert.AreEqual("replaced", keyboard.text);
            Assert.AreEqual("replaced", DeviceNative.KeyboardShownText(), "the shown keyboard gets the new text");

            DeviceNative.KeyboardUserCloses(true);
            Assert.IsFalse(keyboard.active);
            Assert.IsTrue(keyboard.done);

            keyboard.active = true;
            Assert.AreEqual(2, DeviceNative.KeyboardShowCount(), "shown again with its settings");
            Assert.IsTrue(keyboard.active);
            Assert.IsFalse(keyboard.done, "showing it again clears done");

            DeviceNative.KeyboardUserCloses(false);
            Assert.IsFalse(keyboard.active, "off screen is inactive");
            Assert.IsFalse(keyboard.done, "off screen is not done");
            keyboard.active = true;
            keyboard.active = false;
            Assert.AreEqual(2, DeviceNative.KeyboardHideCount(), "Done hid it once, the script once");
            Assert.IsFalse(keyboard.active);
            Assert.IsTrue(keyboard.done, "a script's hide ends with done too");
            Destroy(keyboard);
        }

        [Test]
        public static void ADestroyedRequestAnswersEmpty()
        {
            DeviceNative.ResetKeyboard();
            TouchScreenKeyboard keyboard = TouchScreenKeyboard.Open("kept", TouchScreenKeyboardType.Default, false, false, false);
            Destroy(keyboard);
            Destroy(keyboard);
            Assert.AreEqual("", keyboard.text);
            Assert.IsFalse(keyboard.active);
            Assert.IsFalse(keyboard.done);
            keyboard.text = "ignored";
            keyboard.active = true;
            Assert.AreEqual(1, DeviceNative.KeyboardShowCount(), "nothing is shown again");
        }

        static readonly DateTime Reference = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc);

        [Test]
        public static void FireDatesCrossAsSecondsSince2001UniversalTime()
        {
            DeviceNative.ResetNotifications();
            DateTime local = new DateTime(2013, 6, 1, 12, 30, 0, DateTimeKind.Local);
            object[][] cases = new object[][]
            {
                new object[] { Reference, 0.0 },
                new object[] { Reference.AddDays(1), 86400.0 },
                new object[] { Reference.AddMilliseconds(1500), 1.5 },
                new object[] { local, (local.ToUniversalTime() - Reference).TotalSeconds },
            };
            for (int i = 0; i < cases.Length; i++)
            {
                LocalNotification notification = new LocalNotification();
                notification.fireDate = (DateTime)cases[i][0];
                NotificationServices.ScheduleLocalNotification(notification);
                Assert.AreEqual((double)cases[i][1], DeviceNative.ScheduledFireDate(i), "case " + i);
                Destroy(notification);
            }
        }

        [Test]
        public static void SchedulingRecordsTheNotificationInTheJournal()
        {
            DeviceNative.ResetNotifications();
            LocalNotification notification = new LocalNotification();
            notification.fireDate = Reference.AddDays(1);
            notification.alertBody = "Your squad is \"ready\"\n100%";
            notification.alertAction = "Play";
            NotificationServices.ScheduleLocalNotification(notification);
            notification.alertBody = null;
            NotificationServices.ScheduleLocalNotification(notification);

            string first = "ScheduleLocalNotification fireDate=2001-01-02T00:00:00Z alertBody=\"Your squad is %22ready%22%0A100%25\" alertAction=\"Play\"";
            string second = "ScheduleLocalNotification fireDate=2001-01-02T00:00:00Z alertBody=none alertAction=\"Play\"";
            Assert.AreEqual(2, DeviceNative.ScheduledCount());
            Assert.AreEqual(first, DeviceNative.ScheduledLine(0));
            Assert.AreEqual(second, DeviceNative.ScheduledLine(1), "a null body is none");
            Assert.AreEqual(first + "\n" + second + "\n", DeviceNative.JournalText());

            Assert.Throws<NullReferenceException>(() => NotificationServices.ScheduleLocalNotification(null));
            Destroy(notification);
            NotificationServices.ScheduleLocalNotification(notification);
            notification.alertAction = "ignored";
            Assert.AreEqual(2, DeviceNative.ScheduledCount(), "a destroyed notification has nothing to schedule");
        }

        [Test]
        public static void AJournalThatCannotBeWrittenIsReportedAndTheNotificationStillScheduled()
        {
            DeviceNative.ResetNotifications();
            string blocker = System.IO.Path.Combine(DeviceNative.HomeFolder(), "blocker");
            System.IO.File.WriteAllText(blocker, "a file where the home folder should be");
            DeviceNative.SetHomeFolder(System.IO.Path.Combine(blocker, "home"));
            DeviceNative.TakeLog();
            LocalNotification notification = new LocalNotification();
            NotificationServices.ScheduleLocalNotification(notification);
            DeviceNative.SetHomeFolder(null);
            string log = DeviceNative.TakeLog();
            Assert.IsTrue(log.Contains("Local notifications: could not write to the journal '" + blocker + "/home/journal.txt': Not a directory"),
                          log);
            Assert.AreEqual(1, DeviceNative.ScheduledCount());
            Destroy(notification);
        }

        [Test]
        public static void CancellingNeedsASystemThatSchedules()
        {
            DeviceNative.ResetNotifications();
            LocalNotification notification = new LocalNotification();
            NotificationServices.ScheduleLocalNotification(notification);
            Assert.AreEqual("ScheduleLocalNotification fireDate=none alertBody=none alertAction=none", DeviceNative.ScheduledLine(0));

            DeviceNative.SetSystemVersion("3.2");
            NotificationServices.CancelAllLocalNotifications();
            Assert.AreEqual(1, DeviceNative.ScheduledCount(), "before 4.0 the system schedules nothing to cancel");
            DeviceNative.SetSystemVersion("6.0");
            NotificationServices.CancelAllLocalNotifications();
            Assert.AreEqual(0, DeviceNative.ScheduledCount());
            Assert.IsTrue(DeviceNative.JournalText().EndsWith("\nCancelAllLocalNotifications\n"));
            Destroy(notification);
        }

        [Test]
        public static void ClearingForgetsTheReceivedNotifications()
        {
            DeviceNative.ResetNotifications();
            DeviceNative.AddReceived();
            DeviceNative.AddReceived();
            Assert.AreEqual(2, DeviceNative.ReceivedCount());
            NotificationServices.ClearLocalNotifications();
            Assert.AreEqual(0, DeviceNative.ReceivedCount());
        }
    }
}
