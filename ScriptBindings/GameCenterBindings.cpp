// The Game Center social platform's internal calls (GameCenterPlatform and GcLeaderboard): each
// forwards to the Game Center glue, which answers later through the platform's entry points.
// None of them waits for a result.

#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/GameCenter.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Passes managed calls on to the native glue, converting arguments and results on the way: managed
// strings and string arrays become standard ones, and booleans cross as 1 or 0. The platform calls
// keep no state here. The leaderboard calls keep theirs in the managed wrapper, whose
// m_InternalLeaderboard field carries a native record's address from one call to the next: a load
// creates and stores the record before starting the request, later calls read it back, and
// disposal releases it and clears the field. The table at the end ties managed method names to
// these functions.
std::vector<std::string> Strings(MonoArray* array)
{
    std::vector<std::string> strings;
    // A null array has no length to read, so it is caught here and gives an empty list, just as a
    // zero-length array does.
    if (array == nullptr)
        return strings;
    // Order and duplicates are kept, and no element is skipped: three ids give three strings, each
    // at its old index.
    for (uintptr_t i = 0; i < mono_array_length(array); ++i)
        strings.push_back(ScriptingStringToCpp(mono_array_get(array, MonoString*, i)));
    return strings;
}

void GameCenterPlatform_CUSTOM_Internal_Authenticate() { GameCenterAuthenticate(); }
MonoBoolean GameCenterPlatform_CUSTOM_Internal_Authenticated() { return GameCenterIsAuthenticated() ? 1 : 0; }
MonoString* GameCenterPlatform_CUSTOM_Internal_UserName() { return ScriptingStringNewFromStd(GameCenterGetUserName()); }
MonoString* GameCenterPlatform_CUSTOM_Internal_UserID() { return ScriptingStringNewFromStd(GameCenterGetUserID()); }
MonoBoolean GameCenterPlatform_CUSTOM_Internal_Underage() { return GameCenterIsUnderage() ? 1 : 0; }
MonoObject* GameCenterPlatform_CUSTOM_Internal_UserImage() { return GameCenterGetUserImage(); }
void GameCenterPlatform_CUSTOM_Internal_LoadFriends() { GameCenterLoadFriends(); }
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions() { GameCenterLoadAchievementDescriptions(); }
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements() { GameCenterLoadAchievements(); }
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(MonoString* id, double progress)
{
    GameCenterReportProgress(ScriptingStringToCpp(id), progress);
}
void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, MonoString* category)
{
    GameCenterReportScore(score, ScriptingStringToCpp(category));
}
void GameCenterPlatform_CUSTOM_Internal_LoadScores(MonoString* category)
{
    GameCenterLoadScores(ScriptingStringToCpp(category));
}
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI() { GameCenterShowAchievementsUI(); }
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI() { GameCenterShowLeaderboardUI(); }
// The ids are copied into native strings first, so the glue never sees the managed array.
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(MonoArray* ids) { GameCenterLoadUsers(Strings(ids)); }
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements() { GameCenterResetAllAchievements(); }
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(MonoBoolean show)
{
    GameCenterSetShowDefaultAchievementBanner(show != 0);
}

// The wrapper's field holding the address of its native record.
MonoClassField* RecordField(MonoObject* self)
{
    // Looked up by name on each call, so renaming the managed field breaks the link without a
    // compile error. The lookup then gives null, which both Record and SetRecord test for.
    return mono_class_get_field_from_name(mono_object_get_class(self), "m_InternalLeaderboard");
}

GcLeaderboardRecord* Record(MonoObject* self)
{
    // Stays null when the field isn't found, so callers see a missing field and an empty one
    // alike, as no record.
    GcLeaderboardRecord* record = nullptr;
    if (MonoClassField* field = RecordField(self))
        mono_field_get_value(self, field, &record);
    return record;
}

void SetRecord(MonoObject* self, GcLeaderboardRecord* record)
{
    // Mono takes the address of the value for a field of value type, hence &record and not record
    // itself.
    if (MonoClassField* field = RecordField(self))
        mono_field_set_value(self, field, &record);
}

// A new record replaces the wrapper's earlier one, which is released first so that nothing leaks
// when one wrapper loads twice.
void ReplaceRecord(MonoObject* self, GcLeaderboardRecord* record)
{
    // The field is the only place these bindings keep the address, so it must be read before
    // SetRecord overwrites it. On a first load it is null and nothing is released.
    if (GcLeaderboardRecord* old = Record(self))
        GameCenterLeaderboardRelease(old);
    SetRecord(self, record);
}

