#pragma once
// Raising managed exceptions from internal-call bodies. None of these returns: the runtime leaves
// the native frames at once without running C++ destructors, so a body must raise before it makes
// anything that needs one (strings, containers, locks) or after all of them are gone. The formatted
// message is composed in a 5120-byte buffer (a longer one is cut).

#include <cstdarg>

[[noreturn]] void RaiseNullException();
[[noreturn]] void RaiseNullExceptionWithMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The named class of namespace "System" of the core library.
[[noreturn]] void RaiseSystemException(const char* className, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The named class of the core library.
[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// ZentroEngine.ZentroException, from the engine assembly.
[[noreturn]] void RaiseZentroException(const char* format, ...) __attribute__((format(printf, 1, 2)));
