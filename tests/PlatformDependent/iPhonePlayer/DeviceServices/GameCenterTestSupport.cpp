// A fake game kit whose completions run on a thread of its own, and test-only internal calls that
// drive the Game Center glue and the player loop's Game Center step.

#include <mono/metadata/attrdefs.h>
#include <mono/metadata/loader.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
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
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTests.h"

namespace
{
using namespace GameKit;

// Requests put their answer in a job on one queue and return at once; a single worker runs the
// jobs in order, so completions arrive in request order and not on the caller's thread. The public
// fields have no lock, and jobs use some of them on the worker, so call WaitIdle before touching
// them from the test thread.
class FakeGameKit final : public Provider
{
public:
    FakeGameKit() : m_Worker([this] { Run(); }) {}
    // The flag is set under the lock so the worker can't miss it between testing its condition and
    // going to sleep. Run still finishes the queued jobs before it returns, and the join keeps
    // this object alive until they are done.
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
        // The flag turns true on the worker just before the completion, so IsAuthenticated still
        // answers false until the job has run.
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
        // The IDs are copied into the job because the caller's list may be gone when it runs. The
        // last field is true just for "G:2", the one ID that LoadFriendIDs hands out.
        Post([ids, done] {
            std::vector<Player> players;
            for (const std::string& id : ids)
                players.push_back(Player{id, "alias of " + id, id == "G:2"});
            done(players, std::nullopt);
        });
    }
    void LoadPhoto(const std::string&, std::function<void(std::optional<Image>, OptionalError)> done) override
    {
        // Counted when the request is made, not in the job, so requests that end in an error count
        // too.
        ++photoRequests;
        Post([this, done] {
            // The photo is looked up when the job runs, so it is the state at that moment that
            // decides between image and error.
            if (photo)
            {
                done(*photo, std::nullopt);
                return;
            }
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
        // Answers with neither an image nor an error, a combination the receiver has to cope with.
        Post([done] { done(std::nullopt, std::nullopt); });
    }
    void ReportAchievement(const Achievement& achievement, std::function<void(OptionalError)> done) override
    {
        Post([this, achievement, done] {
            // std::to_string writes a floating-point percentage with six decimals, so 12.5 is
            // recorded as "id 12.500000".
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
        // A dash stands for a request without a player list; a list that is present but empty
        // leaves this text empty instead.
        std::string users = "-";
        if (request.playerIDs)
        {
            users.clear();
            for (const std::string& id : *request.playerIDs)
                users += (users.empty() ? "" : ",") + id;
        }
        // Recorded on the calling thread, before the answer is queued. Category "laps", start 1,
        // length 10, scopes 0 and 2 and no player list give "laps 1 10 0 2 -".
        lastRequest = request.category.value_or("") + " " + std::to_string(request.rangeStart) + " " +
                      std::to_string(request.rangeLength) + " " + std::to_string(request.playerScope) + " " +
                      std::to_string(request.timeScope) + " " + users;
        // The job captures nothing from the request, so each leaderboard request gets the same
        // single score, which also serves as the local player's.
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
        // Both conditions are needed: the queue is already empty while the last job still runs. A
        // job that posts another does so before m_Busy clears, so the wait covers that one as
        // well. Calling this from a completion would wait for itself forever.
        m_Idle.wait(lock, [this] { return m_Jobs.empty() && !m_Busy; });
    }

    bool authenticated = false;
    std::vector<Achievement> achievements;
    std::vector<std::string> reported;
    std::string lastRequest;
    int32_t photoRequests = 0;
    // Every player's photo, when set; else no player has one.
    std::optional<Image> photo;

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
            // The wait ends with an empty queue only when stopping, so jobs queued before the
            // destructor ran are still carried out.
            if (m_Jobs.empty())
                return;
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            // Set under the same lock that removed the job, so WaitIdle can't find the queue empty
            // and the worker idle before the job has run.
            m_Busy = true;
            // The lock is released during the job so that its completion can make new requests;
            // Post would otherwise deadlock on the mutex.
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
    // Declared last, so the mutex, conditions, queue and flags are ready before the thread enters
    // Run.
    std::thread m_Worker;
};

// Owned here and replaced by UseFake; null while the machine's own kit is used. The calls that
// read or fill the fake's fields need a fake to be in place.
FakeGameKit* s_Fake = nullptr;
// Registered once by address in SetUpGameCenterTests; UseFake then changes the version in place
// without registering it again.
Host::Overrides s_Overrides;

// A fresh glue; with a fake kit on the given system version, or the machine's kit without it.
void UseFake(MonoBoolean fake, MonoString* systemVersion)
{
    // The destructor runs the old fake's remaining completions and joins its thread, so none of
    // them can reach the glue after the reset at the end.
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
        // Without a further comma, find returns npos and the minimum turns it into the text's end.
        // For "a:50,b:100" the entries span 0 to 4 and 5 to 10; start then becomes 11 and the loop
        // ends.
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string entry = text.substr(start, end - start);
        const size_t colon = entry.find(':');
        Achievement achievement;
        achievement.identifier = entry.substr(0, colon);
        // Each entry needs a number after its colon, because std::stod throws when it finds none.
        achievement.percentComplete = std::stod(entry.substr(colon + 1));
        s_Fake->achievements.push_back(achievement);
        start = end + 1;
    }
}

// The player loop's Game Center step after the fake's completions were handed over; false when
// the player installs no step.
MonoBoolean Frame()
{
    // Waiting first makes the result repeatable: answers to requests made before this call have
    // reached the glue when the step runs. The machine's kit offers no such wait.
    if (s_Fake != nullptr)
        s_Fake->WaitIdle();
    void (*step)() = GetPlayerLoopHooks().deliverGameCenterCallback;
    if (step == nullptr)
        return 0;
    step();
    return 1;
}

// Joins the reports with commas in the order the worker handled them. It doesn't wait itself, so
// call Frame after reporting to be sure the jobs have run.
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

// Gives every player of the fake the sample photo (the content folder's PNG), sized in points as
// the PNG is; false when the file cannot be read.
MonoBoolean GiveFakePhoto()
{
    const std::string path = std::string(ZENTRO_CONTENT_FOLDER) + "/textures/Photo.png";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return 0;
    Image image;
    image.png.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The PNG's size from its header: big-endian width and height at bytes 16 and 20.
    if (image.png.size() < 24)
        return 0;
    // Joins four bytes, highest first: 0, 0, 1, 64 give 1 * 256 + 64 = 320. The last byte read is
    // number 23, which the size check above covers.
    auto word = [&](size_t at) {
        return static_cast<int32_t>(image.png[at] << 24 | image.png[at + 1] << 16 | image.png[at + 2] << 8 |
                                    image.png[at + 3]);
    };
    image.width = word(16);
    image.height = word(20);
    // Stored in the current fake only, so a later UseFake starts without a photo again.
    s_Fake->photo = image;
    return 1;
}

MonoClass* EngineRecordClass(MonoString* name)
{
    return FindClassInAnyAssembly(kGameCenterNamespace, ScriptingStringToCpp(name).c_str());
}

// The engine record's fields as "name@offset" in declaration order, the offsets from the start of
// the value's data as Mono lays it out.
MonoString* RecordLayout(MonoString* name)
{
    MonoClass* klass = EngineRecordClass(name);
    if (klass == nullptr)
        return ScriptingStringNewFromStd("missing");
    std::string text;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        // Static fields take no room in the value, so they have no offset to report.
        if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0)
            continue;
        // Mono counts field offsets from the start of the boxed object, even for a value type, so
        // the object header is subtracted. With a 16-byte header, a field at 24 is reported as 8.
        const int32_t offset = static_cast<int32_t>(mono_field_get_offset(field)) - static_cast<int32_t>(sizeof(MonoObject));
        text += (text.empty() ? "" : " ") + std::string(mono_field_get_name(field)) + "@" + std::to_string(offset);
    }
    return ScriptingStringNewFromStd(text);
}

// A boxed score record whose value is written as two 32-bit words (low first) at the offset Mono gives
// for m_Value, as the native layer delivers it.
MonoObject* ScoreFromWords(int32_t low, int32_t high)
{
    MonoClass* klass = FindClassInAnyAssembly(kGameCenterNamespace, "GcScoreData");
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, "m_Value") : nullptr;
    if (field == nullptr)
        return nullptr;
    MonoObject* record = mono_object_new(mono_domain_get(), klass);
    // The record pointer addresses the boxed object, header included, so Mono's offset is used
    // unchanged here, unlike in RecordLayout.
    uint8_t* value = reinterpret_cast<uint8_t*>(record) + mono_field_get_offset(field);
    // Copying the words separately shows whether managed code reads them as one 64-bit number: low
    // 1 and high 1 make 4294967297 on a little-endian machine.
    std::memcpy(value, &low, 4);
    std::memcpy(value + 4, &high, 4);
    return record;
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
    Add("GiveFakePhoto", &GiveFakePhoto);
    Add("RecordLayout", &RecordLayout);
    Add("ScoreFromWords", &ScoreFromWords);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpGameCenterTests);
