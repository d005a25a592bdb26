/* Loaded into the player (LD_PRELOAD) by the store queue test: the wall clock reads ZENTRO_CLOCK
 * (seconds since 1970-01-01 UTC, with a fraction, negative before 1970) at the process's first
 * reading of it, and runs on from there as the monotonic clock does. It answers clock_gettime for
 * the real-time clocks, gettimeofday and time, the calls through which the C library, the C++
 * library and the script runtime read the date; the monotonic clocks are left alone, so frame
 * timing is the machine's. ZENTRO_CLOCK_LOG names a file that gets one line, at the first reading,
 * with the date given, so that a test can tell the clock reached the process. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static int (*real_clock_gettime)(clockid_t, struct timespec*);
/* In microseconds, which hold the calendar's last day (nanoseconds end in 2262). */
static long long startMicroseconds; /* the monotonic clock at the first reading */
static long long clockMicroseconds; /* ZENTRO_CLOCK then */
static int started;

static long long MonotonicNow(void)
{
    struct timespec now;
    real_clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

/* The faked wall clock in microseconds since 1970; 0 and no fake when ZENTRO_CLOCK is unset. */
static int Faked(long long* microseconds)
{
    if (real_clock_gettime == NULL)
        real_clock_gettime = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const char* given = getenv("ZENTRO_CLOCK");
    if (given == NULL)
        return 0;
    if (!started)
    {
        started = 1;
        clockMicroseconds = (long long)(strtold(given, NULL) * 1e6L);
        startMicroseconds = MonotonicNow();
        const char* log = getenv("ZENTRO_CLOCK_LOG");
        FILE* out = log != NULL ? fopen(log, "a") : NULL;
        if (out != NULL)
        {
            fprintf(out, "clock set to %s\n", given);
            fclose(out);
        }
    }
    *microseconds = clockMicroseconds + (MonotonicNow() - startMicroseconds);
    return 1;
}

/* Floor division, so that a time before 1970 has a fraction from 0 to 1 as the C library's has. */
static void Split(long long count, long long unit, long long* whole, long long* rest)
{
    *whole = count / unit;
    *rest = count % unit;
    if (*rest < 0)
    {
        *rest += unit;
        --*whole;
    }
}

int clock_gettime(clockid_t clock, struct timespec* at)
{
    long long microseconds;
    if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && Faked(&microseconds))
    {
        long long seconds, rest;
        Split(microseconds, 1000000LL, &seconds, &rest);
        at->tv_sec = (time_t)seconds;
        at->tv_nsec = (long)rest * 1000;
        return 0;
    }
    if (real_clock_gettime == NULL)
        real_clock_gettime = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    return real_clock_gettime(clock, at);
}

int gettimeofday(struct timeval* at, void* zone)
{
    long long microseconds;
    if (Faked(&microseconds))
    {
        long long seconds, rest;
        Split(microseconds, 1000000LL, &seconds, &rest);
        at->tv_sec = (time_t)seconds;
        at->tv_usec = (suseconds_t)rest;
        return 0;
    }
    int (*real)(struct timeval*, void*) = (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
    return real(at, zone);
}

time_t time(time_t* at)
{
    long long microseconds;
    if (Faked(&microseconds))
    {
        long long seconds, rest;
        Split(microseconds, 1000000LL, &seconds, &rest);
        if (at != NULL)
            *at = (time_t)seconds;
        return (time_t)seconds;
    }
    time_t (*real)(time_t*) = (time_t (*)(time_t*))dlsym(RTLD_NEXT, "time");
    return real(at);
}
