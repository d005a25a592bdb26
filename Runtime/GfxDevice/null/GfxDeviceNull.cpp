/*
 * Keeps what callers set in plain members and hands it back, making no graphics call. A static
 * buffer interleaves its vertices on update and maps that copy later, while the dynamic buffer
 * lends its own arrays from GetChunk until ReleaseChunk. State objects come from the base class's
 * lookup by description, and InvalidateState forgets which ones are current.
 */
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"

#include <cstring>

#include "External/shaderlang/Library/Program.h"
#include "Runtime/Math/MatrixKernels.h"

void NullVBO::UpdateVertexData(const VertexBufferData& data)
{
    // Kept for MapVertexStream, which computes the channel layout from it after this call has
    // returned.
    m_Layout = data;
    m_Vertices.resize(GetVertexDataSize(data));
    // With no vertex bytes there is nothing to interleave, so the stride comes from the channels
    // alone.
    m_Stride = m_Vertices.empty() ? GetVertexDataStride(data.channels) : InterleaveVertexData(data, m_Vertices.data());
}

void NullVBO::UpdateIndexData(const IndexBufferData& data)
{
    m_Indices = data;
}

bool NullVBO::MapVertexStream(VertexBufferLayout& outLayout)
{
    // The layout points into m_Vertices, so mapping is refused before any vertices arrive and
    // again after Cleanup.
    if (m_Vertices.empty())
        return false;
    outLayout = ComputeInterleavedLayout(m_Layout, m_Vertices.data());
    m_IsMapped = 1;
    return true;
}

void NullVBO::Cleanup()
{
    m_Vertices.clear();
    m_Indices = IndexBufferData();
}

bool NullDynamicVBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                              void** outVertices, void** outIndices)
{
    // Sums the sizes of the channels whose bit is set, without padding: a mask of 5 (binary 101)
    // adds channels 0 and 2.
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += static_cast<uint32_t>(GetVertexChannelSize(c));
    // Kept between chunks: only growth allocates.
    m_Vertices.resize(static_cast<size_t>(maxVertices) * stride);
    m_Indices.resize(maxIndices);
    m_LastChunkShaderChannelMask = channelMask;
    m_LastChunkStride = stride;
    m_LastRenderMode = renderMode;
    m_LendedChunk = 1;
    *outVertices = m_Vertices.empty() ? nullptr : m_Vertices.data();
    // outIndices may be null when the caller wants no indices; outVertices is written
    // unconditionally and must be valid.
    if (outIndices != nullptr)
        *outIndices = m_Indices.empty() ? nullptr : m_Indices.data();
    // Vertices alone decide the result: an empty mask or a maxVertices of 0 gives false, a
    // maxIndices of 0 does not.
    return !m_Vertices.empty();
}

void NullDynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    m_LastChunkVertices = actualVertices;
    m_LastChunkIndices = actualIndices;
    m_LendedChunk = 0;
}

GfxDeviceNull::GfxDeviceNull(int32_t renderer)
{
    m_Renderer = renderer;
    InvalidateState();
}

GfxDeviceNull::~GfxDeviceNull()
{
    delete m_DynamicVBO;
}

void GfxDeviceNull::InvalidateState()
{
    InvalidateFogCache();
    m_CurrentBlendState = nullptr;
    m_CurrentDepthState = nullptr;
    m_CurrentStencilState = nullptr;
    m_CurrentRasterState = nullptr;
}

DeviceBlendState* GfxDeviceNull::CreateBlendState(const BlendStateDesc& state)
{
    // Only the description is filled in, as there is no native state to resolve; it serves as
    // lookup key and content alike. The other three Create functions work the same way.
    DeviceBlendState resolved;
    resolved.sourceState = state;
    return FindOrInsertBlendState(state, resolved);
}

DeviceDepthState* GfxDeviceNull::CreateDepthState(const DepthStateDesc& state)
{
    DeviceDepthState resolved;
    resolved.sourceState = state;
    return FindOrInsertDepthState(state, resolved);
}

DeviceStencilState* GfxDeviceNull::CreateStencilState(const StencilStateDesc& state)
{
    DeviceStencilState resolved;
    resolved.sourceState = state;
    return FindOrInsertStencilState(state, resolved);
}

DeviceRasterState* GfxDeviceNull::CreateRasterState(const RasterStateDesc& state)
{
    DeviceRasterState resolved;
    resolved.sourceState = state;
    return FindOrInsertRasterState(state, resolved);
}

void GfxDeviceNull::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_World.GetPtr(), matrix, sizeof(float) * 16);
}

void GfxDeviceNull::SetViewMatrix(const float matrix[16])
{
    std::memcpy(m_View.GetPtr(), matrix, sizeof(float) * 16);
}

void GfxDeviceNull::GetMatrix(float outMatrix[16]) const
{
    Matrix4x4f modelView;
    // The result is view times world, with the projection left out.
    MultiplyMatrices4x4(&m_View, &m_World, &modelView);
    std::memcpy(outMatrix, modelView.GetPtr(), sizeof(float) * 16);
}

void GfxDeviceNull::SetNormalizationBackface(int32_t mode, bool backface)
{
    m_Normalization = mode;
    m_Mirrored = backface;
}

void GfxDeviceNull::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
}

void GfxDeviceNull::GetViewport(int32_t* values) const
{
    std::memcpy(values, m_Viewport, sizeof(m_Viewport));
}

void GfxDeviceNull::SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Setting a rectangle also turns the scissor on; there is no separate enable call.
    m_ScissorEnabled = true;
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
}

void GfxDeviceNull::GetScissorRect(int32_t values[4]) const
{
    std::memcpy(values, m_Scissor, sizeof(m_Scissor));
}

TextureCombinersHandle* GfxDeviceNull::CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                              const ShaderLang::PropertySheet*, bool, bool)
{
    TextureCombinersHandle* handle = new TextureCombinersHandle;
    handle->texEnvCount = count;
    // The stage array is referenced, not copied, so it must outlive any use of the handle's
    // texEnvs.
    handle->texEnvs = stages;
    return handle;
}

void GfxDeviceNull::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    // The pointer is taken by reference and nulled, so a repeated call deletes null, which does
    // nothing.
    delete combiners;
    combiners = nullptr;
}

void GfxDeviceNull::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    delete subProgram;
}

void GfxDeviceNull::DisableFog()
{
    // Only mode and density are reset; the other fog values stay as EnableFog stored them.
    m_FogParams.mode = kFogDisabled;
    m_FogParams.density = 0.0f;
}

VBO* GfxDeviceNull::CreateVBO()
{
    NullVBO* vbo = new NullVBO;
    m_VBOList->PushBack(vbo->GetListNode());
    return vbo;
}

DynamicVBO& GfxDeviceNull::GetDynamicVBO()
{
    // Created on first use; later calls return the same object.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new NullDynamicVBO;
    return *m_DynamicVBO;
}

void GfxDeviceNull::ReleaseAndInvalidate()
{
    RecreateResources();
    InvalidateState();
}
