/*
 * Turns notification payloads into records and keeps them, together with the device token and the
 * registration error, in one function-local static that the recording, reading and reset functions
 * share. JSON text is parsed first and then takes the same path as a ready payload: a record is
 * built from it and appended in arrival order. Readers get pointers and references into that
 * shared state rather than copies, so what they hold follows later changes.
 */
#include "PlatformDependent/iPhonePlayer/RemoteNotifications.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace
{
struct RemoteState
{
    std::vector<RemoteNotification> received;
    std::vector<uint8_t> deviceToken;
    std::string registrationError;
};

RemoteState& State()
{
    static RemoteState state;
    return state;
}

// A text value as the platform's string conversion gives it: texts as they are, numbers and
// booleans written out, anything else empty.
std::string TextOf(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    // Strings are handled before this because dump would put quotes round them; the number 5
    // becomes "5" and true becomes "true".
    if (value.is_number() || value.is_boolean())
        return value.dump();
    return std::string();
}

// Reads 4294967297 as 1, 3.9 as 3 and the text "12abc" as 12; null, arrays and objects give 0.
int32_t IntegerOf(const nlohmann::ordered_json& value)
{
    if (value.is_number_integer() || value.is_number_unsigned())
    {
        // The platform's int value of a larger number keeps its low 32 bits.
        return static_cast<int32_t>(static_cast<uint32_t>(value.get<int64_t>()));
    }
    if (value.is_number_float())
    {
        const double number = value.get<double>();
        // The range is tested before the cast because converting a double that does not fit is
        // undefined; NaN fails the test and gives 0.
        return number >= -2147483648.0 && number < 2147483648.0 ? static_cast<int32_t>(number) : 0;
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return static_cast<int32_t>(std::strtol(value.get<std::string>().c_str(), nullptr, 10));
    return 0;
}

bool BooleanOf(const nlohmann::ordered_json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
    {
        const std::string text = value.get<std::string>();
        // The first character alone decides: "yes" and "1" are true, while "no", "0", "01" and "
        // yes" are false.
        return !text.empty() && (text[0] == 'Y' || text[0] == 'y' || text[0] == 'T' || text[0] == 't' ||
                                 (text[0] >= '1' && text[0] <= '9'));
    }
    return false;
}
}

RemoteNotification ParseRemoteNotificationPayload(const nlohmann::ordered_json& payload)
{
    RemoteNotification record;
    if (!payload.is_object())
        return record;
    nlohmann::ordered_json userInfo;
    for (const auto& [key, value] : payload.items())
    {
        if (key != "aps")
        {
            // The first assignment turns the null value into an object, so userInfo is still null
            // after the loop when "aps" was the only key.
            userInfo[key] = value;
            continue;
        }
        if (!value.is_object())
            continue;
        if (const auto alert = value.find("alert"); alert != value.end())
        {
            if (alert->is_object())
            {
                if (const auto body = alert->find("body"); body != alert->end())
                    record.alertBody = TextOf(*body);
                // Without this key, or with an alert that is plain text, hasAction keeps its
                // default of true.
                if (const auto showView = alert->find("show-view"); showView != alert->end())
                    record.hasAction = BooleanOf(*showView);
            }
            else
            {
                record.alertBody = TextOf(*alert);
            }
        }
        if (const auto badge = value.find("badge"); badge != value.end())
            record.badgeNumber = IntegerOf(*badge);
        if (const auto sound = value.find("sound"); sound != value.end())
            record.soundName = TextOf(*sound);
    }
    // Copies of the record share this one read-only object instead of duplicating the sender's
    // data.
    if (!userInfo.is_null())
        record.userInfo = std::make_shared<const nlohmann::ordered_json>(std::move(userInfo));
    return record;
}

void RecordRemoteNotification(const nlohmann::ordered_json& payload)
{
    State().received.push_back(ParseRemoteNotificationPayload(payload));
}

bool RecordRemoteNotificationText(const std::string& json)
{
    // With exceptions off, malformed text comes back as a discarded value. Valid JSON that is no
    // object, such as [1], passes the check and is recorded as a default record.
    const nlohmann::ordered_json payload = nlohmann::ordered_json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (payload.is_discarded())
        return false;
    RecordRemoteNotification(payload);
    return true;
}

size_t GetRemoteNotificationCount()
{
    return State().received.size();
}

// The pointer is good until the next notification is recorded, since the append may move the
// vector's storage, or until a reset. An index past the end gives null.
const RemoteNotification* GetRemoteNotification(size_t index)
{
    const std::vector<RemoteNotification>& received = State().received;
    return index < received.size() ? &received[index] : nullptr;
}

void RecordDeviceToken(const std::vector<uint8_t>& token)
{
    State().deviceToken = token;
}

const std::vector<uint8_t>& GetDeviceToken()
{
    return State().deviceToken;
}

void RecordRegistrationError(const char* localizedDescription)
{
    State().registrationError =
        localizedDescription != nullptr && *localizedDescription != '\0' ? localizedDescription : "unknown error";
}

const std::string& GetRegistrationError()
{
    return State().registrationError;
}

void ResetRemoteNotifications()
{
    // Assigning into the same static object keeps references from GetDeviceToken and
    // GetRegistrationError valid; they read as empty afterwards.
    State() = RemoteState();
}
