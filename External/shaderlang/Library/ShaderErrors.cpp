/*
 * Collects messages in an ordered set; of two with the same line and text the first stays, with
 * its warning flag.
 */
#include "External/shaderlang/Library/ShaderErrors.h"

void ShaderErrors::AddError(const std::string& message, int32_t line, bool warning)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    m_Errors.insert(error);
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
        if (!error.warning)
            return true;
    return false;
}
