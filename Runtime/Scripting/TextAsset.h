#pragma once
// An asset holding a text or a block of bytes read from the data files: the game's XML records,
// and the base of script assets and shaders.

#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

class TextAsset : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kTextAsset;

    TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    // Stores the text. Unless raw is set, a text that the managed runtime can't make a string of
    // (invalid UTF-8) is stored with only its bytes 0-126, so that scripts can read it.
    virtual bool SetScriptText(const std::string& text, bool raw);
    virtual bool SetScriptText(const std::string& text) { return SetScriptText(text, false); }
    // The managed class a script asset names; a plain text asset names none.
    virtual std::string GetScriptClassName() const { return std::string(); }

    const std::string& GetScriptText() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

    static void RegisterClassInfo();

protected:
    ~TextAsset() override = default;

private:
    std::string m_PathName;
    std::string m_Script;
};
