#pragma once
// A counting semaphore with an initial count of 0: Signal adds one and wakes one waiter,
// WaitForSignal blocks until the count is positive and takes one.

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    void WaitForSignal();

private:
    void Create();
    void Destroy();

    sem_t m_Semaphore;
};