void GcLeaderboard_CUSTOM_Internal_LoadScores(MonoObject* self, MonoString* category, int32_t from, int32_t count,
                                              int32_t userScope, int32_t timeScope)
{
    GcLeaderboardRecord* record = GameCenterLeaderboardCreate(self);
    // Stored before the request starts, so a Loading call made from then on asks about this record
    // and not the one before.
    ReplaceRecord(self, record);
    GameCenterLeaderboardLoadScores(*record, ScriptingStringToCpp(category), from, count, userScope, timeScope);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(MonoObject* self, MonoString* category, int32_t timeScope,
                                                       MonoArray* ids)
{
    GcLeaderboardRecord* record = GameCenterLeaderboardCreate(self);
    ReplaceRecord(self, record);
    // The users go into the record before the load that is to use them. That load passes fixed
    // values where Internal_LoadScores takes the script's: from 1, count 10, userScope 0.
    GameCenterLeaderboardSetUsers(*record, Strings(ids));
    GameCenterLeaderboardLoadScores(*record, ScriptingStringToCpp(category), 1, 10, 0, timeScope);
}

// A disposed leaderboard (no record) is not loading.
MonoBoolean GcLeaderboard_CUSTOM_Loading(MonoObject* self)
{
    const GcLeaderboardRecord* record = Record(self);
    // The null test comes first and stops the evaluation, so an absent record is never
    // dereferenced.
    return record != nullptr && GameCenterLeaderboardIsLoading(*record) ? 1 : 0;
}

void GcLeaderboard_CUSTOM_Dispose(MonoObject* self)
{
    if (GcLeaderboardRecord* record = Record(self))
        GameCenterLeaderboardRelease(record);
    // Clearing the field keeps a second Dispose, or a later load through ReplaceRecord, from
    // releasing the same record twice.
    SetRecord(self, nullptr);
}

// Adjacent literals are joined at compile time, so the argument must be a string literal, not a
// variable.
#define GC_PLATFORM(name) "ZentroEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name
#define GC_LEADERBOARD(name) "ZentroEngine.SocialPlatforms.GameCenter.GcLeaderboard::" name

// Internal_LoadScores is listed under both classes, and only the class prefix tells the two rows
// apart.
const InternalCallRow kRows[] = {
    Row(GC_PLATFORM("Internal_Authenticate"), &GameCenterPlatform_CUSTOM_Internal_Authenticate),
    Row(GC_PLATFORM("Internal_Authenticated"), &GameCenterPlatform_CUSTOM_Internal_Authenticated),
    Row(GC_PLATFORM("Internal_UserName"), &GameCenterPlatform_CUSTOM_Internal_UserName),
    Row(GC_PLATFORM("Internal_UserID"), &GameCenterPlatform_CUSTOM_Internal_UserID),
    Row(GC_PLATFORM("Internal_Underage"), &GameCenterPlatform_CUSTOM_Internal_Underage),
    Row(GC_PLATFORM("Internal_UserImage"), &GameCenterPlatform_CUSTOM_Internal_UserImage),
    Row(GC_PLATFORM("Internal_LoadFriends"), &GameCenterPlatform_CUSTOM_Internal_LoadFriends),
    Row(GC_PLATFORM("Internal_LoadAchievementDescriptions"), &GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions),
    Row(GC_PLATFORM("Internal_LoadAchievements"), &GameCenterPlatform_CUSTOM_Internal_LoadAchievements),
    Row(GC_PLATFORM("Internal_ReportProgress"), &GameCenterPlatform_CUSTOM_Internal_ReportProgress),
    Row(GC_PLATFORM("Internal_ReportScore"), &GameCenterPlatform_CUSTOM_Internal_ReportScore),
    Row(GC_PLATFORM("Internal_LoadScores"), &GameCenterPlatform_CUSTOM_Internal_LoadScores),
    Row(GC_PLATFORM("Internal_ShowAchievementsUI"), &GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI),
    Row(GC_PLATFORM("Internal_ShowLeaderboardUI"), &GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI),
    Row(GC_PLATFORM("Internal_LoadUsers"), &GameCenterPlatform_CUSTOM_Internal_LoadUsers),
    Row(GC_PLATFORM("Internal_ResetAllAchievements"), &GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements),
    Row(GC_PLATFORM("Internal_ShowDefaultAchievementBanner"), &GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner),
    Row(GC_LEADERBOARD("Internal_LoadScores"), &GcLeaderboard_CUSTOM_Internal_LoadScores),
    Row(GC_LEADERBOARD("Internal_LoadScoresWithUsers"), &GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers),
    Row(GC_LEADERBOARD("Loading"), &GcLeaderboard_CUSTOM_Loading),
    Row(GC_LEADERBOARD("Dispose"), &GcLeaderboard_CUSTOM_Dispose),
};

#undef GC_PLATFORM
#undef GC_LEADERBOARD
}

InternalCallRows GetGameCenterBindings()
{
    return Rows(kRows);
}
