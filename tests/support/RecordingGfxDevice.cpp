/*
 * Records graphics calls as lines of text, so that a test can check which operations were issued,
 * in what order and with which arguments. A typical device method passes its arguments to Log,
 * which turns each into text through the Text overloads and appends one line to m_Log, and then
 * forwards to GfxDeviceNull for the behaviour. Buffers made by the device are recording doubles
 * constructed with the same m_Log. Texture coordinate generation is the exception to plain
 * forwarding: SetTextureTransform remembers the mode of each unit, and the four queries about
 * required positions and normals answer from that memory. CallsOf picks the lines of one operation
 * out of the log.
 */
#include "support/RecordingGfxDevice.h"

#include <cstdio>
#include <sstream>
#include <type_traits>

#include "External/shaderlang/Library/ShaderOperands.h"

namespace
{
std::string Text(const std::string& value) { return "\"" + value + "\""; }
// A null string is written as null without quotes, so it differs from the text "null", which keeps
// its quotes.
std::string Text(const char* value) { return value != nullptr ? Text(std::string(value)) : "null"; }
std::string Text(bool value) { return value ? "true" : "false"; }
// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1", 0.1f gives "0.1" and
// 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit therefore look the
// same in the log.
std::string Text(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}
std::string Text(const ColorRGBAf& c) { return "(" + Text(c.r) + ", " + Text(c.g) + ", " + Text(c.b) + ", " + Text(c.a) + ")"; }
// All sixteen elements in index order, separated by spaces so that they stand apart from the
// commas between arguments. The identity gives "[1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]".
std::string Text(const Matrix4x4f& m)
{
    std::string out = "[";
    for (int i = 0; i < 16; ++i)
        out += (i ? " " : "") + Text(m[i]);
    return out + "]";
}
// This and the next five overloads write one telling field of a structure. A test that depends on
// another field has to look at it by other means or extend the text here.
std::string Text(const GfxFogParams& fog) { return "fog{mode " + std::to_string(fog.mode) + "}"; }
std::string Text(const VertexLightInfo& light) { return "light{type " + std::to_string(light.type) + "}"; }
std::string Text(const ChannelBindings& channels) { return "channels{" + std::to_string(channels.targetMap) + "}"; }
std::string Text(const IndexBufferData& data) { return "indices{" + std::to_string(data.count) + "}"; }
std::string Text(const VertexBufferData& data) { return "vertices{" + std::to_string(data.vertexCount) + "}"; }
std::string Text(const SkinMeshInfo& job) { return "skin{" + std::to_string(job.vertexCount) + "}"; }
// A nameID of -1 marks a literal value, which is written as a number; any other ID refers to a
// property. A literal 0.5 gives "0.5", and property 12 gives "prop 12".
std::string Text(const ShaderLang::FloatVal& v) { return v.nameID == -1 ? Text(v.val) : "prop " + std::to_string(v.nameID); }
// Works like the FloatVal overload, but a literal vector is written only as "vec", without its
// components.
std::string Text(const ShaderLang::VectorVal& v) { return v.nameID == -1 ? "vec" : "prop " + std::to_string(v.nameID); }
// The fallback for class types without an overload of their own; their contents do not reach the
// log. The non-template overloads above win for the types they name.
template <class Desc>
auto Text(const Desc&) -> std::enable_if_t<std::is_class_v<Desc>, std::string> { return "{}"; }
// Addresses change from run to run, so only null or not null is written, which keeps expected
// lines stable. A float pointer also shows its first element, so a non-null one must point to at
// least one readable float. Without this template a pointer would convert to bool and be written
// as "true".
template <class T>
std::string Text(T* pointer)
{
    if constexpr (std::is_same_v<std::remove_cv_t<T>, float>)
        return pointer != nullptr ? "(" + Text(pointer[0]) + ", ...)" : "null";
    else
        return pointer != nullptr ? "ptr" : "null";
}
// Takes every integer width and signedness except bool. Without it an int argument would be
// ambiguous between the bool and float overloads.
template <class T>
auto Text(T value) -> std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, std::string>
{
    return std::to_string(value);
}
}

// Builds lines such as "SetViewport(0, 0, 64, 64)", or "BeginFrame()" when there are no arguments.
// The fold over the comma operator runs from left to right, so the arguments keep their order and
// only the first goes without a leading comma. It is const because const queries are logged too. A
// new Text overload has to be declared above this template to be found.
template <class... Args>
void RecordingGfxDevice::Log(const char* operation, const Args&... args) const
{
    std::string line = std::string(operation) + "(";
    bool first = true;
    ((line += (first ? "" : ", ") + Text(args), first = false), ...);
    m_Log.push_back(line + ")");
}

// Only records and does not call NullVBO. The channels appear as the bare target map, not as
// "channels{...}" as in the device's lines: a list of two triangles may give "VBO::DrawVBO(3, 0,
// 6, false, 2, 0, 4, 0)".
void RecordingVBO::DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                           uint32_t triangleCount, uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels)
{
    std::ostringstream line;
    line << "VBO::DrawVBO(" << channels.targetMap << ", " << firstIndexByte << ", " << indexCount << ", "
         << (strip ? "true" : "false") << ", " << triangleCount << ", " << firstVertex << ", " << vertexCount << ", "
         << missingChannels << ")";
    m_Log.push_back(line.str());
}

