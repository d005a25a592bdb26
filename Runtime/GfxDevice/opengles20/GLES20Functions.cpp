/*
 * Fills the table of GL entry points from EGL and, while a call log exists, swaps its entries for
 * forwarding functions. A call through the table then reaches a trampoline, which notes it in the
 * active log and calls the saved library entry. The table, the saved copy and the active log are
 * process-wide statics without locking, so loading, logging and GL calls belong on one thread.
 */
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

#include <EGL/egl.h>

namespace
{
GLES20Functions s_Functions;
GLES20CallLog* s_ActiveLog = nullptr;
// The library entries the trampolines forward to while a log is active.
GLES20Functions s_Library;

const char* const kFunctionNames[] = {
#define ZENTRO_GLES20_NAME(member, type, name) name,
    ZENTRO_GLES20_FUNCTIONS(ZENTRO_GLES20_NAME)
#undef ZENTRO_GLES20_NAME
};

// One forwarding function per entry point: notes the call, then calls the library's entry.
template <GLES20FunctionIndex Index, class Pointer, Pointer GLES20Functions::*Member>
struct Trampoline;
// Splits the pointer type into result and arguments, so Call gets the same parameter list as the
// entry it replaces.
template <GLES20FunctionIndex Index, class Result, class... Args, Result (*GLES20Functions::*Member)(Args...)>
struct Trampoline<Index, Result (*)(Args...), Member>
{
    static Result Call(Args... args)
    {
        if (s_ActiveLog != nullptr)
            s_ActiveLog->Note(Index);
        return (s_Library.*Member)(args...);
    }
};
}

bool GLES20Functions::Load(std::string& missing)
{
    missing.clear();
// The first missing name is added bare and later ones after a comma: "glClear, glFlush".
#define ZENTRO_GLES20_LOAD_REQUIRED(member, type, name)                          \
    member = reinterpret_cast<type>(eglGetProcAddress(name));                    \
    if (member == nullptr)                                                       \
        missing += missing.empty() ? name : ", " name;
    ZENTRO_GLES20_REQUIRED_FUNCTIONS(ZENTRO_GLES20_LOAD_REQUIRED)
#undef ZENTRO_GLES20_LOAD_REQUIRED
#define ZENTRO_GLES20_LOAD_OPTIONAL(member, type, name) member = reinterpret_cast<type>(eglGetProcAddress(name));
    ZENTRO_GLES20_OPTIONAL_FUNCTIONS(ZENTRO_GLES20_LOAD_OPTIONAL)
#undef ZENTRO_GLES20_LOAD_OPTIONAL
    if (!missing.empty())
    {
        *this = GLES20Functions();
        // The table was emptied just before, so a partly loaded one is never left behind and
        // IsLoaded returns false.
        return false;
    }
    return true;
}

GLES20Functions& GetGLES20Functions()
{
    return s_Functions;
}

const char* GetGLES20FunctionName(int index)
{
    return index >= 0 && index < kGLES20FunctionCount ? kFunctionNames[index] : "?";
}

GLES20CallLog::GLES20CallLog()
{
    m_Library = s_Functions;
    // Both copies must be taken before the wrapping below; otherwise the trampolines would forward
    // to themselves without end.
    s_Library = s_Functions;
    s_ActiveLog = this;
// Null entries stay null, so a test for an optional function gives the same answer with a log
// running.
#define ZENTRO_GLES20_WRAP(member, type, name)                                                                \
    if (s_Functions.member != nullptr)                                                                        \
        s_Functions.member = &Trampoline<kGLES20Fn##member, type, &GLES20Functions::member>::Call;
    ZENTRO_GLES20_FUNCTIONS(ZENTRO_GLES20_WRAP)
#undef ZENTRO_GLES20_WRAP
}

GLES20CallLog::~GLES20CallLog()
{
    s_Functions = m_Library;
    s_ActiveLog = nullptr;
}

void GLES20CallLog::Note(GLES20FunctionIndex function)
{
    ++m_Counts[function];
    m_Calls.push_back(function);
}

void GLES20CallLog::Reset()
{
    for (int& count : m_Counts)
        count = 0;
    m_Calls.clear();
}

std::string GLES20CallLog::Describe() const
{
    std::string text;
    for (GLES20FunctionIndex function : m_Calls)
    {
        if (!text.empty())
            text += ' ';
        text += GetGLES20FunctionName(function);
    }
    return text;
}
