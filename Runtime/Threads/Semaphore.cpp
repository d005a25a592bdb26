/*
 * Wraps an unnamed POSIX semaphore; a call that fails is reported with its errno and the method
 * then returns normally, so callers get no failure result.
 */
#include "Runtime/Threads/Semaphore.h"

#include <cerrno>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void ReportSemaphoreFailure(const char* action, int error, int line)
{
    ErrorStringAt(FormatString("Failed to %s a semaphore (errno:%d)\n", action, error), "./Runtime/Threads/Semaphore",
                  line);
}
}

void Semaphore::Create()
{
    // The first 0 shares the semaphore between the threads of this process only; the second is the
    // initial count, so a wait blocks until somebody signals.
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open", errno, 117);
}

void Semaphore::Destroy()
{
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close", errno, 127);
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno, 147);
}

void Semaphore::WaitForSignal()
{
    // A signal delivered to the thread interrupts the wait without taking the count: wait again.
    int result;
    while ((result = sem_wait(&m_Semaphore)) != 0 && errno == EINTR)
    {
    }
    if (result != 0)
        ReportSemaphoreFailure("wait on", errno, 137);
}
