/*
 * Keeps the list of registered lights and the main directional light, and decides per camera and
 * per object which lights apply and in what form. FindVisibleLights must run before the per-object
 * methods, which read its list, and EndVisibleLights empties it afterwards. SelectObjectLights
 * filters and ranks that list into a scratch buffer, and the forward and vertex-lit set-ups turn
 * the ranking into blocks in a second buffer. Blocks are passed around as offsets because a
 * growing buffer moves. SetupForwardBaseLights and SetupVertexLights then hand the chosen lights
 * to the device. Blocks hold plain Light pointers, so a light must outlive them.
 */
#include "Runtime/Camera/LightManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr size_t kBufferAlignment = 16;

int32_t VectorIndex(const char* name)
{
    int index = -1;
    LookupBuiltinVector(name, &index);
    return index;
}

int32_t MatrixIndex(const char* name)
{
    int index = -1;
    LookupBuiltinMatrix(name, &index);
    return index;
}

float Luminance(const ColorRGBAf& c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

bool HasCookie(const Light& light)
{
    return light.GetCookie().Resolve() != nullptr;
}

// The light's +Z axis in world space: the third row of its world-to-light rotation.
Vector3f LightForward(const Light& light)
{
    const Matrix4x4f& m = light.GetWorldToLightMatrix();
    return Vector3f(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
}

Matrix4x4f LightToWorld(const Light& light)
{
    Matrix4x4f out;
    if (!Matrix4x4f::InvertAffine(light.GetWorldToLightMatrix(), out))
        out.SetIdentity();
    return out;
}

// The world point in the space of a node's world matrix. The matrix may carry a uniform scale s, which
// the transposed rotation applies once more; the inverse scale taken twice undoes both.
Vector3f PointInNodeSpace(const TransformInfo& node, const Vector3f& world)
{
    const Matrix4x4f& m = node.worldMatrix;
    const Vector3f d = world - m.GetPosition();
    const Vector3f local(m.Get(0, 0) * d.x + m.Get(1, 0) * d.y + m.Get(2, 0) * d.z,
                         m.Get(0, 1) * d.x + m.Get(1, 1) * d.y + m.Get(2, 1) * d.z,
                         m.Get(0, 2) * d.x + m.Get(1, 2) * d.y + m.Get(2, 2) * d.z);
    // With scale 2 and invScale 0.5, a local coordinate of 3 is 6 in d, becomes 12 after the
    // transposed matrix, and 12 x 0.25 gives 3 again.
    return local * (node.invScale * node.invScale);
}

// Tests the object's local box, since the world box can be larger when the object is turned.
// MultiplyInPlace appends on the right, so a node-space point passes through the world matrix, the
// light matrix, the axis flip and then the projection.
bool SpotReachesNode(const Light& light, const TransformInfo& node)
{
    // The cone's frustum taken into the object's space: P x S x W x M.
    const float range = light.GetRange();
    Matrix4x4f clip;
    // The near distance stays above zero, which a perspective matrix cannot take: range 10 gives
    // 0.0001 and range 100 gives 0.001.
    clip.SetPerspectiveCotan(light.GetSpotCotangent(), std::max(range * 0.00001f, 0.0001f), range);
    clip.Scale(Vector3f(1, 1, -1));
    clip.MultiplyInPlace(light.GetWorldToLightMatrix());
    clip.MultiplyInPlace(node.worldMatrix);
    Plane planes[6];
    ExtractProjectionPlanes(clip, planes);
    return IntersectAABBPlanes(node.localAABB, planes, 6);
}
}

// --- GrowableBuffer ---

GrowableBuffer::GrowableBuffer(size_t initialCapacity)
{
    m_Capacity = std::max<size_t>(initialCapacity, kBufferAlignment);
    m_Data = static_cast<uint8_t*>(::operator new(m_Capacity, std::align_val_t(kBufferAlignment)));
}

GrowableBuffer::~GrowableBuffer()
{
    ::operator delete(m_Data, std::align_val_t(kBufferAlignment));
}

// Returns an offset and not a pointer, since growing moves the storage and leaves earlier pointers
// dangling. alignment must be a power of two, and no more than the 16 bytes the storage itself is
// aligned to.
size_t GrowableBuffer::Allocate(size_t size, size_t alignment)
{
    const size_t offset = (m_Size + alignment - 1) & ~(alignment - 1);
    const size_t needed = offset + size;
    if (needed > m_Capacity)
    {
        // At least twice what is needed, so a run of small requests seldom reallocates: capacity
        // 64 with 100 needed grows to 200.
        const size_t capacity = std::max(m_Capacity * 2, needed * 2);
        auto* data = static_cast<uint8_t*>(::operator new(capacity, std::align_val_t(kBufferAlignment)));
        std::memcpy(data, m_Data, m_Size);
        ::operator delete(m_Data, std::align_val_t(kBufferAlignment));
        m_Data = data;
        m_Capacity = capacity;
    }
    m_Size = needed;
    return offset;
}

// --- LightManager: the list and the main light ---

LightManager& GetLightManager()
{
    // Reached through a pointer, so static teardown at program exit does not destroy the manager
    // while lights may still refer to it.
    static LightManager* manager = new LightManager;
    return *manager;
}

LightManager::~LightManager()
{
    // The lights stay; they only leave the list.
    while (!m_Lights.IsEmpty())
        m_Lights.Front()->Unlink();
}

// Zero means the light cannot be the main light. A white shadowed light of intensity 1 scores 16,
// so a white unshadowed one needs an intensity above 16 to beat it.
float LightManager::MainLightScore(const Light& light)
{
    if (light.GetType() != kLightDirectional || light.GetRenderMode() == 2 || light.GetEffectiveLightmapping() == 2)
        return 0.0f;
    // Luminance of the unconverted colour times intensity; a shadowed light weighs sixteen-fold.
    float score = Luminance(light.GetColor()) * light.GetIntensity();
    if (light.GetShadows().m_Type != 0)
        score *= 16.0f;
    return score;
}

void LightManager::AddLight(Light& light)
{
    m_Lights.PushBack(light.GetListNode());
    EvaluateMainLight(light);
}

void LightManager::RemoveLight(Light& light)
{
    // Unlinked first, so that the recompute below cannot pick this light again.
    light.GetListNode().Unlink();
    // A light leaving between a camera's light culling and the end of its loop is not drawn.
    m_VisibleLights.erase(std::remove_if(m_VisibleLights.begin(), m_VisibleLights.end(),
                                         [&](const VisibleLight& visible) { return visible.light == &light; }),
                          m_VisibleLights.end());
    if (m_MainLight == &light)
        RecomputeMainLight();
}

// Has to be called after a change to anything that enters the score. A rise can be settled from
// this light alone, but when the main light's score falls another light may now beat it, so the
// whole list is walked. The strict comparison keeps the present main light on a tie, and a score
// of zero never wins.
void LightManager::EvaluateMainLight(Light& light)
{
    const float score = MainLightScore(light);
    if (m_MainLight == &light && m_MainLightScore > score)
    {
        RecomputeMainLight();
        return;
    }
    if ((m_MainLight == nullptr || score > m_MainLightScore) && score > 0.0f)
    {
        m_MainLight = &light;
        m_MainLightScore = score;
    }
}

// Clears the old choice first, so that EvaluateMainLight, visiting each light once, never sees the
// main light's score fall and cannot call back into here.
void LightManager::RecomputeMainLight()
{
    m_MainLight = nullptr;
    m_MainLightScore = 0.0f;
    for (IntrusiveListNode* node = m_Lights.Front(); node != m_Lights.End(); node = node->m_Next)
        EvaluateMainLight(*static_cast<ListNode<Light>*>(node)->GetData());
}

// --- Visible lights of one camera ---

void LightManager::FindVisibleLights(const LightCullData& cullData)
{
    m_VisibleLights.clear();
    const float farClip = cullData.camera != nullptr ? cullData.camera->GetFar() : 0.0f;
    auto depth = [&](const Vector3f& point) { return Dot(cullData.viewDirection, point - cullData.cameraPosition); };
    for (IntrusiveListNode* node = m_Lights.Front(); node != m_Lights.End(); node = node->m_Next)
    {
        Light* light = static_cast<ListNode<Light>*>(node)->GetData();
        if (light->GetEffectiveLightmapping() == 2 || light->GetCullingMask() == 0)
            continue;
        // Lights outside the view stay listed with inView false, because only the per-pixel choice
        // looks at that flag. Directional lights keep the default box, which the object test does
        // not read for them.
        VisibleLight visible{light, true, AABB()};
        const Vector3f position = light->GetWorldPosition();
        switch (light->GetType())
        {
        case kLightDirectional:
            break;
        case kLightPoint:
        {
            const float radius = light->GetRange();
            visible.inView = IntersectSpherePlanes(position, radius, cullData.cullingPlanes, 6);
            visible.bounds = AABB(position, Vector3f(radius, radius, radius));
            break;
        }
        case kLightSpot:
        {
            const float range = light->GetRange();
            const float radius = range * light->GetSpotInverseCosine();
            visible.inView = IntersectSpherePlanes(position, radius, cullData.cullingPlanes, 6);
            // The apex and the four far corners of the cone's pyramid.
            const Matrix4x4f lightToWorld = LightToWorld(*light);
            const float t = range / light->GetSpotCotangent();
            MinMaxAABB box;
            box.Encapsulate(position);
            float nearest = depth(position);
            for (const Vector3f& corner : {Vector3f(-t, -t, range), Vector3f(t, -t, range), Vector3f(t, t, range),
                                           Vector3f(-t, t, range)})
            {
                const Vector3f world = lightToWorld.MultiplyPoint3(corner);
                box.Encapsulate(world);
                nearest = std::min(nearest, depth(world));
            }
            nearest = std::max(nearest, depth(position) - radius);
            visible.bounds = AABB((box.GetMin() + box.GetMax()) * 0.5f, (box.GetMax() - box.GetMin()) * 0.5f);
            // The sphere test alone passes a spot just past the far plane that points away from
            // the camera. With far 100, apex depth 105 and radius 14 the sphere reaches back to
            // 91, but the cone starts at 105, so the light is marked out of view here.
            if (farClip < nearest)
                visible.inView = false; // the whole cone lies beyond the far plane
            break;
        }
        default:
            // Continues the light loop and not the switch, so area lights are never listed.
            continue;
        }
        m_VisibleLights.push_back(visible);
    }
}

void LightManager::EndVisibleLights()
{
    // Drops the light pointers once the camera is done, so a later object set-up cannot pick up
    // lights culled for another view.
    m_VisibleLights.clear();
}

// --- Per-object choice ---

int32_t LightManager::SelectObjectLights(const TransformInfo& node, uint32_t layerMask, GrowableBuffer& out,
                                         bool skipAutoBaked, size_t* firstOffset) const
{
    // Reserves room for the case where every visible light passes, so nothing is allocated while
    // records is in use. The surplus is given back after the sort.
    const size_t first = out.Allocate(m_VisibleLights.size() * sizeof(LightImportance), alignof(LightImportance));
    auto* records = reinterpret_cast<LightImportance*>(out.At(first));
    int32_t count = 0;
    const Vector3f centre = node.worldAABB.GetCenter();
    for (const VisibleLight& visible : m_VisibleLights)
    {
        Light* light = visible.light;
        if (skipAutoBaked && light->GetEffectiveLightmapping() == 1)
            continue;
        if ((light->GetCullingMask() & layerMask) == 0 || !light->HasEffect())
            continue;
        const int32_t type = light->GetType();
        if (type == kLightPoint)
        {
            // The cheap world-box test comes first. The sphere is then tested in the object's
            // space, against its local box, so the range has to be brought to the object's scale
            // too.
            if (!IntersectAABBAABB(node.worldAABB, visible.bounds))
                continue;
            const Sphere sphere(PointInNodeSpace(node, light->GetWorldPosition()), light->GetRange() * node.invScale);
            if (!IntersectAABBSphere(node.localAABB, sphere))
                continue;
        }
        else if (type == kLightSpot)
        {
            if (!IntersectAABBAABB(node.worldAABB, visible.bounds) || !SpotReachesNode(*light, node))
                continue;
        }
        float importance = Luminance(light->GetColor()) * light->GetIntensity();
        if (type == kLightDirectional)
        {
            if (light->GetShadows().m_Type != 0)
                importance *= 16.0f;
        }
        else
            importance *= light->AttenuationAt(SqrMagnitude(centre - light->GetWorldPosition()));
        // The offset of 1000 ranks by render mode before brightness: an importance of 0.5 becomes
        // 1000.5 in mode 1, stays 0.5 in mode 0 and becomes -999.5 in mode 2. ComputeBlendWeight
        // relies on the resulting gaps.
        if (light->GetRenderMode() == 1)
            importance += 1000.0f;
        else if (light->GetRenderMode() == 2)
            importance -= 1000.0f;
        records[count++] = LightImportance{light, importance, visible.inView};
    }
    // Lights of equal importance may come out in either order, as std::sort is not stable.
    std::sort(records, records + count,
              [](const LightImportance& a, const LightImportance& b) { return a.importance > b.importance; });
    out.Rewind(first + static_cast<size_t>(count) * sizeof(LightImportance));
    if (firstOffset != nullptr)
        *firstOffset = first;
    return count;
}

size_t LightManager::SetupForwardObjectLights(const TransformInfo& node, uint32_t layerMask, bool lightmapped,
                                            bool dualLightmaps, bool vertexFallback, int32_t pixelLightCount,
                                            bool noPixelLights, const ColorRGBAf& ambient, GrowableBuffer& lightData,
                                            GrowableBuffer& scratch) const
{
    // Light probes need the level's probe asset, which no level has here: nothing is probe-lit (it
    // would also need lightmaps that are not dual).
    const bool probeLit = false;
    (void)dualLightmaps;
    // scratch must be a different buffer from lightData: the rewind to this mark at the end would
    // otherwise throw the new block away.
    const size_t scratchStart = scratch.GetSize();
    size_t recordsOffset = 0;
    const int32_t n = SelectObjectLights(node, layerMask, scratch, lightmapped || probeLit, &recordsOffset);
    const auto* records = reinterpret_cast<const LightImportance*>(scratch.At(recordsOffset));

    // Room for every record and the one light that may be listed twice (the blended last pixel light).
    const size_t blockOffset = lightData.Allocate(ForwardLightsBlock::SizeWithLights(n + 1), alignof(ForwardLightsBlock));
    auto* block = reinterpret_cast<ForwardLightsBlock*>(lightData.At(blockOffset));
    std::memset(block->sh, 0, sizeof(block->sh));
    block->mainLight = nullptr;
    block->addLightCount = 0;
    block->vertexLightCount = 0;
    block->lastAddLightBlend = 1.0f;
    block->lastVertexLightBlend = 1.0f;
    Light** lights = reinterpret_cast<Light**>(block + 1);

    if (vertexFallback)
    {
        // Takes the most important lights whatever their type or inView, at most eight and no more
        // than the device offers. On this path sh stays zero and mainLight null, so the ambient
        // colour is not part of the block.
        const int32_t count = std::min({n, GetGraphicsCaps().maxLights, 8});
        for (int32_t i = 0; i < count; ++i)
            lights[i] = records[i].light;
        block->vertexLightCount = std::max(count, 0);
        lightData.Rewind(blockOffset + ForwardLightsBlock::SizeWithLights(block->vertexLightCount));
        scratch.Rewind(scratchStart);
        return blockOffset;
    }

    Light* mainLight = m_MainLight;
    if (mainLight != nullptr && ((mainLight->GetCullingMask() & layerMask) == 0 || HasCookie(*mainLight) ||
                                 (probeLit && mainLight->GetEffectiveLightmapping() == 1)))
        mainLight = nullptr;
    block->mainLight = mainLight;
    // 3.5449078 cancels the 0.28209478 that SetSHParameters applies to the first coefficient: an
    // ambient red of 0.2 is stored as 0.709 and comes out as 0.2.
    for (int32_t c = 0; c < 3; ++c)
        block->sh[c] = (c == 0 ? ambient.r : c == 1 ? ambient.g : ambient.b) * 3.5449078f;

    Light* vertexLights[5];
    int32_t vertexCount = 0;
    int32_t pixelCount = 0;
    int32_t lastPixel = -1;
    for (int32_t j = 0; j < n; ++j)
    {
        Light* light = records[j].light;
        const int32_t renderMode = light->GetRenderMode();
        const bool realtimeOnLightmapped = lightmapped && light->GetEffectiveLightmapping() == 0;
        // Skipped because mainLight already names it. On a lightmapped object a main light with
        // lightmapping 0 is not skipped and goes on to the pixel test.
        if (light == block->mainLight && !realtimeOnLightmapped)
            continue;
        bool toVertexOrSH = false;
        if (block->mainLight == nullptr && light->GetType() == kLightDirectional)
        {
            if (renderMode == 2)
                toVertexOrSH = true;
            else if (!HasCookie(*light) && !realtimeOnLightmapped)
            {
                // The records are sorted, so the first directional light to get here is the most
                // important one that qualifies.
                block->mainLight = light;
                continue;
            }
        }
        // Mode 1 ignores the limit but still uses it up: with a limit of 2 and three mode 1 lights
        // in view, all three are drawn per pixel and a mode 0 light goes on to the vertex or SH
        // path.
        if (!toVertexOrSH && (renderMode == 1 || (renderMode != 2 && pixelCount < pixelLightCount)) && !noPixelLights)
        {
            // A light out of view takes no slot, so the next one can have it, and it is not passed
            // on to vertex or SH lighting either.
            if (records[j].inView)
            {
                lights[pixelCount++] = light;
                // Only a light that fills the last slot without being mode 1 can be blended.
                // Otherwise lastPixel stays -1, which ComputeBlendWeight rejects.
                if (pixelCount == pixelLightCount && renderMode != 1)
                    lastPixel = j;
            }
            continue;
        }
        if (lightmapped)
            continue;
        // Directional lights go to SH because the vertex slots carry a position and no direction.
        // Once four vertex lights are chosen, the remaining lights go there too.
        if (light->GetType() == kLightDirectional || vertexCount == 4)
            AddLightToSH(node, *light, block->sh, 1.0f);
        else
            vertexLights[vertexCount++] = light;
    }

    // Blending: the last per-pixel light fades out of the per-pixel set as its importance nears the
    // next light's, and the same share is given back through the SH or as a vertex light.
    int32_t k = pixelCount + vertexCount - 1;
    if (ComputeBlendWeight(records, n, lastPixel, block->lastAddLightBlend) && !lightmapped)
    {
        Light* last = records[lastPixel].light;
        if (last->GetType() == kLightDirectional)
            AddLightToSH(node, *last, block->sh, 1.0f - block->lastAddLightBlend);
        else
        {
            // SetupForwardBaseLights weighs slot 0 by 1 - lastAddLightBlend, so the blended light
            // goes in front and the others move up by one. The array has a fifth slot for this
            // move; with four lights already there, the last of them drops out.
            for (int32_t i = vertexCount; i > 0; --i)
                vertexLights[i] = vertexLights[i - 1];
            vertexLights[0] = last;
            if (++vertexCount == 5)
            {
                vertexCount = 4;
                --k;
            }
        }
    }
    if (vertexCount > 0)
    {
        block->lastVertexLightBlend = 1.0f;
        ComputeBlendWeight(records, n, k, block->lastVertexLightBlend);
    }
    for (int32_t i = 0; i < vertexCount; ++i)
        lights[pixelCount + i] = vertexLights[i];
    block->addLightCount = pixelCount;
    block->vertexLightCount = vertexCount;
    lightData.Rewind(blockOffset + ForwardLightsBlock::SizeWithLights(pixelCount + vertexCount));
    scratch.Rewind(scratchStart);
    return blockOffset;
}

// The block is a header followed by exactly count light pointers in order of importance. On a
// lightmapped object the selection leaves out lights with lightmapping 1.
size_t LightManager::SetupVertexLitObjectLights(const TransformInfo& node, uint32_t layerMask, bool lightmapped,
                                              GrowableBuffer& lightData, GrowableBuffer& scratch) const
{
    const size_t scratchStart = scratch.GetSize();
    size_t recordsOffset = 0;
    const int32_t n = SelectObjectLights(node, layerMask, scratch, lightmapped, &recordsOffset);
    const auto* records = reinterpret_cast<const LightImportance*>(scratch.At(recordsOffset));
    const int32_t count = std::max(std::min({n, GetGraphicsCaps().maxLights, 8}), 0);
    const size_t offset =
        lightData.Allocate(sizeof(VertexLightsBlock) + sizeof(Light*) * static_cast<size_t>(count), alignof(Light*));
    auto* block = reinterpret_cast<VertexLightsBlock*>(lightData.At(offset));
    block->lightCount = count;
    Light** lights = reinterpret_cast<Light**>(block + 1);
    for (int32_t i = 0; i < count; ++i)
        lights[i] = records[i].light;
    scratch.Rewind(scratchStart);
    return offset;
}

// Adds the light to nine coefficients per colour channel, laid out as sh[3 * i + c]. The whole
// object gets one direction and one strength, so this lighting does not change with position
// across it.
void LightManager::AddLightToSH(const TransformInfo& node, const Light& light, float sh[27], float weight)
{
    const Vector3f centre = node.worldAABB.GetCenter();
    Vector3f direction;
    float intensity = light.GetIntensity();
    if (light.GetType() == kLightDirectional)
        direction = -LightForward(light);
    else
    {
        float invLength = 0.0f;
        direction = NormalizeRobust(light.GetWorldPosition() - centre, invLength);
        // The object's size in world units: its local extents undone by the inverse scale.
        const float r2 = SqrMagnitude(node.localAABB.GetExtent() / node.invScale);
        const float range2 = light.GetRange() * light.GetRange();
        if (r2 > range2)
            intensity *= range2 / r2;
        // Never measured closer than the object's own radius, so a light inside a large object is
        // not taken at nearly full strength: with radius 4 and the light 1 away, the attenuation
        // is read at 16 and not at 1.
        intensity *= light.AttenuationAt(std::max(r2, SqrMagnitude(centre - light.GetWorldPosition())));
    }
    const ColorRGBAf converted = light.GetConvertedColor();
    const float color[3] = {converted.r * intensity, converted.g * intensity, converted.b * intensity};
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[9] = {0.2820948f,
                            -0.4886025f * y,
                            0.4886025f * z,
                            -0.4886025f * x,
                            1.0925485f * x * y,
                            -1.0925485f * y * z,
                            0.9461747f * (z * z - 0.33333334f),
                            -1.0925485f * x * z,
                            0.5462742f * (x * x - y * y)};
    // With color[0] and weight at 1, sh[0] gains 0.2820948 x 2 x 2.956793 = 1.668. The 2 matches
    // the doubled intensity SetupForwardBaseLights gives the vertex lights.
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t c = 0; c < 3; ++c)
            sh[3 * i + c] += basis[i] * color[c] * 2.0f * weight * 2.956793f;
}

