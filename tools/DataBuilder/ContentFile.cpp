/*
 * Goes over a JSON text twice: nlohmann::json builds the values, then Scan walks the same text and
 * records the offset at which each value starts, keyed by JSON pointer. This second walk is what
 * lets Error turn a pointer into a line number. Load must succeed before those lines mean
 * anything, and Scan relies on the text having parsed, so it checks little syntax itself.
 */
#include "tools/DataBuilder/ContentFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace
{
// Counts the newlines before offset, so the cost grows with the text; an offset past the end gives
// the last line.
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
    // The emplace in Scan keeps an existing entry, so the offsets of an earlier load must go
    // first.
    m_Offsets.clear();
    Scan(0, "", 0);
}

const nlohmann::json& ContentFile::Root() const { return *m_Root; }

size_t ContentFile::SkipSpace(size_t position) const
{
    while (position < m_Text.size() && (m_Text[position] == ' ' || m_Text[position] == '\t' ||
                                        m_Text[position] == '\n' || m_Text[position] == '\r'))
        ++position;
    return position;
}

size_t ContentFile::SkipString(size_t position) const
{
    // position is at the opening quote; returns the position after the closing one.
    for (++position; position < m_Text.size(); ++position)
    {
        // Steps over the escaped character, so an escaped quote does not end the string.
        if (m_Text[position] == '\\')
            ++position;
        else if (m_Text[position] == '"')
            return position + 1;
    }
    return position;
}

// Returns the position just after the value. For {"a":[5,6]} it records offset 0 for the empty
// pointer, 5 for /a, 6 for /a/0 and 8 for /a/1.
size_t ContentFile::Scan(size_t position, const std::string& pointer, int depth)
{
    position = SkipSpace(position);
    // The root is at depth 0, so a value at depth 64 passes and one at 65 throws.
    if (depth > kMaxDepth)
        throw ContentError{m_DisplayName + ":" + std::to_string(LineAtOffset(m_Text, position)) + ": field '" + pointer +
                           "': nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    m_Offsets.emplace(pointer, position);
    if (position >= m_Text.size())
        return position;
    const char first = m_Text[position];
    if (first == '"')
        return SkipString(position);
    if (first == '{' || first == '[')
    {
        const char last = first == '{' ? '}' : ']';
        size_t index = 0;
        position = SkipSpace(position + 1);
        while (position < m_Text.size() && m_Text[position] != last)
        {
            std::string child = std::to_string(index++);
            if (first == '{')
            {
                const size_t keyEnd = SkipString(position);
                // Parsing the quoted key as JSON decodes its escapes, so the pointer is built from
                // the same key the parsed object holds.
                child = nlohmann::json::parse(m_Text.substr(position, keyEnd - position)).get<std::string>();
                // A JSON pointer escapes "~" and "/".
                std::string escaped;
                for (char c : child)
                    escaped += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
                child = escaped;
                position = SkipSpace(keyEnd) + 1; // past the ':'
            }
            position = SkipSpace(Scan(position, pointer + "/" + child, depth + 1));
            if (position < m_Text.size() && m_Text[position] == ',')
                position = SkipSpace(position + 1);
        }
        return position + 1;
    }
    // A number, true, false or null.
    while (position < m_Text.size() && m_Text[position] != ',' && m_Text[position] != '}' &&
           m_Text[position] != ']' && m_Text[position] != ' ' && m_Text[position] != '\n' &&
           m_Text[position] != '\r' && m_Text[position] != '\t')
        ++position;
    return position;
}

int ContentFile::LineOf(const std::string& pointer) const
{
    // A field that is not in the text (a missing key) is placed at its nearest enclosing value.
    std::string prefix = pointer;
    // Drops one pointer segment per turn: /assets/2/mesh falls back to /assets/2, then /assets,
    // then the empty pointer of the root.
    for (;;)
    {
        auto found = m_Offsets.find(prefix);
        if (found != m_Offsets.end())
            return LineAtOffset(m_Text, found->second);
        const size_t slash = prefix.rfind('/');
        if (slash == std::string::npos)
            return 1;
        prefix.resize(slash);
    }
}

std::string ContentFile::Error(const std::string& pointer, const std::string& message) const
{
    return m_DisplayName + ":" + std::to_string(LineOf(pointer)) + ": field '" + (pointer.empty() ? "/" : pointer) +
           "': " + message;
}
