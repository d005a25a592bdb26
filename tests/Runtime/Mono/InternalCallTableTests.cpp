// The internal-call table against the engine assembly: every external method of ZentroEngine.dll
// (found by reflection over its metadata) has a row, every row names an external method of the
// assembly, each name once, in the registration order, and the runtime binds each to its body.

#include <gtest/gtest.h>

#include <mono/metadata/loader.h>
#include <mono/metadata/tokentype.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BehaviourTestSupport.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
// The implementation flag of a method bound by name to a native body (ECMA-335, MethodImplAttributes).
constexpr uint32_t kMethodImplInternalCall = 0x1000;

// Shared base of the table tests. They compare two independent lists: the methods that the
// assembly's metadata marks as internal calls, gathered by ExternalMethods, and the rows that
// GetInternalCallTable returns. Both sides are matched as plain text, so the names built here must
// have exactly the form the table uses.
class InternalCallTable : public BehaviourFixture
{
protected:
    // "Namespace.Class::method" of every internal-call method of the engine assembly.
    std::map<std::string, MonoMethod*> ExternalMethods()
    {
        // The key holds no parameter types, so overloads of one external method share a single
        // entry, and emplace keeps the first one met.
        std::map<std::string, MonoMethod*> methods;
        MonoImage* image = m_Manager->GetEngineImage();
        EXPECT_NE(image, nullptr);
        // The expectation above records the failure but doesn't stop the function, so the null
        // image must be turned away before it is read. The caller then gets an empty map.
        if (image == nullptr)
            return methods;
        const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
        // Metadata rows are numbered from 1, and a token is the table's tag combined with the row
        // number: row 3 of the type table gives 0x02000003. Counting from 0 would ask for a token
        // that names no type and miss the last row.
        for (int row = 1; row < rows + 1; ++row)
        {
            MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | static_cast<uint32_t>(row));
            // A type that can't be loaded adds no methods, so a table row for one of them later
            // fails as having no external method.
            if (klass == nullptr)
                continue;
            const std::string nameSpace = mono_class_get_namespace(klass);
            // The dot is added only when there is a namespace: "ZentroEngine" and "Camera" give
            // "ZentroEngine.Camera", while a type without a namespace keeps its bare name.
            const std::string className = (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(klass);
            // The iterator has to start as null for each class; Mono keeps its position in it and
            // returns null after the last method.
            void* iterator = nullptr;
            while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
            {
                uint32_t implementationFlags = 0;
                // The return value holds the ordinary method flags such as visibility. The
                // internal-call bit is in the implementation flags, which come back through the
                // pointer.
                mono_method_get_flags(method, &implementationFlags);
                if ((implementationFlags & kMethodImplInternalCall) != 0)
                    methods.emplace(className + "::" + mono_method_get_name(method), method);
            }
        }
        return methods;
    }

    // Works on its own copy of the text. The unsigned char parameter matters because tolower is
    // undefined for negative values other than EOF.
    static std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }
};

TEST_F(InternalCallTable, EveryExternalMethodHasARowAndEveryRowAnExternalMethod)
{
    const std::map<std::string, MonoMethod*> external = ExternalMethods();
    // With an empty map the loop over external methods further down would check nothing and pass.
    EXPECT_FALSE(external.empty());
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    std::set<std::string> registered;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_NE(rows[i].body, nullptr) << rows[i].name;
        // The insertion reports false when the name is already in the set, which is how a second
        // row of the same name is found.
        EXPECT_TRUE(registered.insert(rows[i].name).second) << "registered twice: " << rows[i].name;
        EXPECT_TRUE(external.count(rows[i].name) == 1) << "no external method of that name: " << rows[i].name;
    }
    for (const auto& [name, method] : external)
    {
        EXPECT_TRUE(registered.count(name) == 1) << "external method without a native body: " << name;
        // The runtime bound the method to the row's body.
        for (size_t i = 0; i < count; ++i)
        {
            // The scan doesn't stop at the first match, so if a name had two rows with different
            // bodies, at least one comparison would fail.
            if (name == rows[i].name)
            {
                EXPECT_EQ(mono_lookup_internal_call(method), rows[i].body) << name;
            }
        }
    }
}

