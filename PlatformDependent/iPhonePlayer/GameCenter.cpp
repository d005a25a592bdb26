/*
 * Connects the managed GameCenterPlatform class to the GameKit provider. Requests go to the kit
 * with completions wrapped by OnMain, which only parks them in a queue. DeliverGameCenterCallback,
 * called step by step on the main thread, runs the parked completions, which build managed records
 * and either call the managed side directly or queue a named callback, and then sends at most one
 * queued callback. QueueMutex guards the two queues; the rest of the state has no lock and belongs
 * to the main thread.
 */
#include "PlatformDependent/iPhonePlayer/GameCenter.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DeviceModel.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using GameKit::OptionalError;

// One leaderboard's request and load status. LiveRecords owns it through a shared pointer and
// callers hold the raw pointer until GameCenterLeaderboardRelease.
struct GcLeaderboardRecord
{
    GameKit::LeaderboardRequest leaderboard;
    // A handle on the managed GcLeaderboard; 0 once released.
    uint32_t managedHandle = 0;
    // True from the moment the kit is asked until the completion runs on the main thread, whether
    // the load succeeded or failed.
    bool loading = false;
};

namespace
{
struct GameCenterState
{
    // Set once support has been tested, so the test and its warning happen a single time.
    bool created = false;
    bool supported = false;
    // A strong handle on the local player's photo texture, 0 for none. It has to be freed through
    // SetPhoto before it is overwritten, or the texture stays alive.
    uint32_t photoHandle = 0;
    bool showCompletionBanner = false;
    // No value means the achievements were not loaded yet, which makes GameCenterReportProgress
    // load them first; an empty map means they were loaded and there were none.
    std::optional<std::map<std::string, GameKit::Achievement>> achievementCache;
    // Image requests of a descriptions load answered so far. The answer that brings it to the
    // number of descriptions sets it back to 0 and sends the end callback.
    int32_t descriptionImageCounter = 0;
    int32_t photoCounter = 0;
};

GameCenterState& State()
{
    static GameCenterState state;
    return state;
}

// Completions handed over by the kit's threads, and the callbacks for the managed side.
Mutex& QueueMutex()
{
    static Mutex mutex;
    return mutex;
}
std::vector<std::function<void()>>& Completions()
{
    static std::vector<std::function<void()>> completions;
    return completions;
}
std::deque<std::pair<std::string, int32_t>>& Callbacks()
{
    static std::deque<std::pair<std::string, int32_t>> callbacks;
    return callbacks;
}

GameCenterTextureFactory gTextureFactory = nullptr;

// Callable from the kit's threads: it stores the completion under the lock, and nothing runs
// before the next DeliverGameCenterCallback.
void RunOnMainThread(std::function<void()> completion)
{
    MutexLock lock(QueueMutex());
    Completions().push_back(std::move(completion));
}

// Wraps a completion so that it runs on the main thread with its arguments.
template <class... Arguments>
std::function<void(Arguments...)> OnMain(std::type_identity_t<std::function<void(Arguments...)>> completion)
{
    // The type_identity_t parameter takes no part in deduction, so callers name the argument types
    // and can pass a plain lambda. The arguments are captured by copy because this wrapper has
    // returned long before the completion runs.
    return [completion = std::move(completion)](Arguments... arguments) {
        RunOnMainThread([completion, arguments...]() { completion(arguments...); });
    };
}

GameKit::Provider& Kit()
{
    return GameKit::GetProvider();
}

bool AtLeast(const char* version)
{
    return IsSystemVersionInRange(version, "999999");
}

// An operation can fail without an error object, as authentication does when the player is simply
// not signed in afterwards, so the text for that case is fixed here.
std::string Description(const OptionalError& error)
{
    return error ? error->localizedDescription : std::string("(null)");
}

// --- Managed side ---

MonoClass* ManagedClass(const char* name)
{
    return FindClassInAnyAssembly(kGameCenterNamespace, name);
}

// Looks the method up by name and parameter count on each call. A missing class or method is
// logged and the call dropped, so a mismatch with the managed assembly shows up in the log rather
// than as a crash. The arguments array must hold count entries.
void CallPlatform(const char* method, void** arguments, int32_t count)
{
    MonoClass* klass = ManagedClass("GameCenterPlatform");
    MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(klass, method, count) : nullptr;
    if (found == nullptr)
    {
        ErrorString(FormatString("Game Center: %s.GameCenterPlatform has no method %s with %d parameters",
                                 kGameCenterNamespace, method, static_cast<int>(count)));
        return;
    }
    CallStaticMethod(found, arguments);
}

void CallDirect(const char* method)
{
    CallPlatform(method, nullptr, 0);
}

// The invoke wants a value type by address; the local argument outlives the call, so its address
// is good for that long.
void CallDirect(const char* method, int32_t argument)
{
    void* arguments[] = {&argument};
    CallPlatform(method, arguments, 1);
}

// A record's value as a call argument: the data of a value type, the object itself otherwise.
void* ArgumentOf(MonoObject* object)
{
    if (object == nullptr)
        return nullptr;
    return mono_class_is_valuetype(mono_object_get_class(object)) ? mono_object_unbox(object) : object;
}

// The first argument may be null, for instance when a record class is missing or no texture
// factory is set, and then reaches the managed method as null.
void CallDirect(const char* method, MonoObject* first, int32_t index)
{
    void* arguments[] = {ArgumentOf(first), &index};
    CallPlatform(method, arguments, 2);
}

void CallDirectWithArray(const char* method, MonoArray* array)
{
    void* arguments[] = {array};
    CallPlatform(method, arguments, 1);
}

// An exception thrown by the managed method is caught and logged here, so the later calls of the
// same load still go out.
void CallInstance(MonoObject* instance, const char* method, void* argument)
{
    MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(instance), method, 1);
    if (found == nullptr)
    {
        ErrorString(FormatString("Game Center: GcLeaderboard has no method %s", method));
        return;
    }
    void* arguments[] = {argument};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(found, instance, arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, "");
}

