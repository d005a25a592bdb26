#include "Runtime/Graphics/Texture.h"

#include "External/shaderlang/Library/texenv.h"

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Texture::~Texture()
{
    // Environments still showing this texture keep their ID but forget the link.
    m_TexEnvUsers.Clear();
}

void Texture::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    for (IntrusiveListNode* node = m_TexEnvUsers.Front(); node != m_TexEnvUsers.End(); node = node->m_Next)
        static_cast<ListNode<ShaderLang::TexEnv>*>(node)->GetData()->SetUVScale(x, y);
}

void Texture::SetMipMapBias(float bias)
{
    m_MipBias = bias;
    for (IntrusiveListNode* node = m_TexEnvUsers.Front(); node != m_TexEnvUsers.End(); node = node->m_Next)
        static_cast<ListNode<ShaderLang::TexEnv>*>(node)->GetData()->SetMipBias(bias);
}

void Texture::RegisterClassInfo()
{
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "Texture", static_cast<int32_t>(sizeof(Texture)), nullptr,
                         true);
}

int32_t GetDefaultTextureIDForDimension(int32_t)
{
    return 0;
}
