#pragma once
// Process-wide flags of the application shell that the GL surface reads: whether the application
// is inactive (from the resign-active notification until it becomes active again; repaints and
// presents do nothing meanwhile) and whether the run loop is prepared (set once the first level
// is loaded). The application delegate sets them; main thread only.

void SetAppInactive(bool inactive);
bool IsAppInactive();

void SetRunLoopPrepared(bool prepared);
bool IsRunLoopPrepared();
