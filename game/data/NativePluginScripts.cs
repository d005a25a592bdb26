using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using ZentroEngine;

// Usage analytics through the native plug-in functions.
public static class TallyoPlugin
{
    [StructLayout(LayoutKind.Sequential)]
    public struct TallyoData
    {
        [MarshalAs(UnmanagedType.LPStr)] public string key;
        [MarshalAs(UnmanagedType.LPStr)] public string value;
    }

    [DllImport("__Internal")] static extern void Tallyo_StartSession(string key);
    [DllImport("__Internal")] static extern void Tallyo_logEvent(string name);
    [DllImport("__Internal")] static extern void Tallyo_logEventwithParameters(string name, TallyoData[] parameters, int count);
    [DllImport("__Internal")] static extern void Tallyo_logEventwithTimed(string name, bool timed);
    [DllImport("__Internal")] static extern void Tallyo_logEventwithParameterswithTimed(string name, TallyoData[] parameters, int count, bool timed);
    [DllImport("__Internal")] static extern void Tallyo_endTimedEvent(string name);
    [DllImport("__Internal")] static extern void Tallyo_endTimedEventwithParameters(string name, TallyoData[] parameters, int count);

    public static void StartSession(string key) { Tallyo_StartSession(key); }
    public static void LogEvent(string name) { Tallyo_logEvent(name); }
    public static void LogEvent(string name, bool timed) { Tallyo_logEventwithTimed(name, timed); }

    public static void LogEvent(string name, Hashtable parameters)
    {
        if (parameters == null || parameters.Count == 0)
        {
            Tallyo_logEvent(name);
            return;
        }
        TallyoData[] data = ToData(parameters);
        Tallyo_logEventwithParameters(name, data, data.Length);
    }

    public static void LogEvent(string name, Hashtable parameters, bool timed)
    {
        if (parameters == null || parameters.Count == 0)
        {
            Tallyo_logEventwithTimed(name, timed);
            return;
        }
        TallyoData[] data = ToData(parameters);
        Tallyo_logEventwithParameterswithTimed(name, data, data.Length, timed);
    }

    public static void EndTimedEvent(string name) { Tallyo_endTimedEvent(name); }

    public static void EndTimedEvent(string name, Hashtable parameters)
    {
        if (parameters == null || parameters.Count == 0)
        {
            Tallyo_endTimedEvent(name);
            return;
        }
        TallyoData[] data = ToData(parameters);
        Tallyo_endTimedEventwithParameters(name, data, data.Length);
    }

    // The entries' text forms in the table's own order; a null value passes as the empty text.
    static TallyoData[] ToData(Hashtable parameters)
    {
        var data = new TallyoData[parameters.Count];
        int i = 0;
        foreach (DictionaryEntry entry in parameters)
        {
            data[i].key = entry.Key.ToString();
            data[i].value = entry.Value != null ? entry.Value.ToString() : "";
            ++i;
        }
        return data;
    }
}

// The device's date parts, the UTC clock and a modal message box.
public static class MiscPlugin
{
    [DllImport("__Internal")] static extern int GetIOSYearVal();
    [DllImport("__Internal")] static extern int GetIOSMonthVal();
    [DllImport("__Internal")] static extern int GetIOSDayVal();
    [DllImport("__Internal")] static extern int GetIOSHourVal();
    [DllImport("__Internal")] static extern int GetIOSMinVal();
    [DllImport("__Internal")] static extern int GetIOSSecVal();
    [DllImport("__Internal")] static extern int MessgeBoxMore(string title, string message, int count, string[] buttons);

    public static int GetYear() { return GetIOSYearVal(); }
    public static int GetMonth() { return GetIOSMonthVal(); }
    public static int GetDay() { return GetIOSDayVal(); }
    public static int GetHour() { return GetIOSHourVal(); }
    public static int GetMinute() { return GetIOSMinVal(); }
    public static int GetSecond() { return GetIOSSecVal(); }

    public static long GetUtcMilliseconds()
    {
        return UtcMilliseconds(DateTime.UtcNow);
    }

    public static long UtcMilliseconds(DateTime utc)
    {
        return (long)((utc.Ticks - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc).Ticks) / 10000.0);
    }

    public static int ShowMessageBox(string title, string message, List<string> buttons)
    {
        string[] titles = buttons != null ? buttons.ToArray() : new string[0];
        return MessgeBoxMore(title, message, titles.Length, titles);
    }
}

public enum PlakardViewState
{
    ShownFlagSet = 0,
    ShownFlagClear = 1,
    Hidden = 2,
}

// The advertising view; the native side is called only when the view state changes.
public static class PlakardPlugin
{
    [DllImport("__Internal")] static extern void Plakard_Initialize(string key);
    [DllImport("__Internal")] static extern void Plakard_Show(bool flag);
    [DllImport("__Internal")] static extern void Plakard_Hide();

    public static PlakardViewState viewState = PlakardViewState.ShownFlagSet;

    public static void Initialize(string key)
    {
        Plakard_Initialize(key);
        viewState = PlakardViewState.Hidden;
    }

    public static void Show(bool flag)
    {
        PlakardViewState wanted = flag ? PlakardViewState.ShownFlagSet : PlakardViewState.ShownFlagClear;
        if (viewState == wanted)
            return;
        Plakard_Show(flag);
        viewState = wanted;
    }

    public static void Hide()
    {
        viewState = PlakardViewState.Hidden;
        Plakard_Hide();
    }
}

// Schedules four reminders while the game is in the background and removes them when it returns.
public class ReminderScheduler : MonoBehaviour
{
    public string alertAction = "";
    public List<string> reminderTexts = new List<string>();

    static readonly int[] DelayDays = { 3, 7, 14, 21 };

    public bool ScheduleReminder(string action, string body, DateTime fireDate)
    {
        var notification = new LocalNotification();
        notification.alertAction = action;
        notification.alertBody = body;
        notification.fireDate = fireDate;
        NotificationServices.ScheduleLocalNotification(notification);
        return true;
    }

    public void CancelReminders()
    {
        NotificationServices.CancelAllLocalNotifications();
        NotificationServices.ClearLocalNotifications();
    }

    void Awake()
    {
        CancelReminders();
        DontDestroyOnLoad(gameObject);
    }

    // With no reminder texts there is nothing to say, so nothing is scheduled.
    void OnApplicationPause(bool paused)
    {
        Debug.Log("Reminders: application paused " + paused);
        if (!paused)
        {
            CancelReminders();
            return;
        }
        if (reminderTexts == null || reminderTexts.Count == 0)
            return;
        DateTime now = DateTime.Now;
        foreach (int days in DelayDays)
        {
            // A clock near the calendar's end (9999-12-31) has no date that many days on: such a
            // reminder is left out, where the date would wrap or the addition throw.
            if (now > DateTime.MaxValue.AddDays(-days))
            {
                Debug.Log("Reminders: no reminder " + days + " days after " + now.ToString("yyyy-MM-dd", System.Globalization.CultureInfo.InvariantCulture) +
                          ", past the calendar's last day");
                continue;
            }
            string body = reminderTexts[ZentroEngine.Random.Range(0, reminderTexts.Count)];
            ScheduleReminder(alertAction, body, now.AddDays(days));
        }
    }
}
