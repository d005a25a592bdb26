#include "tools/DataBuilder/ContentFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace
{
int LineAtOffset(const std::string& text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}
}

ContentFile::ContentFile() : m_Root(std::make_unique<nlohmann::json>()) {}

ContentFile::~ContentFile() = default;

void ContentFile::Load(const std::string& path, const std::string& displayName)
{
    m_DisplayName = displayName;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw ContentError{m_DisplayName + ": cannot open the file"};
    std::ostringstream text;
    text << stream.rdbuf();
    m_Text = text.str();
    try
    {
        *m_Root = nlohmann::json::parse(m_Text);
    }
    catch (const nlohmann::json::parse_error& error)
    {
        // error.byte is the 1-based position where parsing stopped.
        const size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        std::string what = error.what();
        const size_t cut = what.find("]: ");
        if (cut != std::string::npos)
            what = what.substr(cut + 3);
        throw ContentError{m_DisplayName + ":" + std::to_string(LineAtOffset(m_Text, offset)) + ": " + what};
    }
}

const nlohmann::json& ContentFile::Root() const { return *m_Root; }

int ContentFile::LineOf(const std::string& pointer) const
{
    // Walks the keys of the pointer through the text in order; array indexes only say that the
    // following key comes later, so the line found is the first match after the parent's key.
    size_t position = 0;
    size_t found = 0;
    size_t start = 1;
    while (start <= pointer.size())
    {
        size_t end = pointer.find('/', start);
        if (end == std::string::npos)
            end = pointer.size();
        const std::string component = pointer.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component.find_first_not_of("0123456789") == std::string::npos)
            continue;
        const size_t at = m_Text.find("\"" + nlohmann::json(component).get<std::string>() + "\"", position);
        if (at == std::string::npos)
            break;
        found = at;
        position = at + component.size() + 2;
    }
    return LineAtOffset(m_Text, found);
}

std::string ContentFile::Error(const std::string& pointer, const std::string& message) const
{
    return m_DisplayName + ":" + std::to_string(LineOf(pointer)) + ": field '" + (pointer.empty() ? "/" : pointer) +
           "': " + message;
}
