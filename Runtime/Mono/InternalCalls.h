#pragma once
// The native bodies of the managed engine interface's external methods, bound by name. The runtime
// binds an internal call only when it is registered before its assembly loads, so the host calls
// this once, right after the root domain is created.

void RegisterAllInternalCalls();
