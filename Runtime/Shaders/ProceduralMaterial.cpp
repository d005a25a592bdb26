/*
 * Keeps one set of seven fields in step across reset, serialization and copying: Reset, Transfer
 * and Clone each cover all seven, so a new serialized field has to be added to the three of them.
 */
#include "Runtime/Shaders/ProceduralMaterial.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode) : Zentro::Material(label, mode)
{
}

ProceduralMaterial::~ProceduralMaterial()
{
    m_PendingTextures.clear();
}

void ProceduralMaterial::Reset()
{
    Zentro::Material::Reset();
    m_SubstancePackage = PPtr<Object>();
    m_Width = 9;
    m_Height = 9;
    m_Textures.clear();
    m_Inputs.clear();
    m_Flags = 0;
    m_AnimationUpdateRate = 42;
}

template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Material, transfer);
    TRANSFER(m_SubstancePackage);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Textures);
    TRANSFER(m_Inputs);
    TRANSFER(m_Flags);
    TRANSFER(m_AnimationUpdateRate);
}
ZENTRO_IMPLEMENT_TRANSFER(ProceduralMaterial)

ProceduralMaterial* ProceduralMaterial::Clone()
{
    auto* copy = static_cast<ProceduralMaterial*>(Object::ProduceInstance<ProceduralMaterial>(kMemBaseObject, kCreationModeNormal));
    if (copy == nullptr)
        return nullptr;
    Object::AllocateAndRegisterInstanceID(copy);
    // Reset and the creation call come before the assignments below, because Reset would put each
    // copied field back to its default.
    copy->Reset();
    copy->OnLoadedOrCreated(kCreatedAtRuntime);
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_Textures = m_Textures;
    copy->m_Inputs = m_Inputs;
    // Clears bits 1, 3, 5 and 7, then sets 3 and 7, so the source's values of those four bits
    // never carry over: 0xFF becomes 0xDD, and 0 becomes 0x88.
    copy->m_Flags = (m_Flags & ~0xAAu) | 0x88u;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    return copy;
}

void ProceduralMaterial::ReloadAll()
{
}

void ProceduralMaterial::InstallTextureReloadHook()
{
    Texture::SetReloadMaterialsHook(&ProceduralMaterial::ReloadAll);
}
