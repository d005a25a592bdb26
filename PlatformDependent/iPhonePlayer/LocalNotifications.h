#pragma once
// Local notifications: notifications that the device shows at a fire date, scheduled by scripts,
// and the list of those the application has received. This machine has no notification centre:
// scheduling and cancelling are kept in a list here and recorded in the journal file of the home
// folder (<home>/journal.txt, one line each), never shown. Main thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The system's notification object.
struct SystemLocalNotification
{
    // Seconds after 1 January 2001, 00:00 universal time; none until set.
    std::optional<double> fireDate;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
};

// What a script's notification holds: one system notification, or none.
struct LocalNotificationHolder
{
    SystemLocalNotification* notification = nullptr;
};

// Gives the holder a new system notification (an earlier one is released).
void LocalNotificationCreate(LocalNotificationHolder& holder);
void LocalNotificationRelease(LocalNotificationHolder& holder);
// Each does nothing when the holder is empty. Null text clears the value.
void LocalNotificationSetFireDate(LocalNotificationHolder& holder, double secondsSinceReferenceDate);
void LocalNotificationSetAlertBody(LocalNotificationHolder& holder, const char* text);
void LocalNotificationSetAlertAction(LocalNotificationHolder& holder, const char* text);

// Schedules a copy of the notification with the application.
void ScheduleLocalNotification(const SystemLocalNotification& notification);
// Cancels every scheduled notification, when the system supports scheduling them (4.0 and later).
void CancelAllLocalNotifications();
const std::vector<SystemLocalNotification>& GetScheduledLocalNotifications();

// The notifications the application received (from the launch options or while running): the
// application delegate records each with a copy.
void RecordLocalNotification(const SystemLocalNotification& notification);
size_t GetReceivedLocalNotificationCount();
const SystemLocalNotification* GetReceivedLocalNotification(size_t index);
// Releases and removes every received notification.
void ClearLocalNotifications();

// A notification described by a JSON object with the keys "fireDate" (seconds since the reference
// date), "alertBody" and "alertAction" (texts), each optional; values of other types, other keys
// and text that is no JSON object leave the fields unset.
SystemLocalNotification LocalNotificationFromJson(const std::string& json);

// The journal line of a scheduled notification (without its line end).
std::string DescribeLocalNotification(const SystemLocalNotification& notification);

// Nothing scheduled, nothing received: for tests and player shut-down.
void ResetLocalNotifications();
