#pragma once
// One JSON file of the content folder, parsed whole. Errors name the file, the line and the field
// (a JSON pointer such as /levels/1/scene); the line is found in the file's text from the field's
// keys.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

class ContentFile
{
public:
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
    // The 1-based line of the field the pointer names (the line of its last key found).
    int LineOf(const std::string& pointer) const;

private:
    std::string m_DisplayName;
    std::string m_Text;
    std::unique_ptr<nlohmann::json> m_Root;
};

// The builder's failure: one message, already naming file, line and field.
struct ContentError
{
    std::string message;
};
