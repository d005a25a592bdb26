/*
 * Loads the OpenGL ES 1.1 table through EGL and can put counting forwarders in its place. A log
 * copies the loaded table, swaps each filled entry for a trampoline, and restores the copy when
 * destroyed. The table, the library copy and the active log are shared by the whole file, which is
 * why logs cannot overlap.
 */
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"

#include <EGL/egl.h>

namespace
{
GLES11Functions s_Functions;
GLES11CallLog* s_ActiveLog = nullptr;
// The library entries the trampolines forward to while a log is active.
GLES11Functions s_Library;

// Expanded from the same list as the index enum, so names and indices stay in step.
const char* const kFunctionNames[] = {
#define ZENTRO_GLES11_NAME(member, type, name) name,
    ZENTRO_GLES11_FUNCTIONS(ZENTRO_GLES11_NAME)
#undef ZENTRO_GLES11_NAME
};

// One forwarding function per entry point: notes the call, then calls the library's entry.
template <GLES11FunctionIndex Index, class Pointer, Pointer GLES11Functions::*Member>
struct Trampoline;
// Splits the pointer type into result and arguments, giving Call the exact signature its table
// entry needs.
template <GLES11FunctionIndex Index, class Result, class... Args, Result (*GLES11Functions::*Member)(Args...)>
struct Trampoline<Index, Result (*)(Args...), Member>
{
    static Result Call(Args... args)
    {
        if (s_ActiveLog != nullptr)
            s_ActiveLog->Note(Index);
        // Must use s_Library: s_Functions holds this very trampoline, and calling through it would
        // recurse without end.
        return (s_Library.*Member)(args...);
    }
};
}

bool GLES11Functions::Load(std::string& missing)
{
    missing.clear();
// Carries on after a failure so that missing lists them all, as in "glClear, glFlush".
#define ZENTRO_GLES11_LOAD_REQUIRED(member, type, name)                          \
    member = reinterpret_cast<type>(eglGetProcAddress(name));                    \
    if (member == nullptr)                                                       \
        missing += missing.empty() ? name : ", " name;
    ZENTRO_GLES11_REQUIRED_FUNCTIONS(ZENTRO_GLES11_LOAD_REQUIRED)
#undef ZENTRO_GLES11_LOAD_REQUIRED
#define ZENTRO_GLES11_LOAD_OPTIONAL(member, type, name) member = reinterpret_cast<type>(eglGetProcAddress(name));
    ZENTRO_GLES11_OPTIONAL_FUNCTIONS(ZENTRO_GLES11_LOAD_OPTIONAL)
#undef ZENTRO_GLES11_LOAD_OPTIONAL
    if (!missing.empty())
    {
        *this = GLES11Functions();
        // The table has been reset to nulls, so IsLoaded is false too.
        return false;
    }
    return true;
}

GLES11Functions& GetGLES11Functions()
{
    return s_Functions;
}

const char* GetGLES11FunctionName(int index)
{
    return index >= 0 && index < kGLES11FunctionCount ? kFunctionNames[index] : "?";
}

GLES11CallLog::GLES11CallLog()
{
    // Both copies must be taken before the wrapping below overwrites the entries.
    m_Library = s_Functions;
    s_Library = s_Functions;
    s_ActiveLog = this;
// Null entries stay null, so checks for an absent extension still work under a log.
#define ZENTRO_GLES11_WRAP(member, type, name)                                                                \
    if (s_Functions.member != nullptr)                                                                        \
        s_Functions.member = &Trampoline<kGLES11Fn##member, type, &GLES11Functions::member>::Call;
    ZENTRO_GLES11_FUNCTIONS(ZENTRO_GLES11_WRAP)
#undef ZENTRO_GLES11_WRAP
}

GLES11CallLog::~GLES11CallLog()
{
    s_Functions = m_Library;
    s_ActiveLog = nullptr;
}

void GLES11CallLog::Note(GLES11FunctionIndex function)
{
    ++m_Counts[function];
    m_Calls.push_back(function);
}

void GLES11CallLog::Reset()
{
    for (int& count : m_Counts)
        count = 0;
    m_Calls.clear();
}

std::string GLES11CallLog::Describe() const
{
    std::string text;
    for (GLES11FunctionIndex function : m_Calls)
    {
        if (!text.empty())
            text += ' ';
        text += GetGLES11FunctionName(function);
    }
    return text;
}
