#include "Runtime/Threads/OwnerBiasedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Takes and gives back the lock on the owner's thread n times.
void OwnerRounds(OwnerBiasedLock& lock, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        lock.Lock();
        lock.Unlock();
    }
}

void OnOtherThread(OwnerBiasedLock& lock, bool useTryLock, bool& took)
{
    std::thread([&] {
        took = useTryLock ? lock.TryLock() : (lock.Lock(), true);
        if (took)
            lock.Unlock();
    }).join();
}
}

// The bias goes with the first guest and comes back after kRebiasAfter owner acquisitions in a
// row; a guest's TryLock never waits for the owner and leaves the bias alone.
TEST(OwnerBiasedLock, BiasLeavesWithAGuestAndReturnsAfterTheOwnersStreak)
{
    if (!OwnerBiasedLock::BarrierUsable())
        GTEST_SKIP() << "the kernel refuses membarrier here: the lock is a plain spin lock";
    OwnerBiasedLock lock;
    EXPECT_TRUE(lock.IsOwner());
    EXPECT_TRUE(lock.IsBiased());

    bool took = false;
    OnOtherThread(lock, true, took);
    EXPECT_FALSE(took);
    EXPECT_TRUE(lock.IsBiased());

    OnOtherThread(lock, false, took);
    EXPECT_TRUE(took);
    EXPECT_FALSE(lock.IsBiased());

    // Unbiased, a guest's TryLock takes the lock, and its visit restarts the owner's streak.
    OwnerRounds(lock, OwnerBiasedLock::kRebiasAfter - 1);
    OnOtherThread(lock, true, took);
    EXPECT_TRUE(took);
    OwnerRounds(lock, OwnerBiasedLock::kRebiasAfter - 1);
    EXPECT_FALSE(lock.IsBiased());
    OwnerRounds(lock, 1);
    EXPECT_TRUE(lock.IsBiased());
}

// The owner is the thread that made the lock: made elsewhere, this thread is a guest, and its
// TryLock fails only while the lock is held.
TEST(OwnerBiasedLock, TheMakingThreadOwnsIt)
{
    OwnerBiasedLock* made = nullptr;
    std::thread([&] { made = new OwnerBiasedLock; }).join();
    EXPECT_FALSE(made->IsOwner());
    made->Lock();
    bool took = true;
    std::thread([&] {
        took = made->TryLock();
        if (took)
            made->Unlock();
    }).join();
    EXPECT_FALSE(took);
    made->Unlock();
    EXPECT_TRUE(made->TryLock());
    made->Unlock();
    delete made;
}

// The owner and three guests count through one plain integer under the lock. The guests come in
// short bursts with pauses between, so the lock loses and regains its bias many times while the
// owner is taking it: no increment is lost and no two threads are ever inside at once (each holder
// marks the section as its own and finds its mark still there after some work).
TEST(OwnerBiasedLock, OwnerAndGuestsExcludeEachOtherAcrossBiasChanges)
{
    OwnerBiasedLock lock;
    constexpr int kGuests = 3;
    constexpr int kBursts = 150;
    constexpr int kPerBurst = 20;
    constexpr int64_t kOwnerRounds = 100000;
    int64_t counter = 0;
    volatile int holder = -1;
    std::atomic<bool> overlapped{false};
    std::atomic<int> rebiased{0};
    std::atomic<int> guestsDone{0};
    const auto section = [&](int who) {
        holder = who;
        for (int i = 0; i < 20; ++i)
            if (holder != who)
                overlapped.store(true);
        ++counter;
        holder = -1;
    };
    std::vector<std::thread> guests;
    for (int g = 0; g < kGuests; ++g)
        guests.emplace_back([&, g] {
            for (int burst = 0; burst < kBursts; ++burst)
            {
                for (int i = 0; i < kPerBurst; ++i)
                {
                    if ((i + g) % 2 == 0 || !lock.TryLock())
                        lock.Lock();
                    section(g);
                    lock.Unlock();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100 + 50 * g));
            }
            guestsDone.fetch_add(1);
        });
    // The owner goes on until every guest is through, so their bursts all meet it, and then for a
    // streak long enough to bias the lock again: on a loaded machine the guests' pauses may all be
    // too short for one, and the lock must still come back to its owner once they are gone.
    bool wasBiased = lock.IsBiased();
    int64_t ownerRounds = 0;
    int64_t roundsAlone = 0;
    for (int64_t i = 0; i < kOwnerRounds || roundsAlone <= OwnerBiasedLock::kRebiasAfter; ++i, ++ownerRounds)
    {
        if (guestsDone.load(std::memory_order_relaxed) == kGuests)
            ++roundsAlone;
        if (i % 3 == 0 || !lock.TryLock())
            lock.Lock();
        section(kGuests);
        lock.Unlock();
        const bool biased = lock.IsBiased();
        rebiased += biased && !wasBiased;
        wasBiased = biased;
    }
    for (std::thread& guest : guests)
        guest.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(counter, ownerRounds + int64_t(kGuests) * kBursts * kPerBurst);
    if (OwnerBiasedLock::BarrierUsable())
    {
        EXPECT_GT(rebiased.load(), 0) << "the owner never took the lock biased again between the guests' bursts";
    }
}

// A lock made for a token is biased towards whichever thread holds the token, one after another
// (an allocator's heap slot, handed on as threads end); a thread without it is a guest.
TEST(OwnerBiasedLock, ATokenHandedOnCarriesTheBias)
{
    static char token;
    OwnerBiasedLock lock(&token);
    EXPECT_FALSE(lock.IsOwner());
    EXPECT_TRUE(lock.IsOwner(&token));
    const bool biased = OwnerBiasedLock::BarrierUsable();
    for (int holder = 0; holder < 2; ++holder)
        std::thread([&] {
            EXPECT_EQ(lock.TryLockBiased(&token), biased);
            if (!biased)
                lock.Lock(&token);
            lock.Unlock(&token);
        }).join();
    EXPECT_EQ(lock.IsBiased(), biased);

    // A guest finds the lock biased and leaves it, then takes it away from the token's holder.
    EXPECT_FALSE(lock.TryLockBiased());
    lock.Lock();
    bool took = true;
    std::thread([&] {
        took = lock.TryLock(&token);
        if (took)
            lock.Unlock(&token);
    }).join();
    EXPECT_FALSE(took);
    lock.Unlock();
    EXPECT_FALSE(lock.IsBiased());
    EXPECT_TRUE(lock.TryLock(&token));
    lock.Unlock(&token);
}
