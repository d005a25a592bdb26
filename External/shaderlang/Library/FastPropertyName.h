#pragma once
// Property IDs: every shader property name is turned once into a 32-bit ID. The two top bits say
// which built-in table a name belongs to (01 vector, 10 matrix, 11 texture); other names are
// numbered from 0 in order of first registration. -1 is "not initialised".

#include <cstdint>

enum : uint32_t
{
    kBuiltinVectorBit = 0x40000000u,
    kBuiltinMatrixBit = 0x80000000u,
    kBuiltinTexEnvBits = 0xC0000000u,
    kBuiltinBitsMask = 0xC0000000u,
    kBuiltinIndexMask = 0x3FFFFFFFu,
};

struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(int32_t id) : index(id) {}

    // Registers the text (or finds it) and keeps the ID.
    void SetName(const char* name) { index = Init(name); }
    const char* GetName() const { return GetName(index); }
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (static_cast<uint32_t>(index) & kBuiltinBitsMask) != 0; }
    bool IsBuiltinVector() const { return IsBuiltin() && (static_cast<uint32_t>(index) & kBuiltinBitsMask) == kBuiltinVectorBit; }
    bool IsBuiltinMatrix() const { return IsBuiltin() && (static_cast<uint32_t>(index) & kBuiltinBitsMask) == kBuiltinMatrixBit; }
    bool IsBuiltinTexEnv() const { return IsBuiltin() && (static_cast<uint32_t>(index) & kBuiltinBitsMask) == kBuiltinTexEnvBits; }
    int32_t BuiltinIndex() const { return static_cast<int32_t>(static_cast<uint32_t>(index) & kBuiltinIndexMask); }

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }

    // The ID of a name (registering it when new); never fails.
    static int32_t Init(const char* name);
    // The text of an ID; "<noninit>" for -1 and for unregistered run-time IDs. Valid until shut-down.
    static const char* GetName(int32_t id);
    // Frees the registry and the built-in name tables (shader-language shut-down).
    static void Cleanup();
    // Counts the registry's lives: a name registered again after Cleanup gets a new ID, so an ID
    // kept beside its text is valid while this stays the same. Inline: scripts' remembered property
    // names ask it on every call.
    static uint32_t GetRegistryGeneration() { return s_RegistryGeneration; }

private:
    static uint32_t s_RegistryGeneration;
};

inline FastPropertyName ShaderPropertyID(const char* name)
{
    return FastPropertyName(FastPropertyName::Init(name));
}