// The new object's fields start zeroed and no constructor runs. For a value type the result is a
// boxed copy, which is why ArgumentOf and StoreRecord unbox it.
MonoObject* NewRecord(const char* className)
{
    MonoClass* klass = ManagedClass(className);
    if (klass == nullptr)
    {
        ErrorString(FormatString("Game Center: the managed record %s.%s is missing", kGameCenterNamespace, className));
        return nullptr;
    }
    return mono_object_new(mono_domain_get(), klass);
}

// For a value-type field the pointer leads to the data, whose width must match the field; for a
// reference field it is the object itself. A field the class lacks is skipped without a message.
void SetField(MonoObject* record, const char* name, void* value)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(record), name);
    if (field != nullptr)
        mono_field_set_value(record, field, value);
}

// Absent text becomes a null reference in the field, which keeps it apart from text that is
// present but empty.
void SetText(MonoObject* record, const char* name, const std::optional<std::string>& text)
{
    SetField(record, name, text ? ScriptingStringNewFromStd(*text) : nullptr);
}

void SetInt(MonoObject* record, const char* name, int32_t value)
{
    SetField(record, name, &value);
}

// Null when the class is missing; StoreRecord accepts that and does nothing.
MonoArray* NewRecordArray(const char* className, size_t count)
{
    MonoClass* klass = ManagedClass(className);
    return klass != nullptr ? mono_array_new(mono_domain_get(), klass, count) : nullptr;
}

// Arrays of value types hold their elements inline, so the unboxed data is copied in. References
// go through mono_array_setref, which tells the garbage collector about the store.
void StoreRecord(MonoArray* array, size_t index, MonoObject* record)
{
    if (array == nullptr || record == nullptr)
        return;
    if (mono_class_is_valuetype(mono_object_get_class(record)))
        mono_value_copy_array(array, static_cast<int>(index), mono_object_unbox(record), 1);
    else
        mono_array_setref(array, index, record);
}

// The record field names follow the managed records' declarations.
MonoObject* ScoreRecord(const GameKit::Score& score)
{
    MonoObject* record = NewRecord("GcScoreData");
    if (record == nullptr)
        return nullptr;
    SetText(record, "m_Category", score.category);
    // The score is 64 bits wide, so it is written from an int64_t instead of through SetInt, which
    // would supply only four bytes.
    int64_t value = score.value;
    SetField(record, "m_Value", &value);
    // The conversion drops the fraction: 1000.9 is stored as 1000.
    SetInt(record, "m_Date", static_cast<int32_t>(score.date));
    SetText(record, "m_FormattedValue", score.formattedValue);
    SetText(record, "m_PlayerID", score.playerID);
    SetInt(record, "m_Rank", score.rank);
    return record;
}

