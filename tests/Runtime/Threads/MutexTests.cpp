/*
 * Checks that the mutex is recursive for its owner, exclusive towards other threads, and released
 * only after as many unlocks as locks. One test looks at it from a helper thread after each stage,
 * the other lets four threads compete for a counter.
 */
#include "Runtime/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct OtherThreadView
{
    bool isLocked;
    bool tryLock;
};

// What a second thread sees of the mutex; a lock it manages to take is given back.
OtherThreadView ViewFromOtherThread(Mutex& mutex)
{
    OtherThreadView view{};
    std::thread other([&] {
        // Asked before TryLock, because a thread that holds the lock itself gets false here.
        view.isLocked = mutex.IsLocked();
        view.tryLock = mutex.TryLock();
        if (view.tryLock)
            mutex.Unlock();
    });
    // The join makes view, which the other thread fills by reference, complete before it is read.
    other.join();
    return view;
}
}

TEST(MutexTest, OwnerRelocksWhileOtherThreadsAreShutOut)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()) << "the owner may take its own lock again";
    EXPECT_FALSE(mutex.IsLocked()) << "the owner's own lock is recursive, so it does not count as locked";

    OtherThreadView view = ViewFromOtherThread(mutex);
    EXPECT_TRUE(view.isLocked);
    EXPECT_FALSE(view.tryLock);

    // Three locks need three unlocks before another thread gets in.
    mutex.Unlock();
    // Two of the three locks are undone, so the owner still holds one.
    mutex.Unlock();
    view = ViewFromOtherThread(mutex);
    EXPECT_TRUE(view.isLocked);
    EXPECT_FALSE(view.tryLock);

    mutex.Unlock();
    view = ViewFromOtherThread(mutex);
    EXPECT_FALSE(view.isLocked) << "IsLocked must give back the lock it tried";
    EXPECT_TRUE(view.tryLock);
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(MutexTest, MutexLockSerialisesUpdatesFromSeveralThreads)
{
    Mutex mutex;
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::thread threads[kThreads];
    for (std::thread& thread : threads)
    {
        thread = std::thread([&] {
            for (int i = 0; i < kIncrements; ++i)
            {
                MutexLock lock(mutex);
                // Locks again on the same thread, so every increment also covers recursion under
                // contention.
                MutexLock nested(mutex);
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, long(kThreads) * kIncrements);
}
