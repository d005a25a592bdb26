#pragma once
// Set-up of the OpenGL ES 2.0 device on the current context: the capability queries over the
// function table, what the capabilities read of the device besides the context (its generation,
// its system version, and a renderer text that stands for the context's), and the factory.

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"

class GfxDevice;
class GfxDeviceGLES20;

// The query table over the current context, through the loaded function table.
GraphicsCapsQueries GetGLES20CapsQueries();

// Device facts the capabilities read. Unset members ask the platform (GetIPhoneGeneration,
// IsSystemVersionInRange) and the context (GL_RENDERER); tests set them to reach the quirks of
// other GPU families and devices.
struct GLES20DeviceIdentity
{
    int (*deviceGeneration)() = nullptr;
    bool (*systemVersionInRange)(const char* from, const char* below) = nullptr;
    // Replaces GL_RENDERER when not empty.
    std::string renderer;
};
void SetGLES20DeviceIdentity(const GLES20DeviceIdentity& identity);

// Loads the function table from the current context, fills the capabilities and constructs the
// device. Null, with an error naming the missing entry points, when the context lacks one.
GfxDeviceGLES20* CreateGLES20Device();