MonoObject* AchievementRecord(const GameKit::Achievement& achievement)
{
    MonoObject* record = NewRecord("GcAchievementData");
    if (record == nullptr)
        return nullptr;
    SetText(record, "m_Identifier", achievement.identifier);
    double percent = achievement.percentComplete;
    SetField(record, "m_PercentCompleted", &percent);
    // Both flags are written as four-byte integers, 0 or 1.
    SetInt(record, "m_Completed", achievement.completed ? 1 : 0);
    SetInt(record, "m_Hidden", achievement.hidden ? 1 : 0);
    SetInt(record, "m_LastReportedDate", static_cast<int32_t>(achievement.lastReportedDate));
    return record;
}

MonoObject* DescriptionRecord(const GameKit::AchievementDescription& description)
{
    MonoObject* record = NewRecord("GcAchievementDescriptionData");
    if (record == nullptr)
        return nullptr;
    SetText(record, "m_Identifier", description.identifier);
    SetText(record, "m_Title", description.title);
    // Starts as null; GameCenterLoadAchievementDescriptions sends the picture later through
    // SetAchievementDescriptionImage, once it has loaded.
    SetField(record, "m_Image", nullptr);
    SetText(record, "m_AchievedDescription", description.achievedDescription);
    SetText(record, "m_UnachievedDescription", description.unachievedDescription);
    SetInt(record, "m_Hidden", description.hidden ? 1 : 0);
    SetInt(record, "m_Points", description.maximumPoints);
    return record;
}

// The image may be null: LoadUsers passes null when the photos will follow one by one, and a blank
// texture when they will not.
MonoObject* ProfileRecord(const GameKit::Player& player, MonoObject* image)
{
    MonoObject* record = NewRecord("GcUserProfileData");
    if (record == nullptr)
        return nullptr;
    SetText(record, "userName", player.alias);
    SetText(record, "userID", player.playerID);
    SetInt(record, "isFriend", player.isFriend ? 1 : 0);
    SetField(record, "image", image);
    return record;
}

// --- Textures, through the one seam ---

MonoObject* BlankPhotoTexture()
{
    // A null image asks the factory for the blank texture. Without a factory there is no texture
    // at all, and callers get null.
    return gTextureFactory != nullptr ? gTextureFactory(nullptr) : nullptr;
}

MonoObject* TextureFromImage(const GameKit::Image& image)
{
    return gTextureFactory != nullptr ? gTextureFactory(&image) : nullptr;
}

// Chooses among three outcomes: a photo is used even when it came with an error, since the kit may
// hand over a cached one; an error without a photo gives the blank texture; so does success
// without a photo.
MonoObject* PhotoTexture(const std::optional<GameKit::Image>& photo, const OptionalError& error)
{
    if (error)
    {
        console_printf("Failed to download image: %s\n", error->localizedDescription.c_str());
        // Error codes have meaning only within their domain, so both are compared.
        if (error->domain == GameKit::kErrorDomain && error->code == GameKit::kErrorCodeNoPhoto)
            console_printf("The user probably does not have a profile photo set up\n");
        if (!photo)
            return BlankPhotoTexture();
        console_printf("Using cached image\n");
    }
    return photo ? TextureFromImage(*photo) : BlankPhotoTexture();
}

// Replaces the stored photo and frees the old handle, so the earlier texture can be collected. The
// new handle is strong but not pinned; passing null just lets go of the current photo.
void SetPhoto(MonoObject* texture)
{
    GameCenterState& state = State();
    if (state.photoHandle != 0)
        mono_gchandle_free(state.photoHandle);
    state.photoHandle = texture != nullptr ? mono_gchandle_new(texture, false) : 0;
}

// --- Users ---

void TriggerUsersEnd(bool friends)
{
    // Queued rather than called, so the end signal arrives after the direct calls that filled the
    // list.
    if (friends)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameCenterCallback("TriggerUsersCallbackWrapper");
}