void RecordingVBO::DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount,
                                     bool strip, uint32_t triangleCount, uint32_t lowestVertex, uint32_t highestVertex,
                                     uint32_t vertexCount, uint32_t missingChannels)
{
    // The log line carries only the index count, so the indices themselves are copied here for a
    // test to inspect. Each call replaces the previous copy, and a count of 0 leaves it empty.
    lastIndices.assign(indices, indices + indexCount);
    std::ostringstream line;
    line << "VBO::DrawCustomIndexed(" << channels.targetMap << ", " << indexCount << ", " << (strip ? "true" : "false")
         << ", " << triangleCount << ", " << lowestVertex << ", " << highestVertex << ", " << vertexCount << ", "
         << missingChannels << ")";
    m_Log.push_back(line.str());
}

// With failMap set, the call is logged with " failed" at the end and returns false without
// touching outLayout. This lets a test drive the caller's path for a buffer that cannot be mapped.
bool RecordingVBO::MapVertexStream(VertexBufferLayout& outLayout)
{
    m_Log.push_back(std::string("VBO::MapVertexStream()") + (failMap ? " failed" : ""));
    return failMap ? false : NullVBO::MapVertexStream(outLayout);
}

// Logged even when no mapping succeeded before it, so a test can detect an unmap that follows a
// failed map.
void RecordingVBO::UnmapVertexStream()
{
    m_Log.push_back("VBO::UnmapVertexStream()");
    NullVBO::UnmapVertexStream();
}

// The line holds the request only: neither the two output pointers nor the result appear in it.
// The memory itself comes from NullDynamicVBO.
bool RecordingDynamicVBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                                   void** outVertices, void** outIndices)
{
    m_Log.push_back("DynamicVBO::GetChunk(" + std::to_string(channelMask) + ", " + std::to_string(maxVertices) + ", " +
                    std::to_string(maxIndices) + ", " + std::to_string(renderMode) + ")");
    return NullDynamicVBO::GetChunk(channelMask, maxVertices, maxIndices, renderMode, outVertices, outIndices);
}

// The counts are those really used, which a test can compare with the maxima in the preceding
// GetChunk line.
void RecordingDynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    m_Log.push_back("DynamicVBO::ReleaseChunk(" + std::to_string(actualVertices) + ", " + std::to_string(actualIndices) + ")");
    NullDynamicVBO::ReleaseChunk(actualVertices, actualIndices);
}

// Stops at the log line; the base class is not called.
void RecordingDynamicVBO::DrawChunk(const ChannelBindings& channels, uint32_t triangleCount)
{
    m_Log.push_back("DynamicVBO::DrawChunk(" + std::to_string(channels.targetMap) + ", " + std::to_string(triangleCount) + ")");
}

RecordingGfxDevice::RecordingGfxDevice(int32_t renderer) : GfxDeviceNull(renderer) {}

// The dynamic buffer exists only if GetDynamicVBO was called; otherwise the pointer is null and
// the delete does nothing.
RecordingGfxDevice::~RecordingGfxDevice()
{
    delete m_RecordingDynamicVBO;
}

// Returns copies of the matching lines, oldest first, and an empty list when there are none. Calls
// on buffers are found under their prefixed names, such as "VBO::DrawVBO".
std::vector<std::string> RecordingGfxDevice::CallsOf(const std::string& operation) const
{
    std::vector<std::string> calls;
    // The opening bracket is part of the comparison, so "SetTexture" finds "SetTexture(0, 5, 2)"
    // but not "SetTextureParams(...)". A line shorter than the searched text simply does not
    // match.
    for (const std::string& line : m_Log)
        if (line.compare(0, operation.size() + 1, operation + "(") == 0)
            calls.push_back(line);
    return calls;
}

// Like most methods below, it logs before it forwards, so the line is there whatever the base does
// and precedes any line that the base call causes. The remembered m_TexGen modes are not cleared
// here.
void RecordingGfxDevice::InvalidateState()
{
    Log("InvalidateState");
    GfxDeviceNull::InvalidateState();
}

void RecordingGfxDevice::SetIntSetting(int32_t value)
{
    Log("SetIntSetting", value);
    GfxDeviceNull::SetIntSetting(value);
}

void RecordingGfxDevice::InvalidateTextureCombinerCache()
{
    Log("InvalidateTextureCombinerCache");
    GfxDeviceNull::InvalidateTextureCombinerCache();
}

// The colour is a ColorRGBAf, so all four channels are written: clearing to opaque black may give
// "Clear(7, (0, 0, 0, 1), 1, 0)". The flags appear in decimal.
void RecordingGfxDevice::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    Log("Clear", clearFlags, color, depth, stencil);
    GfxDeviceNull::Clear(clearFlags, color, depth, stencil);
}

void RecordingGfxDevice::SetInvertProjectionMatrix(bool a0)
{
    Log("SetInvertProjectionMatrix", a0);
    GfxDeviceNull::SetInvertProjectionMatrix(a0);
}

// Queries leave a line as well. A test that compares the whole log has to expect them, while one
// that uses CallsOf is not disturbed by them.
bool RecordingGfxDevice::GetInvertProjectionMatrix() const
{
    Log("GetInvertProjectionMatrix");
    return GfxDeviceNull::GetInvertProjectionMatrix();
}

