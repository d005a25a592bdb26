#pragma once
// The messages that scanning, parsing and building one shader text produce, ordered by line and
// then by message; an entry equal to one already there in line and message is not added again.

#include <cstdint>
#include <set>
#include <string>

class ShaderErrors
{
public:
    struct ShaderError
    {
        std::string message;
        std::string file;
        int32_t line = 0;
        bool warning = false;

        bool operator<(const ShaderError& other) const
        {
            if (line != other.line)
                return line < other.line;
            return message < other.message;
        }
    };
    using ErrorContainer = std::set<ShaderError>;

    void AddError(const std::string& message, int32_t line, bool warning);
    bool HasErrors() const;
    void Clear() { m_Errors.clear(); }
    size_t GetErrorCount() const { return m_Errors.size(); }
    const ErrorContainer& GetErrors() const { return m_Errors; }

private:
    ErrorContainer m_Errors;
};