// --- Device set-up ---

bool ComputeBlendWeight(const LightImportance* records, int32_t count, int32_t index, float& weight)
{
    // A false return leaves weight as the caller set it. The light needs a neighbour on both
    // sides, so the first and the last record are never blended.
    if (index < 1 || index > count - 2)
        return false;
    const float difference = records[index - 1].importance - records[index + 1].importance;
    // The render mode offset opens gaps like this: 1000.5 beside 0.2 differs by 1000.3, and no
    // blending is done across it.
    if (difference >= 1000.0f)
        return false;
    // Importances 3, 2 and 1 give 1 / 2.001, about 0.5. The weight nears 0 as the light sinks to
    // the next one's importance, so the two can swap places without a visible jump. The 0.001
    // keeps three equal importances from dividing by zero.
    weight = std::clamp((records[index].importance - records[index + 1].importance) / (difference + 0.001f), 0.0f, 1.0f);
    return true;
}

void SetSHParameters(GfxDevice& device, const float sh[27])
{
    static const int32_t shA[3] = {VectorIndex("zentro_SHAr"), VectorIndex("zentro_SHAg"), VectorIndex("zentro_SHAb")};
    static const int32_t shB[3] = {VectorIndex("zentro_SHBr"), VectorIndex("zentro_SHBg"), VectorIndex("zentro_SHBb")};
    static const int32_t shC = VectorIndex("zentro_SHC");
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    auto C = [&](int32_t i, int32_t c) { return sh[3 * i + c]; };
    for (int32_t c = 0; c < 3; ++c)
    {
        // 0.07884789 is a third of 0.23654369: it carries the -1/3 in coefficient 6's z * z - 1/3
        // into the constant term.
        if (shA[c] >= 0)
            params.SetVectorParam(shA[c], Vector4f(-0.32573497f * C(3, c), -0.32573497f * C(1, c), 0.32573497f * C(2, c),
                                                   0.28209478f * C(0, c) - 0.07884789f * C(6, c)));
        if (shB[c] >= 0)
            params.SetVectorParam(shB[c], Vector4f(0.2731371f * C(4, c), -0.2731371f * C(5, c), 0.23654369f * C(6, c),
                                                   -0.2731371f * C(7, c)));
    }
    if (shC >= 0)
        params.SetVectorParam(shC, Vector4f(0.13656855f * C(8, 0), 0.13656855f * C(8, 1), 0.13656855f * C(8, 2), 1.0f));
}