void LoadUsers(const std::optional<std::vector<std::string>>& ids, bool friends)
{
    // Without identifiers there is nothing to ask the kit, but the end is still signalled so that
    // the script does not wait for an answer.
    if (!ids)
    {
        TriggerUsersEnd(friends);
        return;
    }
    Kit().LoadPlayers(*ids, OnMain<std::optional<std::vector<GameKit::Player>>, OptionalError>(
                                [friends](std::optional<std::vector<GameKit::Player>> players, OptionalError error) {
        if (!players || error)
        {
            console_printf("Error while loading user list\n");
            TriggerUsersEnd(friends);
            return;
        }
        const int32_t count = static_cast<int32_t>(players->size());
        // Called with the new count before any entry is set, because the loop below addresses the
        // entries by index.
        CallDirect(friends ? "ClearFriends" : "ClearUsers", count);
        // From 5.0 on the profiles go out without pictures, which follow as separate requests; on
        // earlier systems each profile carries the blank texture from the start.
        const bool withPhotos = AtLeast("5.0");
        for (int32_t i = 0; i < count; ++i)
        {
            MonoObject* profile = ProfileRecord((*players)[i], withPhotos ? nullptr : BlankPhotoTexture());
            CallDirect(friends ? "SetFriends" : "SetUser", profile, i);
        }
        // An empty list must end here: it would start no photo request, so no completion would
        // ever be there to send the end signal.
        if (count == 0 || !withPhotos)
        {
            TriggerUsersEnd(friends);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            const std::string id = (*players)[i].playerID.value_or("");
            Kit().LoadPhoto(id, OnMain<std::optional<GameKit::Image>, OptionalError>(
                                    [friends, count, i](std::optional<GameKit::Image> photo, OptionalError photoError) {
                CallDirect(friends ? "SetFriendImage" : "SetUserImage", PhotoTexture(photo, photoError), i);
                GameCenterState& state = State();
                // Failed photos count too, since PhotoTexture has an answer for them. With three
                // users the third answer, in whatever order they come, sets the counter back to 0
                // and signals the end.
                if (++state.photoCounter == count)
                {
                    state.photoCounter = 0;
                    TriggerUsersEnd(friends);
                }
            }));
        }
    }));
}

// Builds the new map aside and then swaps out the whole cache, so entries the service no longer
// reports disappear. If an identifier occurs twice, the last one stays.
void ReplaceAchievementCache(const std::vector<GameKit::Achievement>& achievements, bool printAdded)
{
    std::map<std::string, GameKit::Achievement> cache;
    for (const GameKit::Achievement& achievement : achievements)
    {
        if (printAdded)
            console_printf("Adding to cache %s - %f\n", achievement.identifier.c_str(), achievement.percentComplete);
        cache[achievement.identifier] = achievement;
    }
    State().achievementCache = std::move(cache);
}

void LoadLeaderboardScores(const GameKit::LeaderboardRequest& request, std::shared_ptr<GcLeaderboardRecord> record,
                           bool isLeaderboard)
{
    // The completion holds the shared pointer, so the record is still there to be written even if
    // it was released in the meantime.
    Kit().LoadScores(request, OnMain<GameKit::LeaderboardResult, OptionalError>(
                                  [record, isLeaderboard](GameKit::LeaderboardResult result, OptionalError error) {
        if (record)
            record->loading = false;
        // On an error the array has length 0, which gives the score loader an empty result to work
        // with instead of none.
        MonoArray* array = NewRecordArray("GcScoreData", error ? 0 : result.scores.size());
        if (error)
        {
            console_printf("Failed to load scores %s\n", error->localizedDescription.c_str());
            if (!isLeaderboard)
                CallDirectWithArray("ScoreLoaderCallbackWrapper", array);
            else
                QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
            return;
        }
        for (size_t i = 0; i < result.scores.size(); ++i)
        {
            const GameKit::Score& score = result.scores[i];
            console_printf("Nr %d: %s - %s - %.0f\n", static_cast<int>(i), score.playerID.value_or("(null)").c_str(),
                           score.formattedValue.value_or("(null)").c_str(), score.date);
            StoreRecord(array, i, ScoreRecord(score));
        }
        if (!isLeaderboard)
        {
            CallDirectWithArray("ScoreLoaderCallbackWrapper", array);
            return;
        }
        // The handle is 0 when the record was released during the load. The results are then
        // dropped, but the callback below is still queued.
        MonoObject* leaderboard =
            record && record->managedHandle != 0 ? mono_gchandle_get_target(record->managedHandle) : nullptr;
        if (leaderboard != nullptr)
        {
            CallInstance(leaderboard, "SetScores", array);
            if (result.localPlayerScore)
                CallInstance(leaderboard, "SetLocalScore", ArgumentOf(ScoreRecord(*result.localPlayerScore)));
            else
                console_printf("No local player score found\n");
            // The invoke takes a value-type argument by its address.
            uint32_t maxRange = result.maxRange;
            CallInstance(leaderboard, "SetMaxRange", &maxRange);
            // A missing title is passed as an empty string, so SetTitle does not receive null for
            // it.
            CallInstance(leaderboard, "SetTitle", ScriptingStringNewFromStd(result.title.value_or("")));
        }
        QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
    }));
}