// The line is written before the state exists, so it says nothing about the object returned.
DeviceBlendState* RecordingGfxDevice::CreateBlendState(const BlendStateDesc& state)
{
    Log("CreateBlendState", state);
    return GfxDeviceNull::CreateBlendState(state);
}

DeviceDepthState* RecordingGfxDevice::CreateDepthState(const DepthStateDesc& state)
{
    Log("CreateDepthState", state);
    return GfxDeviceNull::CreateDepthState(state);
}

DeviceStencilState* RecordingGfxDevice::CreateStencilState(const StencilStateDesc& state)
{
    Log("CreateStencilState", state);
    return GfxDeviceNull::CreateStencilState(state);
}

DeviceRasterState* RecordingGfxDevice::CreateRasterState(const RasterStateDesc& state)
{
    Log("CreateRasterState", state);
    return GfxDeviceNull::CreateRasterState(state);
}

// The line tells a literal alpha reference from one taken from a property:
// "SetBlendStateFromValues(ptr, 0.5, null)" against "SetBlendStateFromValues(ptr, prop 12, ptr)".
// The value that the property resolves to is not written.
void RecordingGfxDevice::SetBlendStateFromValues(const DeviceBlendState* state, const ShaderLang::FloatVal& alphaRef, const ShaderLang::PropertySheet* sheet)
{
    Log("SetBlendStateFromValues", state, alphaRef, sheet);
    GfxDeviceNull::SetBlendStateFromValues(state, alphaRef, sheet);
}

void RecordingGfxDevice::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    Log("SetBlendState", state, alphaRef);
    GfxDeviceNull::SetBlendState(state, alphaRef);
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    Log("SetRasterState", state);
    GfxDeviceNull::SetRasterState(state);
}

// Any non-null state is written as "ptr", so the log shows that a state was set but not which one.
void RecordingGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    Log("SetDepthState", state);
    GfxDeviceNull::SetDepthState(state);
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    Log("SetStencilState", state, stencilRef);
    GfxDeviceNull::SetStencilState(state, stencilRef);
}

void RecordingGfxDevice::SetSRGBWrite(bool a0)
{
    Log("SetSRGBWrite", a0);
    GfxDeviceNull::SetSRGBWrite(a0);
}

bool RecordingGfxDevice::GetSRGBWrite()
{
    Log("GetSRGBWrite");
    return GfxDeviceNull::GetSRGBWrite();
}

void RecordingGfxDevice::SetUserBackfaceMode(bool enable)
{
    Log("SetUserBackfaceMode", enable);
    GfxDeviceNull::SetUserBackfaceMode(enable);
}

// An array parameter is really a pointer, so only the first matrix element is written: the
// identity with type 0 gives "SetWorldMatrixAndType((1, ...), 0)". Matrices that differ in later
// elements give equal lines.
void RecordingGfxDevice::SetWorldMatrixAndType(const float matrix[16], int32_t transformType)
{
    Log("SetWorldMatrixAndType", matrix, transformType);
    GfxDeviceNull::SetWorldMatrixAndType(matrix, transformType);
}

void RecordingGfxDevice::SetWorldMatrix(const float matrix[16])
{
    Log("SetWorldMatrix", matrix);
    GfxDeviceNull::SetWorldMatrix(matrix);
}

void RecordingGfxDevice::SetViewMatrix(const float matrix[16])
{
    Log("SetViewMatrix", matrix);
    GfxDeviceNull::SetViewMatrix(matrix);
}

// Takes a Matrix4x4f rather than a float pointer, so unlike the world and view matrices all
// sixteen elements are in the line.
void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Log("SetProjectionMatrix", matrix);
    GfxDeviceNull::SetProjectionMatrix(matrix);
}

void RecordingGfxDevice::GetMatrix(float outMatrix[16]) const
{
    Log("GetMatrix", outMatrix);
    GfxDeviceNull::GetMatrix(outMatrix);
}

const float* RecordingGfxDevice::GetWorldMatrix() const
{
    Log("GetWorldMatrix");
    return GfxDeviceNull::GetWorldMatrix();
}

const float* RecordingGfxDevice::GetViewMatrix() const
{
    Log("GetViewMatrix");
    return GfxDeviceNull::GetViewMatrix();
}

const float* RecordingGfxDevice::GetProjectionMatrix() const
{
    Log("GetProjectionMatrix");
    return GfxDeviceNull::GetProjectionMatrix();
}

const float* RecordingGfxDevice::GetDeviceProjectionMatrix() const
{
    Log("GetDeviceProjectionMatrix");
    return GfxDeviceNull::GetDeviceProjectionMatrix();
}

void RecordingGfxDevice::SetInverseScale(float invScale)
{
    Log("SetInverseScale", invScale);
    GfxDeviceNull::SetInverseScale(invScale);
}

void RecordingGfxDevice::SetNormalizationBackface(int32_t mode, bool backface)
{
    Log("SetNormalizationBackface", mode, backface);
    GfxDeviceNull::SetNormalizationBackface(mode, backface);
}

void RecordingGfxDevice::SetFFLighting(bool on, bool separateSpecular, int32_t colorMaterial)
{
    Log("SetFFLighting", on, separateSpecular, colorMaterial);
    GfxDeviceNull::SetFFLighting(on, separateSpecular, colorMaterial);
}

