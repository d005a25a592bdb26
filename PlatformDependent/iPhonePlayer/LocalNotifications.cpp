/*
 * Keeps two in-memory lists, scheduled and received notifications, and writes a journal line for
 * each scheduling and each cancellation that takes effect. A script fills a notification through
 * its holder, and scheduling then stores a copy, so later changes to the holder do not reach the
 * list. Received notifications take a separate path: they are recorded, read by index and cleared
 * without touching the scheduled list or the journal.
 */
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "Platform/Host/Host.h"
#include "Runtime/Utilities/DeviceModel.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Seconds from 1 January 1970 to 1 January 2001, both universal time.
constexpr double kReferenceDateUnixSeconds = 978307200.0;
// Dates further from the reference than this (about 30 million years) are not written out: the
// calendar conversion takes whole seconds of a 64-bit count.
constexpr double kLatestDescribedSeconds = 1e15;

struct NotificationLists
{
    std::vector<SystemLocalNotification> scheduled;
    std::vector<SystemLocalNotification> received;
};

NotificationLists& Lists()
{
    // Built on the first call and returned by reference, so every function here works on the same
    // two lists.
    static NotificationLists lists;
    return lists;
}

// Control characters, the quote and the percent sign are written as %XX, so one notification is
// always one line and the quoted values can be read back.
void AppendQuoted(std::string& line, const std::string& text)
{
    line += '"';
    for (const char c : text)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20;
        // the cast leaves UTF-8 text unescaped. A line feed becomes %0A, and "50%" becomes
        // "50%25".
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || c == '%')
        {
            // Room for the percent sign, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            line += escaped;
        }
        else
            line += c;
    }
    line += '"';
}

// Scheduling and cancelling are recorded in the host's journal, never shown.
void RecordInJournal(const std::string& text)
{
    // A nonzero result is an errno value. It is only logged, so the change already made to the
    // list stands even if its line is lost.
    if (const int error = Host::AppendJournalLine(text))
        ErrorString("Local notifications: could not write to the journal '" + Host::GetJournalPath() + "': " +
                    std::strerror(error));
}
}

void LocalNotificationCreate(LocalNotificationHolder& holder)
{
    // The holder owns its notification through a raw pointer, so the earlier one must be deleted
    // before the pointer is overwritten.
    LocalNotificationRelease(holder);
    holder.notification = new SystemLocalNotification();
}

void LocalNotificationRelease(LocalNotificationHolder& holder)
{
    delete holder.notification;
    // Null marks the holder as empty, which makes a second release harmless and lets the setters
    // return early.
    holder.notification = nullptr;
}

void LocalNotificationSetFireDate(LocalNotificationHolder& holder, double secondsSinceReferenceDate)
{
    if (holder.notification != nullptr)
        holder.notification->fireDate = secondsSinceReferenceDate;
}

void LocalNotificationSetAlertBody(LocalNotificationHolder& holder, const char* text)
{
    if (holder.notification == nullptr)
        return;
    // Empty text is not the same as null: it is stored and described as "" while null is described
    // as none.
    holder.notification->alertBody = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

void LocalNotificationSetAlertAction(LocalNotificationHolder& holder, const char* text)
{
    if (holder.notification == nullptr)
        return;
    holder.notification->alertAction = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

std::string DescribeLocalNotification(const SystemLocalNotification& notification)
{
    std::string line = "ScheduleLocalNotification fireDate=";
    if (!notification.fireDate)
        line += "none";
    else if (!std::isfinite(*notification.fireDate) || std::fabs(*notification.fireDate) > kLatestDescribedSeconds)
        line += "invalid";
    else
    {
        // Rounds down to a whole second, also before 1970, where a plain cast would round up. A
        // fire date of 0.5 gives 978307200, written 2001-01-01T00:00:00Z.
        const double unixSeconds = std::floor(*notification.fireDate + kReferenceDateUnixSeconds);
        const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
        std::tm utc{};
        char text[64];
        if (gmtime_r(&seconds, &utc) != nullptr && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
            line += text;
        else
            line += "invalid";
    }
    line += " alertBody=";
    if (notification.alertBody)
        AppendQuoted(line, *notification.alertBody);
    else
        line += "none";
    line += " alertAction=";
    if (notification.alertAction)
        AppendQuoted(line, *notification.alertAction);
    else
        line += "none";
    return line;
}

void ScheduleLocalNotification(const SystemLocalNotification& notification)
{
    Lists().scheduled.push_back(notification);
    RecordInJournal(DescribeLocalNotification(notification));
}

void CancelAllLocalNotifications()
{
    // On an older system neither the list nor the journal changes.
    if (!IsSystemVersionInRange("4.0", "999"))
        return;
    Lists().scheduled.clear();
    RecordInJournal("CancelAllLocalNotifications");
}

const std::vector<SystemLocalNotification>& GetScheduledLocalNotifications()
{
    return Lists().scheduled;
}

void RecordLocalNotification(const SystemLocalNotification& notification)
{
    Lists().received.push_back(notification);
}

size_t GetReceivedLocalNotificationCount()
{
    return Lists().received.size();
}

const SystemLocalNotification* GetReceivedLocalNotification(size_t index)
{
    const std::vector<SystemLocalNotification>& received = Lists().received;
    // The pointer refers into the list itself, so recording another notification, clearing or
    // resetting can leave it dangling. Use it before any of these.
    return index < received.size() ? &received[index] : nullptr;
}

SystemLocalNotification LocalNotificationFromJson(const std::string& json)
{
    SystemLocalNotification notification;
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // returns the unset notification below.
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object())
        return notification;
    if (const auto fireDate = object.find("fireDate"); fireDate != object.end() && fireDate->is_number())
        notification.fireDate = fireDate->get<double>();
    if (const auto body = object.find("alertBody"); body != object.end() && body->is_string())
        notification.alertBody = body->get<std::string>();
    if (const auto action = object.find("alertAction"); action != object.end() && action->is_string())
        notification.alertAction = action->get<std::string>();
    return notification;
}

void ClearLocalNotifications()
{
    Lists().received.clear();
}

void ResetLocalNotifications()
{
    // Replaces both lists with empty ones and, unlike cancelling, writes no journal line and
    // ignores the system version.
    Lists() = NotificationLists();
}
