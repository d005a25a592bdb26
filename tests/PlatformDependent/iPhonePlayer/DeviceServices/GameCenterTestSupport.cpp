// A fake game kit whose completions run on a thread of its own, and test-only internal calls that
// drive the Game Center glue and the player loop's Game Center step.

#include <mono/metadata/loader.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GameKit/GameKit.h"
#include "Platform/Host/Host.h"
#include "PlatformDependent/iPhonePlayer/GameCenter.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTests.h"

namespace
{
using namespace GameKit;

class FakeGameKit final : public Provider
{
public:
    FakeGameKit() : m_Worker([this] { Run(); }) {}
    ~FakeGameKit() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        m_Worker.join();
    }

    bool HasLocalPlayerClass() const override { return true; }
    bool IsAuthenticated() const override { return authenticated; }
    bool IsUnderage() const override { return false; }
    std::optional<std::string> LocalPlayerAlias() const override { return std::string("Local Hero"); }
    std::optional<std::string> LocalPlayerID() const override { return std::string("G:1"); }

    void Authenticate(std::function<void(OptionalError)> done) override
    {
        Post([this, done] {
            authenticated = true;
            done(std::nullopt);
        });
    }
    void LoadFriendIDs(std::function<void(std::optional<std::vector<std::string>>, OptionalError)> done) override
    {
        Post([done] { done(std::vector<std::string>{"G:2"}, std::nullopt); });
    }
    void LoadPlayers(const std::vector<std::string>& ids,
                     std::function<void(std::optional<std::vector<Player>>, OptionalError)> done) override
    {
        Post([ids, done] {
            std::vector<Player> players;
            for (const std::string& id : ids)
                players.push_back(Player{id, "alias of " + id, id == "G:2"});
            done(players, std::nullopt);
        });
    }
    void LoadPhoto(const std::string&, std::function<void(std::optional<Image>, OptionalError)> done) override
    {
        ++photoRequests;
        Post([done] {
            Error error;
            error.code = kErrorCodeNoPhoto;
            error.localizedDescription = "no photo";
            done(std::nullopt, error);
        });
    }
    void LoadAchievements(std::function<void(std::vector<Achievement>, OptionalError)> done) override
    {
        Post([this, done] { done(achievements, std::nullopt); });
    }
    void LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, OptionalError)> done) override
    {
        Post([done] { done({}, std::nullopt); });
    }
    void LoadAchievementImage(const std::string&, std::function<void(std::optional<Image>, OptionalError)> done) override
    {
        Post([done] { done(std::nullopt, std::nullopt); });
    }
    void ReportAchievement(const Achievement& achievement, std::function<void(OptionalError)> done) override
    {
        Post([this, achievement, done] {
            reported.push_back(achievement.identifier + " " + std::to_string(achievement.percentComplete));
            done(std::nullopt);
        });
    }
    void ReportScore(const Score&, std::function<void(OptionalError)> done) override
    {
        Post([done] { done(std::nullopt); });
    }
    void ResetAchievements(std::function<void(OptionalError)> done) override
    {
        Post([done] { done(std::nullopt); });
    }
    void LoadScores(const LeaderboardRequest& request, std::function<void(LeaderboardResult, OptionalError)> done) override
    {
        std::string users = "-";
        if (request.playerIDs)
        {
            users.clear();
            for (const std::string& id : *request.playerIDs)
                users += (users.empty() ? "" : ",") + id;
        }
        lastRequest = request.category.value_or("") + " " + std::to_string(request.rangeStart) + " " +
                      std::to_string(request.rangeLength) + " " + std::to_string(request.playerScope) + " " +
                      std::to_string(request.timeScope) + " " + users;
        Post([done] {
            LeaderboardResult result;
            result.scores.push_back(Score{"laps", 42, 1000.75, "42 laps", "G:1", 1});
            result.localPlayerScore = result.scores[0];
            result.maxRange = 50;
            result.title = "Top";
            done(result, std::nullopt);
        });
    }

    // Waits until every posted completion has been handed over.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [this] { return m_Jobs.empty() && !m_Busy; });
    }

    bool authenticated = false;
    std::vector<Achievement> achievements;
    std::vector<std::string> reported;
    std::string lastRequest;
    int32_t photoRequests = 0;

private:
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Jobs.push_back(std::move(job));
        }
        m_Wake.notify_all();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
            if (m_Jobs.empty())
                return;
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            m_Busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_Busy = false;
            m_Idle.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Jobs;
    bool m_Busy = false;
    bool m_Stopping = false;
    std::thread m_Worker;
};

FakeGameKit* s_Fake = nullptr;
Host::Overrides s_Overrides;

std::vector<std::string> Strings(MonoArray* array)
{
    std::vector<std::string> strings;
    if (array == nullptr)
        return strings;
    for (uintptr_t i = 0; i < mono_array_length(array); ++i)
        strings.push_back(ScriptingStringToCpp(mono_array_get(array, MonoString*, i)));
    return strings;
}