// Literal colours are reduced to "vec", while a literal shininess keeps its number, as in
// "SetMaterialFromValues(prop 3, vec, vec, vec, 0.5, ptr)".
void RecordingGfxDevice::SetMaterialFromValues(const ShaderLang::VectorVal& ambient, const ShaderLang::VectorVal& diffuse, const ShaderLang::VectorVal& specular, const ShaderLang::VectorVal& emissive, const ShaderLang::FloatVal& shininess, const ShaderLang::PropertySheet* sheet)
{
    Log("SetMaterialFromValues", ambient, diffuse, specular, emissive, shininess, sheet);
    GfxDeviceNull::SetMaterialFromValues(ambient, diffuse, specular, emissive, shininess, sheet);
}

// Each colour arrives as a float pointer and shows its first component only: 0.2, 0.3, 0.4, 1 is
// written as "(0.2, ...)".
void RecordingGfxDevice::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    Log("SetMaterial", ambient, diffuse, specular, emissive, shininess);
    GfxDeviceNull::SetMaterial(ambient, diffuse, specular, emissive, shininess);
}

void RecordingGfxDevice::SetColorFromValue(const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet)
{
    Log("SetColorFromValue", color, sheet);
    GfxDeviceNull::SetColorFromValue(color, sheet);
}

void RecordingGfxDevice::SetColor(const float color[4])
{
    Log("SetColor", color);
    GfxDeviceNull::SetColor(color);
}

void RecordingGfxDevice::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Log("SetViewport", x, y, width, height);
    GfxDeviceNull::SetViewport(x, y, width, height);
}

// Only float pointers show an element; this integer pointer is written as "ptr", and the rectangle
// that the base reports has to be read from the caller's array.
void RecordingGfxDevice::GetViewport(int32_t* values) const
{
    Log("GetViewport", values);
    GfxDeviceNull::GetViewport(values);
}

void RecordingGfxDevice::SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Log("SetScissorRect", x, y, width, height);
    GfxDeviceNull::SetScissorRect(x, y, width, height);
}

void RecordingGfxDevice::DisableScissor()
{
    Log("DisableScissor");
    GfxDeviceNull::DisableScissor();
}

bool RecordingGfxDevice::IsScissorEnabled() const
{
    Log("IsScissorEnabled");
    return GfxDeviceNull::IsScissorEnabled();
}

void RecordingGfxDevice::GetScissorRect(int32_t values[4]) const
{
    Log("GetScissorRect", values);
    GfxDeviceNull::GetScissorRect(values);
}

// The stages are written as a single "ptr" however many there are, so count is the only trace of
// their number in the line.
TextureCombinersHandle* RecordingGfxDevice::CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages, const ShaderLang::PropertySheet* sheet, bool hasVertexColorOrLighting, bool usesAddSpecular)
{
    Log("CreateTextureCombiners", count, stages, sheet, hasVertexColorOrLighting, usesAddSpecular);
    return GfxDeviceNull::CreateTextureCombiners(count, stages, sheet, hasVertexColorOrLighting, usesAddSpecular);
}

// The handle is passed by reference and the base call may change it. Logging first makes the line
// show the handle as the caller passed it.
void RecordingGfxDevice::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    Log("DeleteTextureCombiners", combiners);
    GfxDeviceNull::DeleteTextureCombiners(combiners);
}

void RecordingGfxDevice::SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet)
{
    Log("SetTextureCombiners", combiners, sheet);
    GfxDeviceNull::SetTextureCombiners(combiners, sheet);
}

void RecordingGfxDevice::SetTexture(int32_t unit, int32_t textureID, int32_t dimension)
{
    Log("SetTexture", unit, textureID, dimension);
    GfxDeviceNull::SetTexture(unit, textureID, dimension);
}

void RecordingGfxDevice::SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisoLevel, bool hasMipMap, int32_t colorSpace)
{
    Log("SetTextureParams", textureID, dimension, filter, wrap, anisoLevel, hasMipMap, colorSpace);
    GfxDeviceNull::SetTextureParams(textureID, dimension, filter, wrap, anisoLevel, hasMipMap, colorSpace);
}

void RecordingGfxDevice::SetTextureBias(int32_t unit, float bias)
{
    Log("SetTextureBias", unit, bias);
    GfxDeviceNull::SetTextureBias(unit, bias);
}

// The base class is still called, but the generation mode is also kept here, because the four
// texture generation queries below answer from m_TexGen. The last call for a unit decides.
void RecordingGfxDevice::SetTextureTransform(int32_t unit, int32_t dimension, int32_t texGen, bool identity, const float matrix[16])
{
    Log("SetTextureTransform", unit, dimension, texGen, identity, matrix);
    // m_TexGen is used for units 0 to 7. A call for unit 9, say, is logged and forwarded but
    // leaves no mode behind, and the queries answer false for that unit.
    if (unit >= 0 && unit < 8)
        m_TexGen[unit] = texGen;
    GfxDeviceNull::SetTextureTransform(unit, dimension, texGen, identity, matrix);
}

void RecordingGfxDevice::SetProgramParameterBuffers(const GfxProgramParameterBuffer* buffers)
{
    Log("SetProgramParameterBuffers", buffers);
    GfxDeviceNull::SetProgramParameterBuffers(buffers);
}

