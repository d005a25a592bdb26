/*
 * Keeps two independent flags that start false and hold what the last setter call wrote.
 */
#include "Classes/ShellState.h"

namespace
{
bool s_AppInactive = false;
bool s_RunLoopPrepared = false;
}

void SetAppInactive(bool inactive)
{
    s_AppInactive = inactive;
}

bool IsAppInactive()
{
    return s_AppInactive;
}

void SetRunLoopPrepared(bool prepared)
{
    s_RunLoopPrepared = prepared;
}

bool IsRunLoopPrepared()
{
    return s_RunLoopPrepared;
}
