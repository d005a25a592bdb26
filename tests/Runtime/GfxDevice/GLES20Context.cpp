#include "GLES20Context.h"

#include <memory>
#include <string>

#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

namespace GLES20Test
{
namespace
{
std::unique_ptr<Host::GLSurface> s_Surface;
std::string s_Error;

class ContextEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Host::GLSurfaceConfig config;
        config.kind = Host::GLSurfaceKind::kHeadless;
        s_Surface = Host::GLSurface::Create(config, s_Error);
        if (s_Surface == nullptr)
        {
            s_Error = "no headless GL surface: " + s_Error;
            return;
        }
        if (!s_Surface->CreateContext(2, s_Error) || !s_Surface->MakeCurrent())
        {
            s_Error = "no OpenGL ES 2.0 context: " + s_Error;
            s_Surface.reset();
            return;
        }
        std::string missing;
        if (!GetGLES20Functions().Load(missing))
        {
            s_Error = "GL entry points missing: " + missing;
            s_Surface.reset();
        }
    }
    void TearDown() override
    {
        if (s_Surface != nullptr)
            s_Surface->DestroyContext();
        s_Surface.reset();
    }
};

const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ContextEnvironment);
}

Host::GLSurface& Surface()
{
    return *s_Surface;
}

bool IsOpen()
{
    return s_Surface != nullptr;
}

const std::string& OpenError()
{
    return s_Error;
}
}
