/*
 * Checks that the semaphore counts signals sent ahead of a wait, hands control back and forth
 * between two threads, and keeps waiting when a POSIX signal interrupts it. Console output is
 * captured in the first and last test, since a correct wait reports nothing.
 */
#include "Runtime/Threads/Semaphore.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "Runtime/Threads/Thread.h"
#include "support/ConsoleCapture.h"

TEST(SemaphoreTest, SignalsAreCountedBeforeAnyoneWaits)
{
    ConsoleCapture capture;
    Semaphore semaphore;
    for (int i = 0; i < 3; ++i)
        semaphore.Signal();
    // Three waits pass without blocking: the count kept every signal.
    for (int i = 0; i < 3; ++i)
        semaphore.WaitForSignal();
    EXPECT_EQ(capture.Take(), "");
}

TEST(SemaphoreTest, PingPongBetweenThreads)
{
    Semaphore request;
    Semaphore reply;
    // A plain int suffices: the two semaphores let only one thread touch it at a time.
    int value = 0;
    constexpr int kRounds = 1000;
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            request.WaitForSignal();
            value = value * 3 + 1;
            reply.Signal();
        }
    });
    for (int i = 0; i < kRounds; ++i)
    {
        const int before = value;
        request.Signal();
        reply.WaitForSignal();
        ASSERT_EQ(value, before * 3 + 1) << "round " << i;
        // Gives each round a new start and keeps the value small; after round 5 the partner turns
        // 5 into 16.
        value = i;
    }
    partner.join();
}

namespace
{
std::atomic<int> g_SignalsHandled{0};
void CountSignal(int) { g_SignalsHandled.fetch_add(1); }
}

TEST(SemaphoreTest, InterruptedWaitKeepsWaitingWithoutReport)
{
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: an interrupted sem_wait returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    ConsoleCapture capture;
    Semaphore semaphore;
    std::atomic<bool> waiting{false};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        waiting = true;
        semaphore.WaitForSignal();
        returned = true;
    });
    // The flag is set just before the wait begins, so the sleep ahead of each signal gives the
    // waiter time to block.
    while (!waiting)
        Thread::Sleep(0.001);
    g_SignalsHandled = 0;
    for (int i = 0; i < 5; ++i)
    {
        Thread::Sleep(0.01);
        pthread_kill(waiter.native_handle(), SIGUSR1);
    }
    // Waits for one handled signal, not five, because equal pending signals may merge into one.
    while (g_SignalsHandled.load() == 0)
        Thread::Sleep(0.001);
    // Leaves a waiter that wrongly woke up time to set returned.
    Thread::Sleep(0.01);
    EXPECT_FALSE(returned) << "a signal interrupting the wait must not count as the semaphore's signal";
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(capture.Take(), "");
    sigaction(SIGUSR1, &previous, nullptr);
}
