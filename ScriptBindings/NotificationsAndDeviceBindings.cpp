// Local notifications, the older keyboard handle and the device generation.

#include <string>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/DeviceModel.h"

namespace
{
// Callers test the result before use, because it is null once Destroy has cleared the handle.
LocalNotificationHolder* Holder(MonoObject* self)
{
    return GetPlainHandle<LocalNotificationHolder>(self);
}

// A destroyed notification has nothing left to schedule.
void NotificationServices_CUSTOM_ScheduleLocalNotification(MonoObject* notification)
{
    // Only a null reference raises here. An object whose handle is already null passes this test
    // and is ignored below.
    if (notification == nullptr)
        RaiseNullException();
    const LocalNotificationHolder* holder = Holder(notification);
    // The holder can exist without a notification inside it, so both pointers are tested before
    // the dereference.
    if (holder != nullptr && holder->notification != nullptr)
        ScheduleLocalNotification(*holder->notification);
}

void NotificationServices_CUSTOM_CancelAllLocalNotifications()
{
    CancelAllLocalNotifications();
}

void NotificationServices_CUSTOM_ClearLocalNotifications()
{
    ClearLocalNotifications();
}

void LocalNotification_CUSTOM_SetFireDate(MonoObject* self, double secondsSinceReferenceDate)
{
    // Without a holder the date is dropped and the script gets no exception.
    if (LocalNotificationHolder* holder = Holder(self))
        LocalNotificationSetFireDate(*holder, secondsSinceReferenceDate);
}

// A null string clears the text.
template <void (*Store)(LocalNotificationHolder&, const char*)>
void StoreText(MonoObject* self, MonoString* value)
{
    // Both text setters run through here and differ only in the Store function bound at compile
    // time, so the null handling is the same for both.
    LocalNotificationHolder* holder = Holder(self);
    if (holder == nullptr)
        return;
    if (value == nullptr)
    {
        // Store gets a null pointer and not "", so it can tell clearing from setting an empty
        // text.
        Store(*holder, nullptr);
        return;
    }
    // The converted text is a local and its c_str() pointer dies with this call, so Store must
    // copy whatever it wants to keep.
    const std::string text = ScriptingStringToCpp(value);
    Store(*holder, text.c_str());
}

void LocalNotification_CUSTOM_set_alertBody(MonoObject* self, MonoString* value)
{
    StoreText<&LocalNotificationSetAlertBody>(self, value);
}

void LocalNotification_CUSTOM_set_alertAction(MonoObject* self, MonoString* value)
{
    StoreText<&LocalNotificationSetAlertAction>(self, value);
}

// Also the finalizer's call, on the runtime's finalizer thread: touches only this handle's record.
void LocalNotification_CUSTOM_Destroy(MonoObject* self)
{
    LocalNotificationHolder* holder = Holder(self);
    // This makes a second call harmless to the record, as when a script calls Destroy and the
    // finalizer follows later.
    if (holder == nullptr)
        return;
    // The handle is cleared before the record is freed, so a later call on the same object finds
    // null and not a dangling pointer.
    SetPlainHandle(self, nullptr);
    // Release needs the holder's contents, so it has to come before the delete.
    LocalNotificationRelease(*holder);
    delete holder;
}

void LocalNotification_CUSTOM_InitWrapper(MonoObject* self)
{
    auto* holder = new LocalNotificationHolder();
    LocalNotificationCreate(*holder);
    // If the wrapper is initialised twice, the earlier holder is released and deleted here;
    // overwriting the handle alone would leak it.
    if (LocalNotificationHolder* previous = Holder(self))
    {
        LocalNotificationRelease(*previous);
        delete previous;
    }
    // From here the managed object owns the holder, until Destroy or another InitWrapper frees it.
    SetPlainHandle(self, holder);
}

void iPhoneKeyboard_CUSTOM_Destroy(MonoObject* self)
{
    KeyboardCompanion* companion = GetPlainHandle<KeyboardCompanion>(self);
    if (companion == nullptr)
        return;
    // As with a notification, the handle goes first and the companion after it, so a repeated
    // Destroy stops at the null test.
    SetPlainHandle(self, nullptr);
    delete companion;
}

int32_t iPhoneSettings_CUSTOM_get_generation()
{
    return GetIPhoneGeneration();
}

// Each row ties a managed method's full name to its native function. Properties appear under their
// accessor names, such as set_alertBody.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.NotificationServices::ScheduleLocalNotification",
        &NotificationServices_CUSTOM_ScheduleLocalNotification),
    Row("ZentroEngine.NotificationServices::CancelAllLocalNotifications",
        &NotificationServices_CUSTOM_CancelAllLocalNotifications),
    Row("ZentroEngine.NotificationServices::ClearLocalNotifications",
        &NotificationServices_CUSTOM_ClearLocalNotifications),
    Row("ZentroEngine.LocalNotification::SetFireDate", &LocalNotification_CUSTOM_SetFireDate),
    Row("ZentroEngine.LocalNotification::set_alertBody", &LocalNotification_CUSTOM_set_alertBody),
    Row("ZentroEngine.LocalNotification::set_alertAction", &LocalNotification_CUSTOM_set_alertAction),
    Row("ZentroEngine.LocalNotification::Destroy", &LocalNotification_CUSTOM_Destroy),
    Row("ZentroEngine.LocalNotification::InitWrapper", &LocalNotification_CUSTOM_InitWrapper),
    Row("ZentroEngine.iPhoneKeyboard::Destroy", &iPhoneKeyboard_CUSTOM_Destroy),
    Row("ZentroEngine.iPhoneSettings::get_generation", &iPhoneSettings_CUSTOM_get_generation),
};
}

InternalCallRows GetNotificationsAndDeviceBindings()
{
    return Rows(kRows);
}
