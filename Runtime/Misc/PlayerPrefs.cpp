#include "Runtime/Misc/PlayerPrefs.h"

#include <climits>
#include <cstring>
#include <mutex>

#include "Platform/Host/UserDefaults.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void ReportUserDefaultsFailure(const char* message, const char* file, int line)
{
    ReportLogMessage(message, 0, file, line, kLogModeError, 0, 0);
}

// The user defaults report their failures through the engine's error report once preferences
// are in use.
void RouteUserDefaultsReports()
{
    static std::once_flag installed;
    std::call_once(installed, [] { Host::UserDefaults::SetReportFunction(&ReportUserDefaultsFailure); });
}
}

bool PlayerPrefsSetInt(const std::string& key, int value)
{
    RouteUserDefaultsReports();
    Host::UserDefaults::Set(key, Host::UserDefaults::IntegerValue(value, 'i'));
    return true;
}

int PlayerPrefsGetInt(const std::string& key, int defaultValue)
{
    RouteUserDefaultsReports();
    const std::optional<Host::UserDefaults::Value> value = Host::UserDefaults::Get(key);
    if (!value || value->kind != Host::UserDefaults::Value::Kind::kNumber || value->encoding == '\0' ||
        !strchr("cCiIsSlLqQ", value->encoding))
        return defaultValue;
    // A number that an int cannot hold reads as the default rather than as some other number.
    if (strchr("CSILQ", value->encoding))
        return value->unsignedInteger <= unsigned(INT_MAX) ? int(value->unsignedInteger) : defaultValue;
    return value->integer >= INT_MIN && value->integer <= INT_MAX ? int(value->integer) : defaultValue;
}

void PlayerPrefsSave()
{
    RouteUserDefaultsReports();
    Host::UserDefaults::Synchronize();
}
