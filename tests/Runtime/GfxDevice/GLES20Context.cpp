/*
 * Opens one headless ES 2.0 context before the tests run and closes it after them, through a
 * global gtest environment. SetUp opens the surface first and then loads the function table. A
 * failure leaves s_Surface null and the reason in s_Error for the tests to report.
 */
#include "GLES20Context.h"

#include <memory>
#include <string>

#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "support/GLTestSupport.h"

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
        const ::testing::AssertionResult opened = GLTestSupport::OpenHeadlessContext(2, "2.0", s_Surface);
        if (!opened)
        {
            s_Error = opened.message();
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
        // The context goes before the surface that holds it; after a failed SetUp there is nothing
        // to destroy.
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
