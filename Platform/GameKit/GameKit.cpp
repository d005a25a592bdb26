/*
 * Hands out the game service provider in use: the one installed, or a built-in one that answers
 * every request with the same error. Callers fetch it through GetProvider and pass a completion
 * with each request. The built-in provider keeps no state, so one instance serves all callers.
 */
#include "Platform/GameKit/GameKit.h"

namespace GameKit
{
namespace
{
// A device without the service: nobody asks it anything (callers check HasLocalPlayerClass), and
// should someone ask, every request fails at once.
class NoGameKit final : public Provider
{
public:
    bool HasLocalPlayerClass() const override { return false; }
    bool IsAuthenticated() const override { return false; }
    bool IsUnderage() const override { return false; }
    std::optional<std::string> LocalPlayerAlias() const override { return std::nullopt; }
    std::optional<std::string> LocalPlayerID() const override { return std::nullopt; }

    // The completion runs on the caller's thread before the request returns, so the caller must
    // not hold a lock that it takes. An empty function would throw here.
    void Authenticate(std::function<void(OptionalError)> done) override { done(Unavailable()); }
    void LoadFriendIDs(std::function<void(std::optional<std::vector<std::string>>, OptionalError)> done) override
    {
        // No list at all, rather than an empty one that would mean no friends.
        done(std::nullopt, Unavailable());
    }
    void LoadPlayers(const std::vector<std::string>&,
                     std::function<void(std::optional<std::vector<Player>>, OptionalError)> done) override
    {
        done(std::nullopt, Unavailable());
    }
    void LoadPhoto(const std::string&, std::function<void(std::optional<Image>, OptionalError)> done) override
    {
        done(std::nullopt, Unavailable());
    }
    void LoadAchievements(std::function<void(std::vector<Achievement>, OptionalError)> done) override
    {
        // The list is empty rather than absent, so only the error tells failure from having no
        // achievements.
        done({}, Unavailable());
    }
    void LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, OptionalError)> done) override
    {
        done({}, Unavailable());
    }
    void LoadAchievementImage(const std::string&, std::function<void(std::optional<Image>, OptionalError)> done) override
    {
        done(std::nullopt, Unavailable());
    }
    void ReportAchievement(const Achievement&, std::function<void(OptionalError)> done) override { done(Unavailable()); }
    void ReportScore(const Score&, std::function<void(OptionalError)> done) override { done(Unavailable()); }
    void ResetAchievements(std::function<void(OptionalError)> done) override { done(Unavailable()); }
    void LoadScores(const LeaderboardRequest&, std::function<void(LeaderboardResult, OptionalError)> done) override
    {
        done(LeaderboardResult(), Unavailable());
    }

private:
    static Error Unavailable()
    {
        // The domain keeps its default, kErrorDomain. The code differs from kErrorCodeNoPhoto, so
        // LoadPhoto callers can tell the two apart.
        Error error;
        error.code = 2;
        error.localizedDescription = "The requested operation is not supported on this device";
        return error;
    }
};

// Not owned and not locked: install a provider while no other thread is calling GetProvider.
Provider* gInstalled = nullptr;
}

Provider& GetProvider()
{
    static NoGameKit none;
    return gInstalled != nullptr ? *gInstalled : none;
}

void SetGameKitProvider(Provider* provider)
{
    // References obtained earlier from GetProvider still point to the previous provider.
    gInstalled = provider;
}
}
