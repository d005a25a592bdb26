#pragma once
// The game network service's kit as this machine has it: the local player, friends and other
// players, achievements and their descriptions, scores and leaderboards, each request answered
// through a completion that may run on any thread. This machine has no such service: the default
// provider is a device without it (HasLocalPlayerClass is false, so callers answer "not
// supported" and ask nothing). Tests install a fake through SetGameKitProvider.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace GameKit
{
// The kit's error domain and the code of a player without a photo.
inline constexpr const char* kErrorDomain = "GKErrorDomain";
inline constexpr int32_t kErrorCodeNoPhoto = 3;

struct Error
{
    std::string domain = kErrorDomain;
    int32_t code = 0;
    std::string localizedDescription;
};
using OptionalError = std::optional<Error>;

// An image as PNG data with its size in points.
struct Image
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> png;
};

struct Player
{
    std::optional<std::string> playerID;
    std::optional<std::string> alias;
    bool isFriend = false;
};

struct Achievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    // Seconds since 1970.
    double lastReportedDate = 0.0;
    bool showsCompletionBanner = false;
};

struct AchievementDescription
{
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> achievedDescription;
    std::optional<std::string> unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};

struct Score
{
    std::optional<std::string> category;
    int64_t value = 0;
    // Seconds since 1970.
    double date = 0.0;
    std::optional<std::string> formattedValue;
    std::optional<std::string> playerID;
    int32_t rank = 0;
};

// One leaderboard request: time scope 0 today, 1 week, 2 all time; player scope 0 global, 1
// friends; ranks from rangeStart, rangeLength of them; playerIDs, when set, limits it to those.
struct LeaderboardRequest
{
    std::optional<std::string> category;
    int32_t timeScope = 0;
    int32_t playerScope = 0;
    int32_t rangeStart = 1;
    int32_t rangeLength = 10;
    std::optional<std::vector<std::string>> playerIDs;
};

struct LeaderboardResult
{
    std::vector<Score> scores;
    std::optional<Score> localPlayerScore;
    uint32_t maxRange = 0;
    std::optional<std::string> title;
};

class Provider
{
public:
    virtual ~Provider() = default;

    // Whether the device has the service at all.
    virtual bool HasLocalPlayerClass() const = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual bool IsUnderage() const = 0;
    virtual std::optional<std::string> LocalPlayerAlias() const = 0;
    virtual std::optional<std::string> LocalPlayerID() const = 0;

    virtual void Authenticate(std::function<void(OptionalError)> done) = 0;
    virtual void LoadFriendIDs(std::function<void(std::optional<std::vector<std::string>>, OptionalError)> done) = 0;
    virtual void LoadPlayers(const std::vector<std::string>& ids,
                             std::function<void(std::optional<std::vector<Player>>, OptionalError)> done) = 0;
    // The small photo of a player; an empty ID is the local player.
    virtual void LoadPhoto(const std::string& playerID, std::function<void(std::optional<Image>, OptionalError)> done) = 0;
    virtual void LoadAchievements(std::function<void(std::vector<Achievement>, OptionalError)> done) = 0;
    virtual void LoadAchievementDescriptions(
        std::function<void(std::vector<AchievementDescription>, OptionalError)> done) = 0;
    virtual void LoadAchievementImage(const std::string& identifier,
                                      std::function<void(std::optional<Image>, OptionalError)> done) = 0;
    virtual void ReportAchievement(const Achievement& achievement, std::function<void(OptionalError)> done) = 0;
    virtual void ReportScore(const Score& score, std::function<void(OptionalError)> done) = 0;
    virtual void ResetAchievements(std::function<void(OptionalError)> done) = 0;
    virtual void LoadScores(const LeaderboardRequest& request,
                            std::function<void(LeaderboardResult, OptionalError)> done) = 0;
};

// The provider in use: the installed one, else the device without the service.
Provider& GetProvider();
// Installs a provider (the caller keeps it alive); null returns to the default.
void SetGameKitProvider(Provider* provider);
}