// A fresh glue; with a fake kit on the given system version, or the machine's kit without it.
void UseFake(MonoBoolean fake, MonoString* systemVersion)
{
    delete s_Fake;
    s_Fake = fake != 0 ? new FakeGameKit() : nullptr;
    SetGameKitProvider(s_Fake);
    s_Overrides.systemVersion = ScriptingStringToCpp(systemVersion);
    ResetGameCenterForTests();
}

// The fake's achievements: "id:percent" entries separated by commas.
void SetAchievements(MonoString* list)
{
    s_Fake->achievements.clear();
    const std::string text = ScriptingStringToCpp(list);
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string entry = text.substr(start, end - start);
        const size_t colon = entry.find(':');
        Achievement achievement;
        achievement.identifier = entry.substr(0, colon);
        achievement.percentComplete = std::stod(entry.substr(colon + 1));
        s_Fake->achievements.push_back(achievement);
        start = end + 1;
    }
}

// The player loop's Game Center step after the fake's completions were handed over; false when
// the player installs no step.
MonoBoolean Frame()
{
    if (s_Fake != nullptr)
        s_Fake->WaitIdle();
    void (*step)() = GetPlayerLoopHooks().deliverGameCenterCallback;
    if (step == nullptr)
        return 0;
    step();
    return 1;
}

MonoString* Reported()
{
    std::string text;
    for (const std::string& entry : s_Fake->reported)
        text += (text.empty() ? "" : ",") + entry;
    return ScriptingStringNewFromStd(text);
}

MonoString* LastRequest()
{
    return ScriptingStringNewFromStd(s_Fake->lastRequest);
}

int32_t PhotoRequests()
{
    return s_Fake->photoRequests;
}

void Authenticate() { GameCenterAuthenticate(); }
MonoBoolean Authenticated() { return GameCenterIsAuthenticated() ? 1 : 0; }
MonoString* UserName() { return ScriptingStringNewFromStd(GameCenterGetUserName()); }
void LoadFriends() { GameCenterLoadFriends(); }
void LoadUsers(MonoArray* ids) { GameCenterLoadUsers(Strings(ids)); }
void LoadAchievements() { GameCenterLoadAchievements(); }
void LoadAchievementDescriptions() { GameCenterLoadAchievementDescriptions(); }
void ReportProgress(MonoString* identifier, double percent)
{
    GameCenterReportProgress(ScriptingStringToCpp(identifier), percent);
}
void ReportScore(int64_t score, MonoString* category) { GameCenterReportScore(score, ScriptingStringToCpp(category)); }
void ResetAllAchievements() { GameCenterResetAllAchievements(); }
void LoadScores(MonoString* category) { GameCenterLoadScores(ScriptingStringToCpp(category)); }
MonoObject* UserImage() { return GameCenterGetUserImage(); }

void LeaderboardLoadScores(MonoObject* leaderboard, MonoString* category, int32_t from, int32_t count, int32_t playerScope,
                           int32_t timeScope)
{
    GcLeaderboardRecord* record =
        GcLeaderboardLoadScores(leaderboard, ScriptingStringToCpp(category), from, count, playerScope, timeScope);
    GameCenterLeaderboardRelease(record);
}

void LeaderboardLoadScoresWithUsers(MonoObject* leaderboard, MonoString* category, int32_t timeScope, MonoArray* ids)
{
    GcLeaderboardRecord* record =
        GcLeaderboardLoadScoresWithUsers(leaderboard, ScriptingStringToCpp(category), timeScope, Strings(ids));
    // Kept until the load is over, as the managed leaderboard keeps its record until disposed.
    if (s_Fake != nullptr)
        s_Fake->WaitIdle();
    static std::vector<GcLeaderboardRecord*> kept;
    kept.push_back(record);
}

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.GameCenterNative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpGameCenterTests()
{
    Host::SetOverridesForTests(&s_Overrides);
    Add("UseFake", &UseFake);
    Add("SetAchievements", &SetAchievements);
    Add("Frame", &Frame);
    Add("Reported", &Reported);
    Add("LastRequest", &LastRequest);
    Add("PhotoRequests", &PhotoRequests);
    Add("Authenticate", &Authenticate);
    Add("Authenticated", &Authenticated);
    Add("UserName", &UserName);
    Add("LoadFriends", &LoadFriends);
    Add("LoadUsers", &LoadUsers);
    Add("LoadAchievements", &LoadAchievements);
    Add("LoadAchievementDescriptions", &LoadAchievementDescriptions);
    Add("ReportProgress", &ReportProgress);
    Add("ReportScore", &ReportScore);
    Add("ResetAllAchievements", &ResetAllAchievements);
    Add("LoadScores", &LoadScores);
    Add("UserImage", &UserImage);
    Add("LeaderboardLoadScores", &LeaderboardLoadScores);
    Add("LeaderboardLoadScoresWithUsers", &LeaderboardLoadScoresWithUsers);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpGameCenterTests);
