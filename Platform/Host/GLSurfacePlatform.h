#pragma once
// What a GLSurface back end does: hold the window (or its headless stand-in), make and bind the
// context, look up GL entry points and show a finished renderbuffer. Only the surface's own
// source files include this header.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Host/GLSurface.h"

namespace Host
{
struct GLSurfaceFunctions;

class GLSurfacePlatform
{
public:
    virtual ~GLSurfacePlatform() = default;

    virtual bool CreateContext(int api, std::string& error) = 0;
    virtual void DestroyContext() = 0;
    virtual bool HasContext() const = 0;
    virtual bool MakeCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    virtual GLCurrentContext GetCurrentContext() const = 0;
    virtual void RestoreContext(const GLCurrentContext& previous) = 0;
    virtual void* GetProcAddress(const char* name) = 0;

    virtual bool SetViewBounds(int width, int height) = 0;
    virtual void ShowWindow() = 0;
    // Shows the renderbuffer (width x height pixels) with the context current; the GL bindings
    // are as they were afterwards.
    virtual bool Present(const GLSurfaceFunctions& gl, uint32_t renderbuffer, int width, int height) = 0;
};

std::unique_ptr<GLSurfacePlatform> CreateHeadlessGLSurfacePlatform(const GLSurfaceConfig& config, std::string& error);
std::unique_ptr<GLSurfacePlatform> CreateWindowGLSurfacePlatform(const GLSurfaceConfig& config, std::string& error);
}
