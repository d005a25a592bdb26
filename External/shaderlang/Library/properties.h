#pragma once
// Property sheets: the values of shader properties keyed by property ID (a material's, a
// shader's declared defaults, and the one global sheet), and the resolvers that look a value up
// for drawing: the sheet, the global sheet, the device's built-in values, then a default.

#include <cstdint>
#include <map>
#include <set>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class Texture;

namespace ShaderLang
{
class TexEnv;

// Where a resolved value came from.
enum PropertySource : int32_t
{
    kSourceSheet = 0,
    kSourceGlobal = 1,
    kSourceBuiltin = 2,
    kSourceUninitialized = 3,
    kSourceNotFound = 4,
};

class PropertySheet : public ThreadSharedObject
{
public:
    struct TexEnvEntry
    {
        TexEnv* texEnv = nullptr;
        float* scaleOffset = nullptr; // the "_ST" companion's four floats
        float* texelSize = nullptr;   // the "_TexelSize" companion's four floats
    };

    PropertySheet() = default;
    PropertySheet(const PropertySheet& other);
    PropertySheet& operator=(const PropertySheet&) = delete;

    void SetFloat(int32_t id, float value) { m_Floats[id] = value; }
    void SetVector(int32_t id, const Vector4f& value) { m_Vectors[id] = value; }
    void SetVectorComponent(int32_t id, int component, float value);
    void SetMatrix(int32_t id, const Matrix4x4f& value) { m_Matrices[id] = value; }
    // Removes a float, vector or matrix value of that ID (a value put in for a while goes again).
    void RemoveValue(int32_t id)
    {
        m_Floats.erase(id);
        m_Vectors.erase(id);
        m_Matrices.erase(id);
    }
    void MarkAsColor(int32_t id) { m_ColorIDs.insert(id); }
    bool IsColor(int32_t id) const { return m_ColorIDs.count(id) != 0; }

    const float* GetFloat(int32_t id) const;
    const Vector4f* GetVector(int32_t id) const;
    const Matrix4x4f* GetMatrix(int32_t id) const;
    TexEnv* GetTexEnv(int32_t id) const;
    bool HasProperty(int32_t id) const;

    TexEnvEntry& GetOrCreateTexEnv(int32_t id);
    TexEnvEntry* GetTexEnvEntry(int32_t id);
    TexEnv* SetTexture(int32_t id, Texture* texture);
    void SetTextureFull(int32_t id, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY,
                        float rotation);
    void SetTextureScaleOffsetElement(int32_t id, int element, float value);
    void SetTextureRotation(int32_t id, float degrees);
    // Points the entry at its "_ST" and "_TexelSize" vectors (made when missing); with a source
    // entry, copies the source's companion values into them.
    void AddTexEnvCompanions(int32_t id, TexEnvEntry& entry, const TexEnvEntry* source);

    const std::map<int32_t, float>& GetFloats() const { return m_Floats; }
    const std::map<int32_t, Vector4f>& GetVectors() const { return m_Vectors; }
    const std::map<int32_t, Matrix4x4f>& GetMatrices() const { return m_Matrices; }
    const std::map<int32_t, TexEnvEntry>& GetTexEnvs() const { return m_TexEnvs; }

protected:
    ~PropertySheet() override;

private:
    void AssignTexture(int32_t id, Texture* texture, bool full, float scaleX, float scaleY, float offsetX,
                       float offsetY, float rotation);

    std::map<int32_t, float> m_Floats;
    std::map<int32_t, Vector4f> m_Vectors;
    std::map<int32_t, Matrix4x4f> m_Matrices;
    std::map<int32_t, TexEnvEntry> m_TexEnvs;
    std::set<int32_t> m_ColorIDs;
};

float ResolveFloat(const PropertySheet* sheet, int32_t id, PropertySource* source = nullptr);
Vector4f ResolveVector(const PropertySheet* sheet, int32_t id, PropertySource* source = nullptr);
Matrix4x4f ResolveMatrix(const PropertySheet* sheet, int32_t id, PropertySource* source = nullptr);
// dimension 5 (any) accepts every dimension.
TexEnv* ResolveTexEnv(const PropertySheet* sheet, int32_t id, int32_t dimension, PropertySource* source = nullptr);
}
