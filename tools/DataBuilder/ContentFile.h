#pragma once
// One JSON file of the content folder, parsed whole. Errors name the file, the line and the field
// (a JSON pointer such as /levels/1/scene); the line is where the field's value starts, or, for a
// field that is missing, where the nearest enclosing value starts.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <string>

class ContentFile
{
public:
    static constexpr int kMaxDepth = 64;

    ContentFile();
    ~ContentFile();
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;

    // Reads and parses the file; throws ContentError when it cannot be read or is not JSON.
    void Load(const std::string& path, const std::string& displayName);

    const nlohmann::json& Root() const;
    const std::string& DisplayName() const { return m_DisplayName; }

    // "file:line: field 'pointer': message".
    std::string Error(const std::string& pointer, const std::string& message) const;
    // The 1-based line of the field the pointer names.
    int LineOf(const std::string& pointer) const;

private:
    // Records where every value starts, by its JSON pointer; the text is already known to parse.
    // Throws ContentError past kMaxDepth levels of nesting (every walk over content recurses).
    size_t Scan(size_t position, const std::string& pointer, int depth);
    size_t SkipSpace(size_t position) const;
    size_t SkipString(size_t position) const;

    std::string m_DisplayName;
    std::string m_Text;
    std::unique_ptr<nlohmann::json> m_Root;
    std::map<std::string, size_t> m_Offsets;
};

// The builder's failure: one message, already naming file, line and field.
struct ContentError
{
    std::string message;
};