// Records stay alive while a load that captured them runs, also past their release.
std::map<GcLeaderboardRecord*, std::shared_ptr<GcLeaderboardRecord>>& LiveRecords()
{
    // Keyed by the raw pointer handed to callers, so GameCenterLeaderboardRelease can recognise a
    // null or unknown pointer by its address, without reading through it.
    static std::map<GcLeaderboardRecord*, std::shared_ptr<GcLeaderboardRecord>> records;
    return records;
}
}

bool GameCenterIsSupported()
{
    GameCenterState& state = State();
    if (!state.created)
    {
        state.created = true;
        // Needs both the kit's local player class and system 4.1. The result is kept until
        // ResetGameCenterForTests.
        state.supported = Kit().HasLocalPlayerClass() && AtLeast("4.1");
        if (!state.supported)
            console_printf("Warning, GameCenter is not supported on this device\n");
    }
    return state.supported;
}

void GameCenterAuthenticate()
{
    if (!GameCenterIsSupported())
    {
        CallDirect("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (Kit().IsAuthenticated())
    {
        CallDirect("AuthenticateCallbackWrapper", 1);
        return;
    }
    // Success is judged by the player's state after the attempt, not by the error, which is used
    // only for the message.
    Kit().Authenticate(OnMain<OptionalError>([](OptionalError error) {
        if (!Kit().IsAuthenticated())
        {
            console_printf("Failed to authenticate local user %s\n", Description(error).c_str());
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
            return;
        }
        if (!AtLeast("5.0"))
        {
            console_printf("User authenticated\n");
            SetPhoto(BlankPhotoTexture());
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
            return;
        }
        console_printf("User authenticated (>iOS5)\n");
        // The success callback waits for the photo, so GameCenterGetUserImage already has it when
        // the script hears of the login. A failed photo load still ends in success, with the blank
        // texture.
        Kit().LoadPhoto("", OnMain<std::optional<GameKit::Image>, OptionalError>(
                                [](std::optional<GameKit::Image> photo, OptionalError photoError) {
            SetPhoto(PhotoTexture(photo, photoError));
            QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
        }));
    }));
}

bool GameCenterIsAuthenticated()
{
    return GameCenterIsSupported() && Kit().IsAuthenticated();
}

bool GameCenterIsUnderage()
{
    return GameCenterIsSupported() && Kit().IsUnderage();
}

std::string GameCenterGetUserName()
{
    return GameCenterIsSupported() ? Kit().LocalPlayerAlias().value_or("") : std::string();
}

std::string GameCenterGetUserID()
{
    return GameCenterIsSupported() ? Kit().LocalPlayerID().value_or("") : std::string();
}

// Without a login or a stored photo this makes a blank texture and also stores it, which releases
// any photo held before. After a login later calls therefore return that same blank one until a
// new photo is set.
MonoObject* GameCenterGetUserImage()
{
    GameCenterState& state = State();
    if (GameCenterIsAuthenticated() && state.photoHandle != 0)
        return mono_gchandle_get_target(state.photoHandle);
    MonoObject* blank = BlankPhotoTexture();
    SetPhoto(blank);
    return blank;
}

void GameCenterLoadFriends()
{
    if (!GameCenterIsAuthenticated())
    {
        console_printf("Must authenticate first\n");
        CallDirect("FriendsCallbackWrapper", 0);
        return;
    }
    // The friends' IDs come with an error that is not looked at: the users load reports its own.
    Kit().LoadFriendIDs(OnMain<std::optional<std::vector<std::string>>, OptionalError>(
        [](std::optional<std::vector<std::string>> ids, OptionalError) { LoadUsers(ids, true); }));
}

void GameCenterLoadUsers(const std::vector<std::string>& ids)
{
    if (GameCenterIsSupported())
        LoadUsers(ids, false);
}

void GameCenterLoadAchievements()
{
    if (!GameCenterIsSupported())
        return;
    Kit().LoadAchievements(OnMain<std::vector<GameKit::Achievement>, OptionalError>(
        [](std::vector<GameKit::Achievement> achievements, OptionalError error) {
        if (error)
        {
            console_printf("Failed to load achievements %s\n", error->localizedDescription.c_str());
            // The empty array goes straight to the managed side, so a failed load still answers
            // the script. The cache keeps what it had.
            CallDirectWithArray("AchievementCallbackWrapper", NewRecordArray("GcAchievementData", 0));
            return;
        }
        console_printf("Achievements loaded %d\n", static_cast<int>(achievements.size()));
        // Refreshes the values against which GameCenterReportProgress compares new reports.
        ReplaceAchievementCache(achievements, false);
        MonoArray* array = NewRecordArray("GcAchievementData", achievements.size());
        for (size_t i = 0; i < achievements.size(); ++i)
        {
            const GameKit::Achievement& achievement = achievements[i];
            console_printf("Nr %d: %s - %d - %.0f\n", static_cast<int>(i), achievement.identifier.c_str(),
                           achievement.completed ? 1 : 0, achievement.lastReportedDate);
            StoreRecord(array, i, AchievementRecord(achievement));
        }
        CallDirectWithArray("AchievementCallbackWrapper", array);
    }));
}

void GameCenterLoadAchievementDescriptions()
{
    if (!GameCenterIsSupported())
        return;
    Kit().LoadAchievementDescriptions(OnMain<std::vector<GameKit::AchievementDescription>, OptionalError>(
        [](std::vector<GameKit::AchievementDescription> descriptions, OptionalError error) {
        if (error)
        {
            console_printf("Failed to load achievement descriptions %s\n", error->localizedDescription.c_str());
            // The queue keeps its order and each step sends one callback, so the list is cleared
            // one step before the script is told.
            QueueGameCenterCallback("ClearAchievementDescriptions", 0);
            QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
            return;
        }
        const int32_t count = static_cast<int32_t>(descriptions.size());
        // Has to be a direct call: a queued one would run after the SetAchievementDescription
        // calls below and wipe out what they set.
        CallDirect("ClearAchievementDescriptions", count);
        if (count == 0)
        {
            console_printf("Achievement description loading was successful but none were returned\n");
            QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
            return;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            CallDirect("SetAchievementDescription", DescriptionRecord(descriptions[i]), i);
            Kit().LoadAchievementImage(descriptions[i].identifier.value_or(""),
                                       OnMain<std::optional<GameKit::Image>, OptionalError>(
                                           [count, i](std::optional<GameKit::Image> image, OptionalError imageError) {
                // A missing picture is logged and leaves the description's image null, but it is
                // counted below like a loaded one, or the end callback would not come.
                if (imageError || !image)
                    console_printf("Failed to load achievement image nr %d\n", static_cast<int>(i));
                else
                    CallDirect("SetAchievementDescriptionImage", TextureFromImage(*image), i);
                GameCenterState& state = State();
                if (++state.descriptionImageCounter == count)
                {
                    state.descriptionImageCounter = 0;
                    QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
                }
            }));
        }
    }));
}

// Compares a report with the cached progress before sending it. When the cache is not loaded yet,
// it loads the achievements and calls itself again with the same arguments from the completion,
// this time finding the cache in place. A failed load leaves the cache unset, so the next report
// tries the load again.
void GameCenterReportProgress(const std::string& identifier, double percent)
{
    if (!GameCenterIsSupported())
        return;
    GameCenterState& state = State();
    if (!state.achievementCache)
    {
        Kit().LoadAchievements(OnMain<std::vector<GameKit::Achievement>, OptionalError>(
            [identifier, percent](std::vector<GameKit::Achievement> achievements, OptionalError error) {
            if (error)
            {
                console_printf("Failed to populate achievement cache\n");
                return;
            }
            ReplaceAchievementCache(achievements, true);
            GameCenterReportProgress(identifier, percent);
        }));
        return;
    }
    std::map<std::string, GameKit::Achievement>& cache = *state.achievementCache;
    console_printf("Looking for %s, cache count is %d\n", identifier.c_str(), static_cast<int>(cache.size()));
    GameKit::Achievement reported;
    if (const auto cached = cache.find(identifier); cached != cache.end())
    {
        // Progress may only grow. With 40 cached, reports of 30 or 40 are turned down with 0 while
        // 60 goes out; once 100 is cached, nothing more is sent.
        if (cached->second.percentComplete >= 100.0 || percent <= cached->second.percentComplete)
        {
            console_printf("Already reported %s\n", identifier.c_str());
            QueueGameCenterCallback("ProgressCallbackWrapper", 0);
            return;
        }
        // The cache moves on before the kit has answered, so the same percentage reported again in
        // the meantime is turned down.
        cached->second.percentComplete = percent;
        reported = cached->second;
    }
    else
    {
        reported.identifier = identifier;
        reported.percentComplete = percent;
        // Applies to achievements new to the cache; one found there is sent with the banner flag
        // of its cached copy.
        if (AtLeast("5.0"))
            reported.showsCompletionBanner = state.showCompletionBanner;
        cache[identifier] = reported;
    }
    console_printf("Reporting achievement %s, with %f\n", identifier.c_str(), percent);
    Kit().ReportAchievement(reported, OnMain<OptionalError>([](OptionalError error) {
        QueueGameCenterCallback("ProgressCallbackWrapper", error ? 0 : 1);
    }));
}

void GameCenterReportScore(int64_t score, const std::string& category)
{
    if (!GameCenterIsSupported())
        return;
    GameKit::Score reported;
    reported.category = category;
    reported.value = score;
    Kit().ReportScore(reported, OnMain<OptionalError>([](OptionalError error) {
        QueueGameCenterCallback("ScoreCallbackWrapper", error ? 0 : 1);
    }));
}

void GameCenterResetAllAchievements()
{
    // Without the service the request fails at once, like the other requests, rather than never
    // answering.
    if (!GameCenterIsSupported())
    {
        CallDirect("TriggerResetAchievementCallback", 0);
        return;
    }
    Kit().ResetAchievements(OnMain<OptionalError>([](OptionalError error) {
        QueueGameCenterCallback("TriggerResetAchievementCallback", error ? 0 : 1);
    }));
}

void GameCenterLoadScores(const std::string& category)
{
    if (!GameCenterIsSupported())
        return;
    GameKit::LeaderboardRequest request;
    request.category = category;
    request.timeScope = 2;
    request.rangeStart = 1;
    request.rangeLength = 1;
    // A null record and false select the plain loader: the scores go to ScoreLoaderCallbackWrapper
    // as an array, and no managed leaderboard is involved.
    LoadLeaderboardScores(request, nullptr, false);
}

void GameCenterSetShowDefaultAchievementBanner(bool show)
{
    State().showCompletionBanner = show;
}

void GameCenterShowAchievementsUI()
{
    if (GameCenterIsSupported())
        console_printf("Game Center: the achievements screen is not available on this machine\n");
}

void GameCenterShowLeaderboardUI()
{
    if (GameCenterIsSupported())
        console_printf("Game Center: the leaderboard screen is not available on this machine\n");
}

// The strong handle keeps the managed leaderboard alive for as long as the record lives, so each
// record needs its GameCenterLeaderboardRelease. A null leaderboard is allowed: its scores are
// loaded and then not delivered to any object.
GcLeaderboardRecord* GameCenterLeaderboardCreate(MonoObject* leaderboard)
{
    auto record = std::make_shared<GcLeaderboardRecord>();
    record->managedHandle = leaderboard != nullptr ? mono_gchandle_new(leaderboard, false) : 0;
    LiveRecords()[record.get()] = record;
    return record.get();
}

void GameCenterLeaderboardSetUsers(GcLeaderboardRecord& record, const std::vector<std::string>& ids)
{
    record.leaderboard.playerIDs = ids;
}

void GameCenterLeaderboardLoadScores(GcLeaderboardRecord& record, const std::string& category, int32_t rangeStart,
                                     int32_t rangeLength, int32_t playerScope, int32_t timeScope)
{
    record.leaderboard.category = category;
    record.leaderboard.timeScope = timeScope;
    record.leaderboard.playerScope = playerScope;
    record.leaderboard.rangeStart = rangeStart;
    record.leaderboard.rangeLength = rangeLength;
    // Finds the shared pointer that belongs to this reference, which the completion needs to keep
    // the record alive.
    const auto live = LiveRecords().find(&record);
    if (!GameCenterIsSupported() || live == LiveRecords().end())
        return;
    // Set only once a load is certain to be requested, because its completion is what clears the
    // flag.
    record.loading = true;
    LoadLeaderboardScores(record.leaderboard, live->second, true);
}

bool GameCenterLeaderboardIsLoading(const GcLeaderboardRecord& record)
{
    return record.loading;
}

void GameCenterLeaderboardRelease(GcLeaderboardRecord* record)
{
    const auto live = LiveRecords().find(record);
    if (live == LiveRecords().end())
        return;
    if (record->managedHandle != 0)
        mono_gchandle_free(record->managedHandle);
    // A load still running shares this record and reads the 0 as a sign that the leaderboard is
    // gone. Without such a load the erase below destroys the record, so it must not be touched
    // afterwards.
    record->managedHandle = 0;
    LiveRecords().erase(live);
}

// The returned record belongs to the caller, who can poll it with GameCenterLeaderboardIsLoading
// and has to release it.
GcLeaderboardRecord* GcLeaderboardLoadScores(MonoObject* leaderboard, const std::string& category, int32_t rangeStart,
                                             int32_t rangeLength, int32_t playerScope, int32_t timeScope)
{
    GcLeaderboardRecord* record = GameCenterLeaderboardCreate(leaderboard);
    GameCenterLeaderboardLoadScores(*record, category, rangeStart, rangeLength, playerScope, timeScope);
    return record;
}

GcLeaderboardRecord* GcLeaderboardLoadScoresWithUsers(MonoObject* leaderboard, const std::string& category,
                                                      int32_t timeScope, const std::vector<std::string>& ids)
{
    GcLeaderboardRecord* record = GameCenterLeaderboardCreate(leaderboard);
    // The identifiers must be in the request before the load starts, because the load passes the
    // request on to the kit. The range asked for is ten entries from 1.
    GameCenterLeaderboardSetUsers(*record, ids);
    GameCenterLeaderboardLoadScores(*record, category, 1, 10, 0, timeScope);
    return record;
}

// The name is copied into a string, so the caller's pointer need not outlive the call. Callbacks
// leave in the order in which they were queued, one for each delivery step.
void QueueGameCenterCallback(const char* name, int32_t argument)
{
    MutexLock lock(QueueMutex());
    Callbacks().emplace_back(name, argument);
}

void DeliverGameCenterCallback()
{
    // Completions first: they make the direct calls and queue callbacks. Those handed over while
    // they run (a request made by one of them completing quickly) wait for the next step, so
    // what a step runs does not depend on how fast the kit answers.
    std::vector<std::function<void()>> ready;
    {
        MutexLock lock(QueueMutex());
        ready.swap(Completions());
    }
    // Runs outside the lock, because completions queue callbacks and start new requests that take
    // the same mutex, and the kit's threads can go on adding meanwhile.
    for (std::function<void()>& completion : ready)
        completion();
    std::pair<std::string, int32_t> next;
    {
        MutexLock lock(QueueMutex());
        if (Callbacks().empty())
            return;
        next = std::move(Callbacks().front());
        // Taken off the queue before the managed call, which is made without the lock, so that a
        // script may start new requests from inside its callback.
        Callbacks().pop_front();
    }
    // The marker value selects the managed method without parameters; the lookup goes by parameter
    // count, so the two cases cannot share one call.
    if (next.second == kGameCenterNoArgument)
        CallDirect(next.first.c_str());
    else
        CallDirect(next.first.c_str(), next.second);
}

void SetGameCenterTextureFactory(GameCenterTextureFactory factory)
{
    gTextureFactory = factory;
}

void ResetGameCenterForTests()
{
    // Must come before the state is overwritten: the assignment would set the handle to 0 without
    // freeing it. The texture factory and the live leaderboard records are not reset here.
    SetPhoto(nullptr);
    State() = GameCenterState();
    MutexLock lock(QueueMutex());
    Completions().clear();
    Callbacks().clear();
}