// The rendering, mesh and camera calls by name: each is an external method of the assembly and
// has its row, so a misspelt name on either side shows here rather than as a missing body.
TEST_F(InternalCallTable, RenderingMeshAndCameraCallsAreBoundBothWays)
{
    // These lists leave out the namespace, which the loop at the end of the test puts in front of
    // each name.
    static const char* const kRendering[] = {
        "Renderer::get_enabled", "Renderer::set_enabled", "Renderer::set_castShadows", "Renderer::set_receiveShadows",
        "Renderer::get_material", "Renderer::set_material", "Renderer::set_sharedMaterial",
        "Renderer::get_sharedMaterial", "Renderer::get_materials", "Renderer::set_materials",
        "Material::Internal_CreateWithShader", "Material::get_shader", "Material::set_shader", "Material::GetColor",
        "Material::INTERNAL_CALL_SetColor", "Material::GetTexture", "Material::SetTexture", "Shader::Find",
        "Texture::Internal_GetWidth", "Texture::Internal_GetHeight", "Texture2D::Internal_Create",
        "RenderTexture::Internal_CreateRenderTexture", "RenderTexture::Internal_GetWidth",
        "RenderTexture::Internal_GetHeight", "RenderTexture::Internal_SetWidth", "RenderTexture::Internal_SetHeight",
        "RenderTexture::set_format", "RenderTexture::set_depth", "RenderTexture::Internal_SetSRGBReadWrite",
        "RenderTexture::set_isPowerOfTwo", "Screen::get_width", "Screen::get_height", "Screen::set_showCursor",
        "Screen::set_lockCursor", "QualitySettings::get_activeColorSpace", "Graphics::DrawTexture",
        "LineRenderer::INTERNAL_CALL_SetWidth", "LineRenderer::INTERNAL_CALL_SetColors",
        "LineRenderer::INTERNAL_CALL_SetVertexCount", "LineRenderer::INTERNAL_CALL_SetPosition",
        "ParticleEmitter::set_emit", "ParticleEmitter::get_minEmission", "ParticleEmitter::get_maxEmission",
        "ParticleEmitter::Emit2", "ParticleEmitter::INTERNAL_CALL_ClearParticles", "ParticleAnimator::set_autodestruct",
    };
    static const char* const kMesh[] = {
        "Mesh::Internal_Create", "Mesh::Clear", "Mesh::get_vertices", "Mesh::set_vertices", "Mesh::get_normals",
        "Mesh::set_normals", "Mesh::get_tangents", "Mesh::set_tangents", "Mesh::get_uv", "Mesh::set_uv",
        "Mesh::get_uv2", "Mesh::set_uv2", "Mesh::get_colors", "Mesh::set_colors", "Mesh::get_colors32",
        "Mesh::set_colors32", "Mesh::get_vertexCount", "Mesh::get_subMeshCount", "Mesh::set_subMeshCount",
        "Mesh::get_triangles", "Mesh::set_triangles", "Mesh::GetTriangles", "Mesh::SetTriangles",
        "Mesh::GetTriangleStrip", "Mesh::SetTriangleStrip", "Mesh::SetTrianglesDontRebuildCollisionTriangles",
        "Mesh::get_bindposes", "Mesh::set_bindposes", "Mesh::get_boneWeights", "Mesh::set_boneWeights",
        "Mesh::INTERNAL_get_bounds", "Mesh::INTERNAL_set_bounds", "Mesh::INTERNAL_CALL_RecalculateBounds",
        "Mesh::INTERNAL_CALL_RecalculateNormals", "Mesh::Optimize", "Mesh::CombineMeshes", "MeshFilter::get_mesh",
        "MeshFilter::get_sharedMesh", "MeshFilter::set_sharedMesh",
    };
    static const char* const kCamera[] = {
        "Camera::get_fieldOfView", "Camera::set_fieldOfView", "Camera::get_nearClipPlane", "Camera::set_nearClipPlane",
        "Camera::set_farClipPlane", "Camera::set_orthographicSize", "Camera::set_orthographic", "Camera::set_depth",
        "Camera::set_aspect", "Camera::set_cullingMask", "Camera::INTERNAL_set_backgroundColor",
        "Camera::INTERNAL_set_pixelRect", "Camera::get_targetTexture", "Camera::set_targetTexture",
        "Camera::set_clearFlags", "Camera::INTERNAL_CALL_WorldToViewportPoint",
        "Camera::INTERNAL_CALL_ScreenToWorldPoint", "Camera::get_main", "Camera::set_layerCullDistances",
    };
    const std::map<std::string, MonoMethod*> external = ExternalMethods();
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    std::set<std::string> registered;
    // The set swallows repeated rows, so a count of 1 below means "at least one row"; repeats are
    // caught by the previous test.
    for (size_t i = 0; i < count; ++i)
        registered.insert(rows[i].name);
    // The three arrays differ in length and therefore in type; copying their pointers into vectors
    // lets one loop walk them all.
    for (const auto& names : {std::vector<const char*>(std::begin(kRendering), std::end(kRendering)),
                              std::vector<const char*>(std::begin(kMesh), std::end(kMesh)),
                              std::vector<const char*>(std::begin(kCamera), std::end(kCamera))})
        for (const char* name : names)
        {
            // "Camera::get_main" becomes "ZentroEngine.Camera::get_main", the form used by both
            // the map and the table.
            const std::string full = std::string("ZentroEngine.") + name;
            EXPECT_EQ(external.count(full), 1u) << "no external method " << full;
            EXPECT_EQ(registered.count(full), 1u) << "no row " << full;
        }
}