void SetupForwardBaseLights(GfxDevice& device, const ForwardLightsBlock& block)
{
    static const int32_t posX = VectorIndex("zentro_4LightPosX0");
    static const int32_t posY = VectorIndex("zentro_4LightPosY0");
    static const int32_t posZ = VectorIndex("zentro_4LightPosZ0");
    static const int32_t atten = VectorIndex("zentro_4LightAtten0");
    static const int32_t colors[4] = {VectorIndex("zentro_LightColor0"), VectorIndex("zentro_LightColor1"),
                                      VectorIndex("zentro_LightColor2"), VectorIndex("zentro_LightColor3")};
    static const int32_t lightPos = VectorIndex("_WorldSpaceLightPos0");
    static const int32_t lightColor = VectorIndex("_LightColor0");
    static const int32_t lightMatrix = MatrixIndex("_LightMatrix0");
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();

    SetSHParameters(device, block.sh);

    const int32_t vertexCount = block.vertexLightCount;
    if (vertexCount > 0)
    {
        Light* const* vertexLights = block.GetVertexLights();
        Vector4f x(0, 0, 0, 0), y(0, 0, 0, 0), z(0, 0, 0, 0), attenuation(1, 1, 1, 1);
        float* xs = &x.x;
        float* ys = &y.x;
        float* zs = &z.x;
        float* as = &attenuation.x;
        // Runs over all four slots, so that unused ones are written as black and do not keep an
        // earlier object's light.
        for (int32_t j = 0; j < 4; ++j)
        {
            Vector4f color(0, 0, 0, 0);
            if (j < vertexCount)
            {
                const Light& light = *vertexLights[j];
                float factor = 2.0f * light.GetIntensity();
                if (j == 0 && block.lastAddLightBlend != 1.0f)
                    factor *= 1.0f - block.lastAddLightBlend;
                else if (j == vertexCount - 1)
                    factor *= block.lastVertexLightBlend;
                const ColorRGBAf converted = light.GetConvertedColor();
                color = Vector4f(converted.r * factor, converted.g * factor, converted.b * factor, converted.a * factor);
                as[j] = 25.0f / (light.GetRange() * light.GetRange());
                const Vector3f& position = light.GetWorldPosition();
                xs[j] = position.x;
                ys[j] = position.y;
                zs[j] = position.z;
            }
            if (colors[j] >= 0)
                params.SetVectorParam(colors[j], color);
        }
        if (posX >= 0)
            params.SetVectorParam(posX, x);
        if (posY >= 0)
            params.SetVectorParam(posY, y);
        if (posZ >= 0)
            params.SetVectorParam(posZ, z);
        if (atten >= 0)
            params.SetVectorParam(atten, attenuation);
        EnableShaderKeyword(kKeywordVertexLightOn);
    }
    else
        DisableShaderKeyword(kKeywordVertexLightOn);

    const Light* mainLight = block.mainLight;
    if (mainLight == nullptr)
    {
        // Black makes this light add nothing; the direction, matrix and keyword are left as they
        // were.
        if (lightColor >= 0)
            params.SetVectorParam(lightColor, Vector4f(0, 0, 0, 0));
        return;
    }
    const Vector3f back = -LightForward(*mainLight);
    if (lightPos >= 0)
        params.SetVectorParam(lightPos, Vector4f(back.x, back.y, back.z, 0.0f));
    if (lightMatrix >= 0)
    {
        // Starts from the value in place, because ComputeTextureMatrix leaves it alone for a light
        // without a light texture.
        Matrix4x4f texture = params.GetMatrixParam(lightMatrix);
        mainLight->ComputeTextureMatrix(mainLight->GetWorldToLightMatrix(), texture);
        params.SetMatrixParam(lightMatrix, texture);
    }
    mainLight->SetLightKeyword();
    mainLight->SetLightColorAndTexture(1.0f);
}

void SetupVertexLights(GfxDevice& device, int32_t count, Light* const* lights)
{
    // A negative count becomes 0, and then no slot is set up. DisableLights is told where the used
    // slots end, so lights of an earlier draw do not linger.
    const int32_t limit = std::max(std::min(count, GetGraphicsCaps().maxLights), 0);
    for (int32_t i = 0; i < limit; ++i)
        lights[i]->SetupVertexLight(i);
    device.DisableLights(limit);
}
