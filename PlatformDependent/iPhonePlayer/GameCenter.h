#pragma once
// The native side of the managed Game Center platform (ZentroEngine.SocialPlatforms.GameCenter's
// GameCenterPlatform and GcLeaderboard): each operation asks the game kit (Platform/GameKit) and
// brings its results back to the managed side by calling managed methods by name, either directly
// or through a queue the player loop drains one entry per frame.
//
// The kit's completions may run on any thread. Each is handed to the main thread, where the player
// loop runs it at its Game Center step before delivering the next queued callback: the "direct"
// calls, the achievement cache and the counters are then only touched on the main thread. Main
// thread only, apart from QueueGameCenterCallback.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

namespace GameKit
{
struct Image;
}

// The managed side's namespace and class.
inline constexpr const char* kGameCenterNamespace = "ZentroEngine.SocialPlatforms.GameCenter";
// A queued callback without argument.
inline constexpr int32_t kGameCenterNoArgument = -1000;

// Makes the state the first time: supported when the kit has the local player and the system is
// at least 4.1; else prints the warning once.
bool GameCenterIsSupported();

void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
bool GameCenterIsUnderage();
std::string GameCenterGetUserName();
std::string GameCenterGetUserID();
// The local player's photo texture (a managed Texture2D), or a new blank one; null while the
// textures' seam makes none.
MonoObject* GameCenterGetUserImage();
void GameCenterLoadFriends();
void GameCenterLoadUsers(const std::vector<std::string>& ids);
void GameCenterLoadAchievements();
void GameCenterLoadAchievementDescriptions();
void GameCenterReportProgress(const std::string& identifier, double percent);
void GameCenterReportScore(int64_t score, const std::string& category);
void GameCenterResetAllAchievements();
// The top score of all time for the category.
void GameCenterLoadScores(const std::string& category);
void GameCenterSetShowDefaultAchievementBanner(bool show);
// The service's own achievement and leaderboard screens. The kit of this machine has no screens
// to show: each prints one line saying so (once supported), and nothing is shown.
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();

// The native record behind a managed GcLeaderboard.
struct GcLeaderboardRecord;
// A new record for the managed leaderboard (kept alive by a handle until the record's release).
GcLeaderboardRecord* GameCenterLeaderboardCreate(MonoObject* leaderboard);
// Limits the record's leaderboard to these players.
void GameCenterLeaderboardSetUsers(GcLeaderboardRecord& record, const std::vector<std::string>& ids);
void GameCenterLeaderboardLoadScores(GcLeaderboardRecord& record, const std::string& category, int32_t rangeStart,
                                     int32_t rangeLength, int32_t playerScope, int32_t timeScope);
bool GameCenterLeaderboardIsLoading(const GcLeaderboardRecord& record);
// Frees the record; a load still running completes without reaching the managed side's object.
void GameCenterLeaderboardRelease(GcLeaderboardRecord* record);
// GcLeaderboard::Internal_LoadScores and Internal_LoadScoresWithUsers: a new record, then a load
// (with users: ranks 1-10 in the global scope). The record is returned for the managed side's
// pointer field.
GcLeaderboardRecord* GcLeaderboardLoadScores(MonoObject* leaderboard, const std::string& category, int32_t rangeStart,
                                             int32_t rangeLength, int32_t playerScope, int32_t timeScope);
GcLeaderboardRecord* GcLeaderboardLoadScoresWithUsers(MonoObject* leaderboard, const std::string& category,
                                                      int32_t timeScope, const std::vector<std::string>& ids);

// Appends a callback for the managed side; any thread.
void QueueGameCenterCallback(const char* name, int32_t argument = kGameCenterNoArgument);
// The player loop's Game Center step: runs the completions handed to the main thread, then calls
// the first queued callback, if any (one per frame).
void DeliverGameCenterCallback();

// The one seam for photo and image textures: null image asks for a blank 76 x 76 photo. The
// default makes none (null).
using GameCenterTextureFactory = MonoObject* (*)(const GameKit::Image* image);
void SetGameCenterTextureFactory(GameCenterTextureFactory factory);

// Forgets the state, the cache, the queues and the photo: for tests.
void ResetGameCenterForTests();
