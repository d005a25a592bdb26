/*
 * Formats a printf-style message into a stack buffer, builds a managed exception from it and hands
 * control to the runtime, which unwinds to a managed handler. The public functions differ in the
 * class they ask for and meet in RaiseInImage, which falls back when that class does not exist.
 * Statements after the call do not run, so state a caller must leave consistent has to be settled
 * first.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdio>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
constexpr size_t kMessageBufferSize = 5120;

// Every frame from the raising body down to here holds only plain data: the runtime unwinds them
// without destructors. A class that can't be found raises System.Exception with the message, so a
// missing class never takes the process down.
[[noreturn]] void RaiseInImage(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    MonoException* exception = nullptr;
    // The class is looked up first because creating an exception by name requires it to exist. A
    // null image takes the same fallback.
    if (image != nullptr && mono_class_from_name(image, nameSpace, className) != nullptr)
        exception = mono_exception_from_name_msg(image, nameSpace, className, message);
    else
        exception = mono_exception_from_name_msg(mono_get_corlib(), "System", "Exception", message);
    // The exception holds its own managed copy of the message, so the caller's stack buffer may go
    // away with the unwound frames.
    mono_raise_exception(exception);
    __builtin_unreachable();
}
}

// This is a macro because va_start has to run in the variadic function itself. The buffer is
// declared outside the do block so that it is still in scope for the raise; at most 5119
// characters and the terminator fit.
#define ZENTRO_FORMAT_EXCEPTION_MESSAGE(buffer, format)         \
    char buffer[kMessageBufferSize];                            \
    do {                                                        \
        va_list arguments;                                      \
        va_start(arguments, format);                            \
        vsnprintf(buffer, sizeof(buffer), format, arguments);   \
        va_end(arguments);                                      \
    } while (0)

void RaiseNullException()
{
    RaiseInImage(mono_get_corlib(), "System", "NullReferenceException", "");
}

void RaiseNullExceptionWithMessage(const char* format, ...)
{
    ZENTRO_FORMAT_EXCEPTION_MESSAGE(message, format);
    RaiseInImage(mono_get_corlib(), "System", "NullReferenceException", message);
}

void RaiseOutOfRangeException(const char* format, ...)
{
    ZENTRO_FORMAT_EXCEPTION_MESSAGE(message, format);
    RaiseInImage(mono_get_corlib(), "System", "IndexOutOfRangeException", message);
}

void RaiseSecurityException(const char* format, ...)
{
    ZENTRO_FORMAT_EXCEPTION_MESSAGE(message, format);
    RaiseInImage(mono_get_corlib(), "System.Security", "SecurityException", message);
}

void RaiseSystemException(const char* className, const char* format, ...)
{
    ZENTRO_FORMAT_EXCEPTION_MESSAGE(message, format);
    RaiseInImage(mono_get_corlib(), "System", className, message);
}

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    ZENTRO_FORMAT_EXCEPTION_MESSAGE(message, format);
    RaiseInImage(mono_get_corlib(), nameSpace, className, message);
}

void RaiseZentroException(const char* format, ...)
{
    ZENTRO_FORMAT_EXCEPTION_MESSAGE(message, format);
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager the null image makes RaiseInImage choose System.Exception.
    RaiseInImage(manager != nullptr ? manager->GetEngineImage() : nullptr, "ZentroEngine", "ZentroException",
                 message);
}