// The source is a C string, so its whole text stands in quotes in the line, without escaping of
// quotes or line breaks inside it. The errors argument is logged before the base call has had a
// chance to add to it.
GpuProgram* RecordingGfxDevice::CreateGpuProgram(ShaderLang::SubProgram* subProgram, const char* source, ShaderErrors& errors)
{
    Log("CreateGpuProgram", subProgram, source, errors);
    return GfxDeviceNull::CreateGpuProgram(subProgram, source, errors);
}

// Shows which of the two stages was given: a vertex program alone with a property sheet gives
// "SetShaders(ptr, null, ptr)".
void RecordingGfxDevice::SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram* fragment, const ShaderLang::PropertySheet* sheet)
{
    Log("SetShaders", vertex, fragment, sheet);
    GfxDeviceNull::SetShaders(vertex, fragment, sheet);
}

bool RecordingGfxDevice::IsShaderActive(int32_t programKind) const
{
    Log("IsShaderActive", programKind);
    return GfxDeviceNull::IsShaderActive(programKind);
}

void RecordingGfxDevice::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    Log("DestroySubProgram", subProgram);
    GfxDeviceNull::DestroySubProgram(subProgram);
}

void RecordingGfxDevice::DisableLights(int32_t startLight)
{
    Log("DisableLights", startLight);
    GfxDeviceNull::DisableLights(startLight);
}

// Only the type of the light is written next to its index, as in "SetLight(0, light{type 1})";
// position and colour do not appear.
void RecordingGfxDevice::SetLight(int32_t light, const VertexLightInfo& data)
{
    Log("SetLight", light, data);
    GfxDeviceNull::SetLight(light, data);
}

void RecordingGfxDevice::SetAmbient(const float ambient[4])
{
    Log("SetAmbient", ambient);
    GfxDeviceNull::SetAmbient(ambient);
}

// Literals and properties can be mixed: mode 1 with start 0, end 10 and the density from property
// 5 gives "EnableFogFromValues(1, 0, 10, prop 5, vec, null)".
void RecordingGfxDevice::EnableFogFromValues(int32_t fogMode, const ShaderLang::FloatVal& start, const ShaderLang::FloatVal& end, const ShaderLang::FloatVal& density, const ShaderLang::VectorVal& color, const ShaderLang::PropertySheet* sheet)
{
    Log("EnableFogFromValues", fogMode, start, end, density, color, sheet);
    GfxDeviceNull::EnableFogFromValues(fogMode, start, end, density, color, sheet);
}

void RecordingGfxDevice::EnableFog(const GfxFogParams& fog)
{
    Log("EnableFog", fog);
    GfxDeviceNull::EnableFog(fog);
}

void RecordingGfxDevice::DisableFog()
{
    Log("DisableFog");
    GfxDeviceNull::DisableFog();
}

// Not forwarded to the base: the buffer must be a RecordingVBO for its draws to be logged. It is
// therefore created here and also has to be entered in the device's m_VBOList here.
VBO* RecordingGfxDevice::CreateVBO()
{
    Log("CreateVBO");
    RecordingVBO* vbo = new RecordingVBO(m_Log);
    m_VBOList->PushBack(vbo->GetListNode());
    return vbo;
}

// The pointer is logged before the base call, as the buffer may not be used afterwards. The line
// does not tell which buffer it was.
void RecordingGfxDevice::DeleteVBO(VBO* vbo)
{
    Log("DeleteVBO", vbo);
    GfxDeviceNull::DeleteVBO(vbo);
}

// The buffer is made on the first call and the same one is returned from then on. The reference
// stays valid until the device is destroyed. Every call is logged, including those that find the
// buffer already made.
DynamicVBO& RecordingGfxDevice::GetDynamicVBO()
{
    Log("GetDynamicVBO");
    if (m_RecordingDynamicVBO == nullptr)
        m_RecordingDynamicVBO = new RecordingDynamicVBO(m_Log);
    return *m_RecordingDynamicVBO;
}

void RecordingGfxDevice::BeginSkinning(int32_t jobCount)
{
    Log("BeginSkinning", jobCount);
    GfxDeviceNull::BeginSkinning(jobCount);
}

// The job is reduced to its vertex count: 24 vertices without a target buffer give
// "SkinMesh(skin{24}, null, 0)". The success value comes from the base and is not in the line.
bool RecordingGfxDevice::SkinMesh(const SkinMeshInfo& job, VBO* vbo, int32_t flags)
{
    Log("SkinMesh", job, vbo, flags);
    return GfxDeviceNull::SkinMesh(job, vbo, flags);
}

void RecordingGfxDevice::EndSkinning()
{
    Log("EndSkinning");
    GfxDeviceNull::EndSkinning();
}

void RecordingGfxDevice::BeginStaticBatching(const ChannelBindings& channels, bool strip)
{
    Log("BeginStaticBatching", channels, strip);
    GfxDeviceNull::BeginStaticBatching(channels, strip);
}

// The index data appears as its total count, next to the range used from it: "StaticBatchMesh(0,
// 4, indices{6}, 0, 6)" covers four vertices and all six indices.
void RecordingGfxDevice::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices, uint32_t firstIndexByte, uint32_t indexCount)
{
    Log("StaticBatchMesh", firstVertex, vertexCount, indices, firstIndexByte, indexCount);
    GfxDeviceNull::StaticBatchMesh(firstVertex, vertexCount, indices, firstIndexByte, indexCount);
}