TEST_F(InternalCallTable, RowsGoByClassNameWithoutCaseAndConstructorsLast)
{
    size_t count = 0;
    const InternalCallRow* rows = GetInternalCallTable(count);
    // An empty table would leave the loop without a pair to compare, so the test stops here
    // instead of passing.
    ASSERT_GT(count, 0u);
    // Cuts at the first "::" and relies on the name having one. "ZentroEngine.Camera::get_main"
    // gives "ZentroEngine.Camera" and "get_main".
    auto split = [](const std::string& name) {
        const size_t separator = name.find("::");
        return std::make_pair(name.substr(0, separator), name.substr(separator + 2));
    };
    // Comparing neighbours is enough, as an order that holds for every adjacent pair holds for the
    // whole table.
    for (size_t i = 1; i < count; ++i)
    {
        const auto [previousClass, previousMethod] = split(rows[i - 1].name);
        const auto [thisClass, thisMethod] = split(rows[i].name);
        SCOPED_TRACE(std::string(rows[i - 1].name) + " then " + rows[i].name);
        // Within a class the only refused step is from a constructor to another method, so several
        // constructors may follow one another. Between classes the order is strict, which also
        // keeps a class's rows together: in the sequence A, B, A the step from B back to A fails.
        if (previousClass == thisClass)
            EXPECT_FALSE(previousMethod == ".ctor" && thisMethod != ".ctor");
        else
            EXPECT_LT(Lower(previousClass), Lower(thisClass));
    }
}

TEST_F(InternalCallTable, ReceiverCheckRaisesForAMissingReceiver)
{
    // A managed script component that no native component owns.
    MonoObject* orphan = mono_object_new(mono_domain_get(), FixtureClass("Coroutines"));
    // The zero asks for the overload without parameters. The object above was allocated without
    // running its constructor, so nothing has linked it to a native component.
    MonoMethod* stop =
        mono_class_get_method_from_name(m_Manager->FindClass("MonoBehaviour", "ZentroEngine"), "StopAllCoroutines", 0);
    ASSERT_NE(stop, nullptr);
    MonoObject* exception = nullptr;
    // Passing the exception pointer makes Mono hand the managed exception back here. The
    // component-less object goes in as the receiver, and the null argument list fits a method that
    // takes none.
    mono_runtime_invoke(stop, orphan, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
}
}
