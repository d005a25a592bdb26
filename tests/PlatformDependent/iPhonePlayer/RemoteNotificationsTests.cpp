/*
 * Checks how notification payloads turn into records and how the shared store keeps notifications,
 * the device token and the registration error. The first test parses a table of payloads directly,
 * without storing anything itself. The second goes through the recording functions and reads back
 * what they kept, resetting the store before and after because it outlives a single test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PlatformDependent/iPhonePlayer/RemoteNotifications.h"

TEST(RemoteNotificationsTest, PayloadsAreParsedIntoRecords)
{
    struct Row
    {
        const char* payload;
        const char* alertBody;
        bool hasAction;
        int32_t badge;
        const char* sound;
        const char* userInfo; // its JSON text, or null for none
    };
    // Odd values are converted where possible: the text "5" counts as 5, the number 42 becomes the
    // text "42", and 4294967297, which is 2^32 + 1, keeps its low 32 bits and gives 1.
    const Row rows[] = {
        // a plain alert fills only the body; the action stays
        {R"({"aps": {"alert": "Your squad is ready"}})", "Your squad is ready", true, 0, "", nullptr},
        // a dictionary alert: its body and its show-view flag
        {R"({"aps": {"alert": {"body": "Come back", "show-view": false}, "badge": 3, "sound": "horn.caf"}})",
         "Come back", false, 3, "horn.caf", nullptr},
        // the sender's keys beside "aps" are the user info, in the payload's order
        {R"({"mission": 7, "aps": {"badge": 1}, "from": "hq"})", "", true, 1, "", R"({"mission":7,"from":"hq"})"},
        // only "aps": no user info
        {R"({"aps": {}})", "", true, 0, "", nullptr},
        // odd values give the defaults instead of failing
        {R"({"aps": {"alert": {"show-view": true}, "badge": "5"}})", "", true, 5, "", nullptr},
        {R"({"aps": 12})", "", true, 0, "", nullptr},
        {R"({"aps": {"alert": 42, "badge": 4294967297}})", "42", true, 1, "", nullptr},
        {R"([1, 2])", "", true, 0, "", nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.payload);
        // ordered_json keeps the keys as they came; the plain json type sorts them and would put
        // "from" before "mission".
        const RemoteNotification record = ParseRemoteNotificationPayload(nlohmann::ordered_json::parse(row.payload));
        EXPECT_EQ(record.alertBody, row.alertBody);
        EXPECT_EQ(record.hasAction, row.hasAction);
        EXPECT_EQ(record.badgeNumber, row.badge);
        EXPECT_EQ(record.soundName, row.sound);
        // dump() without arguments writes compact JSON, so the expected texts contain no spaces.
        const std::string userInfo = record.userInfo != nullptr ? record.userInfo->dump() : "none";
        EXPECT_EQ(userInfo, row.userInfo != nullptr ? row.userInfo : "none");
    }
}

TEST(RemoteNotificationsTest, RecordsKeepTheLatestTokenAndErrorAndEveryNotification)
{
    ResetRemoteNotifications();
    EXPECT_TRUE(RecordRemoteNotificationText(R"({"aps": {"alert": "one"}})"));
    EXPECT_TRUE(RecordRemoteNotificationText(R"({"aps": {"alert": "two"}})"));
    EXPECT_FALSE(RecordRemoteNotificationText("{\"aps\":")) << "no JSON, nothing recorded";
    ASSERT_EQ(GetRemoteNotificationCount(), 2u);
    EXPECT_EQ(GetRemoteNotification(1)->alertBody, "two");
    // Indexes start at 0, so with two records 2 is the first one past the end and gives null.
    EXPECT_EQ(GetRemoteNotification(2), nullptr);

    RecordDeviceToken({1, 2, 3});
    RecordDeviceToken({0xfe, 0xed});
    EXPECT_EQ(GetDeviceToken(), (std::vector<uint8_t>{0xfe, 0xed}));

    RecordRegistrationError("no network");
    EXPECT_EQ(GetRegistrationError(), "no network");
    // A null message replaces the earlier "no network" with a default text instead of leaving the
    // old error in place.
    RecordRegistrationError(nullptr);
    EXPECT_EQ(GetRegistrationError(), "unknown error");
    RecordRegistrationError("");
    EXPECT_EQ(GetRegistrationError(), "unknown error");
    ResetRemoteNotifications();
    EXPECT_EQ(GetRemoteNotificationCount(), 0u);
}