// The buffer is a class object passed by reference, not a pointer, so it is written as "{}". The
// matrix is written in full.
void RecordingGfxDevice::EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int32_t transformType, int32_t triangleCount, uint32_t missingChannels, int32_t meshValue)
{
    Log("EndStaticBatching", vbo, matrix, transformType, triangleCount, missingChannels, meshValue);
    GfxDeviceNull::EndStaticBatching(vbo, matrix, transformType, triangleCount, missingChannels, meshValue);
}

void RecordingGfxDevice::BeginDynamicBatching(const ChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, bool strip)
{
    Log("BeginDynamicBatching", channels, channelMask, maxVertices, maxIndices, strip);
    GfxDeviceNull::BeginDynamicBatching(channels, channelMask, maxVertices, maxIndices, strip);
}

// Gives for example "DynamicBatchMesh([...], vertices{4}, 0, 4, indices{6}, 0, 6)", with sixteen
// numbers in the square brackets. The returned number is the base's own and has to be checked at
// the caller.
uint32_t RecordingGfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices, uint32_t firstIndexByte, uint32_t indexCount)
{
    Log("DynamicBatchMesh", matrix, vertices, firstVertex, vertexCount, indices, firstIndexByte, indexCount);
    return GfxDeviceNull::DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, firstIndexByte, indexCount);
}

void RecordingGfxDevice::EndDynamicBatching(int32_t transformType, int32_t triangleCount)
{
    Log("EndDynamicBatching", transformType, triangleCount);
    GfxDeviceNull::EndDynamicBatching(transformType, triangleCount);
}

RenderSurfaceHandle RecordingGfxDevice::CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    Log("CreateRenderColorSurface", textureID, width, height, format, flags);
    return GfxDeviceNull::CreateRenderColorSurface(textureID, width, height, format, flags);
}

RenderSurfaceHandle RecordingGfxDevice::CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height, int32_t depthFormat, uint32_t flags)
{
    Log("CreateRenderDepthSurface", textureID, width, height, depthFormat, flags);
    return GfxDeviceNull::CreateRenderDepthSurface(textureID, width, height, depthFormat, flags);
}

// Logged before the base call because the handle is a reference that the call may change.
void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    Log("DestroyRenderSurface", surface);
    GfxDeviceNull::DestroyRenderSurface(surface);
}

// The colour surfaces are written as one "ptr", whatever the count. CallsOf("SetRenderTargets")
// does not include the lines of SetRenderTargetsWithFlags, as the name must be followed by the
// bracket.
bool RecordingGfxDevice::SetRenderTargets(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t cubeFace, int32_t unused)
{
    Log("SetRenderTargets", count, colors, depth, cubeFace, unused);
    return GfxDeviceNull::SetRenderTargets(count, colors, depth, cubeFace, unused);
}

bool RecordingGfxDevice::SetRenderTargetsWithFlags(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t cubeFace, uint32_t flags)
{
    Log("SetRenderTargetsWithFlags", count, colors, depth, cubeFace, flags);
    return GfxDeviceNull::SetRenderTargetsWithFlags(count, colors, depth, cubeFace, flags);
}

void RecordingGfxDevice::DiscardContents(RenderSurfaceHandle& a0)
{
    Log("DiscardContents", a0);
    GfxDeviceNull::DiscardContents(a0);
}

void RecordingGfxDevice::ReservedSurfaceOp()
{
    Log("ReservedSurfaceOp");
    GfxDeviceNull::ReservedSurfaceOp();
}

RenderSurfaceHandle RecordingGfxDevice::GetActiveRenderColorSurface()
{
    Log("GetActiveRenderColorSurface");
    return GfxDeviceNull::GetActiveRenderColorSurface();
}

RenderSurfaceHandle RecordingGfxDevice::GetActiveRenderDepthSurface()
{
    Log("GetActiveRenderDepthSurface");
    return GfxDeviceNull::GetActiveRenderDepthSurface();
}

bool RecordingGfxDevice::CheckRenderTargetLimit(int32_t width, int32_t height, int32_t colorFormat, int32_t depthFormat)
{
    Log("CheckRenderTargetLimit", width, height, colorFormat, depthFormat);
    return GfxDeviceNull::CheckRenderTargetLimit(width, height, colorFormat, depthFormat);
}

void RecordingGfxDevice::SetSurfaceFlags(RenderSurfaceHandle a0, uint32_t a1, uint32_t a2)
{
    Log("SetSurfaceFlags", a0, a1, a2);
    GfxDeviceNull::SetSurfaceFlags(a0, a1, a2);
}

// The new ID is not in this line, but it appears in later ones such as UploadTexture2D and
// DeleteTexture, where a test can match it with the value returned here.
int32_t RecordingGfxDevice::CreateTextureID()
{
    Log("CreateTextureID");
    return GfxDeviceNull::CreateTextureID();
}

void RecordingGfxDevice::FreeTextureID(int32_t a0)
{
    Log("FreeTextureID", a0);
    GfxDeviceNull::FreeTextureID(a0);
}

