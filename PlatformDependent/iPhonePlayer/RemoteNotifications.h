#pragma once
// What the application delegate receives for remote notifications: each notification's payload
// parsed into a record, the device token for remote notifications and the registration's error.
// The payload is the JSON object the system delivers ("aps" and the sender's own keys). Nothing
// here talks to a notification service; the records are kept for whoever reads them. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct RemoteNotification
{
    std::string alertBody;
    bool hasAction = true;
    int32_t badgeNumber = 0;
    std::string soundName;
    // Every payload entry other than "aps", in the payload's order; null when there is none.
    std::shared_ptr<const nlohmann::ordered_json> userInfo;
};

// Parses a copy of the payload and appends the record. A payload that is not an object gives the
// default record.
void RecordRemoteNotification(const nlohmann::ordered_json& payload);
// The same for a payload given as JSON text; false (nothing recorded) when the text is no JSON.
bool RecordRemoteNotificationText(const std::string& json);
size_t GetRemoteNotificationCount();
const RemoteNotification* GetRemoteNotification(size_t index);
// Parsing alone, for the record above.
RemoteNotification ParseRemoteNotificationPayload(const nlohmann::ordered_json& payload);

// Keeps a copy of the token, replacing the previous one.
void RecordDeviceToken(const std::vector<uint8_t>& token);
const std::vector<uint8_t>& GetDeviceToken();
// Keeps the error's description; a missing or empty one is "unknown error".
void RecordRegistrationError(const char* localizedDescription);
const std::string& GetRegistrationError();

// Nothing received: for tests and player shut-down.
void ResetRemoteNotifications();