// The pixels are written only as "ptr", so the sizes have to identify an upload: 64 bytes for a 4
// x 4 image may give "UploadTexture2D(5, 2, ptr, 64, 4, 4, 4, 1, 0, 0, 0, 0)".
void RecordingGfxDevice::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t skipMipLevels, int32_t usageMode, int32_t colorSpace)
{
    Log("UploadTexture2D", textureID, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, skipMipLevels, usageMode, colorSpace);
    GfxDeviceNull::UploadTexture2D(textureID, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, skipMipLevels, usageMode, colorSpace);
}

void RecordingGfxDevice::UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace)
{
    Log("UploadTextureSubData2D", textureID, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
    GfxDeviceNull::UploadTextureSubData2D(textureID, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
}

// Both the total size and the size of one face are in the line, so a test can check one against
// the other.
void RecordingGfxDevice::UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t faceDataSize, int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t colorSpace)
{
    Log("UploadTextureCube", textureID, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
    GfxDeviceNull::UploadTextureCube(textureID, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
}

void RecordingGfxDevice::UploadTexture3D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    Log("UploadTexture3D", textureID, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    GfxDeviceNull::UploadTexture3D(textureID, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

void RecordingGfxDevice::DeleteTexture(int32_t textureID)
{
    Log("DeleteTexture", textureID);
    GfxDeviceNull::DeleteTexture(textureID);
}

void RecordingGfxDevice::BeginFrame()
{
    Log("BeginFrame");
    GfxDeviceNull::BeginFrame();
}

// Keeps a name of its own in the log, so CallsOf("BeginFrame") does not count these calls.
void RecordingGfxDevice::BeginFrameProxy()
{
    Log("BeginFrameProxy");
    GfxDeviceNull::BeginFrameProxy();
}

void RecordingGfxDevice::EndFrame()
{
    Log("EndFrame");
    GfxDeviceNull::EndFrame();
}

bool RecordingGfxDevice::SupportsShadersFlag() const
{
    Log("SupportsShadersFlag");
    return GfxDeviceNull::SupportsShadersFlag();
}

void RecordingGfxDevice::PresentFrame()
{
    Log("PresentFrame");
    GfxDeviceNull::PresentFrame();
}

// The line is the same whether the answer is true or false; the result can only be seen at the
// caller.
bool RecordingGfxDevice::IsValidState()
{
    Log("IsValidState");
    return GfxDeviceNull::IsValidState();
}

bool RecordingGfxDevice::HandleInvalidState()
{
    Log("HandleInvalidState");
    return GfxDeviceNull::HandleInvalidState();
}

void RecordingGfxDevice::ReservedFrameOp()
{
    Log("ReservedFrameOp");
    GfxDeviceNull::ReservedFrameOp();
}

void RecordingGfxDevice::FinishRendering()
{
    Log("FinishRendering");
    GfxDeviceNull::FinishRendering();
}

// The fence number is returned but not logged. A test that wants to pair it with a wait compares
// the returned value with the argument in the WaitOnFence line.
uint32_t RecordingGfxDevice::InsertFence()
{
    Log("InsertFence");
    return GfxDeviceNull::InsertFence();
}

uint32_t RecordingGfxDevice::GetNextFence()
{
    Log("GetNextFence");
    return GfxDeviceNull::GetNextFence();
}

void RecordingGfxDevice::WaitOnFence(uint32_t a0)
{
    Log("WaitOnFence", a0);
    GfxDeviceNull::WaitOnFence(a0);
}

void RecordingGfxDevice::ReservedImmediateOpA()
{
    Log("ReservedImmediateOpA");
    GfxDeviceNull::ReservedImmediateOpA();
}

void RecordingGfxDevice::ReservedImmediateOpB()
{
    Log("ReservedImmediateOpB");
    GfxDeviceNull::ReservedImmediateOpB();
}

// Adds one line per vertex, so the order of vertices, normals, colours and coordinates between
// ImmediateBegin and ImmediateEnd can be followed exactly.
void RecordingGfxDevice::ImmediateVertex(float x, float y, float z)
{
    Log("ImmediateVertex", x, y, z);
    GfxDeviceNull::ImmediateVertex(x, y, z);
}

void RecordingGfxDevice::ImmediateNormal(float x, float y, float z)
{
    Log("ImmediateNormal", x, y, z);
    GfxDeviceNull::ImmediateNormal(x, y, z);
}

void RecordingGfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    Log("ImmediateColor", r, g, b, a);
    GfxDeviceNull::ImmediateColor(r, g, b, a);
}

void RecordingGfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    Log("ImmediateTexCoordAll", x, y, z);
    GfxDeviceNull::ImmediateTexCoordAll(x, y, z);
}

// The unit comes first, which ImmediateTexCoordAll lacks: "ImmediateTexCoord(1, 0.5, 0.5, 0)"
// against "ImmediateTexCoordAll(0.5, 0.5, 0)".
void RecordingGfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    Log("ImmediateTexCoord", unit, x, y, z);
    GfxDeviceNull::ImmediateTexCoord(unit, x, y, z);
}

void RecordingGfxDevice::ImmediateBegin(int32_t primitiveType)
{
    Log("ImmediateBegin", primitiveType);
    GfxDeviceNull::ImmediateBegin(primitiveType);
}

void RecordingGfxDevice::ImmediateEnd()
{
    Log("ImmediateEnd");
    GfxDeviceNull::ImmediateEnd();
}

// The destination is written as "ptr" before anything is read, so the log never contains pixel
// values.
bool RecordingGfxDevice::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba)
{
    Log("ReadPixels", x, y, width, height, rgba);
    return GfxDeviceNull::ReadPixels(x, y, width, height, rgba);
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height, int32_t destX, int32_t destY)
{
    Log("ReadbackImage", image, left, bottom, width, height, destX, destY);
    return GfxDeviceNull::ReadbackImage(image, left, bottom, width, height, destX, destY);
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Log("GrabIntoRenderTexture", color, depth, x, y, width, height);
    GfxDeviceNull::GrabIntoRenderTexture(color, depth, x, y, width, height);
}

// The draws of the recording buffers do not call this themselves, so a line here comes from a call
// made on the device.
void RecordingGfxDevice::BeforeDrawCall(bool immediateMode)
{
    Log("BeforeDrawCall", immediateMode);
    GfxDeviceNull::BeforeDrawCall(immediateMode);
}

void RecordingGfxDevice::ReservedDrawOp()
{
    Log("ReservedDrawOp");
    GfxDeviceNull::ReservedDrawOp();
}

// Answered from the modes kept by SetTextureTransform, not by the base. After unit 2 was set to
// kTexGenObject the answer for 2 is true; for unit 8 it is false, as the range check comes before
// the array access.
bool RecordingGfxDevice::IsPositionRequiredForTexGen(int32_t unit) const
{
    Log("IsPositionRequiredForTexGen", unit);
    return unit >= 0 && unit < 8 && (m_TexGen[unit] == kTexGenObject || m_TexGen[unit] == kTexGenEyeLinear);
}

// Only the sphere map mode asks for normals here, and no mode makes both this query and the
// position query true.
bool RecordingGfxDevice::IsNormalRequiredForTexGen(int32_t unit) const
{
    Log("IsNormalRequiredForTexGen", unit);
    return unit >= 0 && unit < 8 && m_TexGen[unit] == kTexGenSphereMap;
}

// Checks the eight remembered units directly instead of calling IsPositionRequiredForTexGen, which
// would add a log line for each unit. One query thus leaves one line.
bool RecordingGfxDevice::IsPositionRequiredForTexGenAny() const
{
    Log("IsPositionRequiredForTexGenAny");
    for (int unit = 0; unit < 8; ++unit)
        if (m_TexGen[unit] == kTexGenObject || m_TexGen[unit] == kTexGenEyeLinear)
            return true;
    return false;
}

// Reads the same m_TexGen array as the position query and stops at the first unit with a sphere
// map. It is false when no unit uses one.
bool RecordingGfxDevice::IsNormalRequiredForTexGenAny() const
{
    Log("IsNormalRequiredForTexGenAny");
    for (int unit = 0; unit < 8; ++unit)
        if (m_TexGen[unit] == kTexGenSphereMap)
            return true;
    return false;
}

void RecordingGfxDevice::ReservedTexGenOp()
{
    Log("ReservedTexGenOp");
    GfxDeviceNull::ReservedTexGenOp();
}

// Concerns the base's statistics only; the recorded lines stay, so a test can still look at calls
// made before the reset.
void RecordingGfxDevice::ResetFrameStats()
{
    Log("ResetFrameStats");
    GfxDeviceNull::ResetFrameStats();
}

void RecordingGfxDevice::BeginFrameTiming()
{
    Log("BeginFrameTiming");
    GfxDeviceNull::BeginFrameTiming();
}

void RecordingGfxDevice::EndFrameTiming()
{
    Log("EndFrameTiming");
    GfxDeviceNull::EndFrameTiming();
}

void RecordingGfxDevice::SaveFrameStats()
{
    Log("SaveFrameStats");
    GfxDeviceNull::SaveFrameStats();
}

// The log is not part of what is saved and restored: lines added since SaveFrameStats remain, and
// this call adds another.
void RecordingGfxDevice::RestoreFrameStats()
{
    Log("RestoreFrameStats");
    GfxDeviceNull::RestoreFrameStats();
}

void RecordingGfxDevice::ReservedStatsOp()
{
    Log("ReservedStatsOp");
    GfxDeviceNull::ReservedStatsOp();
}

// The recording dynamic buffer is not deleted here, so a reference obtained from GetDynamicVBO
// remains usable afterwards.
void RecordingGfxDevice::ReleaseAndInvalidate()
{
    Log("ReleaseAndInvalidate");
    GfxDeviceNull::ReleaseAndInvalidate();
}

// The format returned is the base's choice and does not appear in the line.
int32_t RecordingGfxDevice::GetDefaultRTFormat() const
{
    Log("GetDefaultRTFormat");
    return GfxDeviceNull::GetDefaultRTFormat();
}

int32_t RecordingGfxDevice::GetDefaultHDRRTFormat() const
{
    Log("GetDefaultHDRRTFormat");
    return GfxDeviceNull::GetDefaultHDRRTFormat();
}

int32_t RecordingGfxDevice::ReservedQueryOp()
{
    Log("ReservedQueryOp");
    return GfxDeviceNull::ReservedQueryOp();
}

// Logged and forwarded like the named operations, so a call to this slot shows up in the log too.
void RecordingGfxDevice::ReservedFinalOp()
{
    Log("ReservedFinalOp");
    GfxDeviceNull::ReservedFinalOp();
}
