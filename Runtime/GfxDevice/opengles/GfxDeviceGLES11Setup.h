#pragma once
// Set-up of the OpenGL ES 1.1 device on the current context: the capability queries over the
// real library, and the device constructor the player shell's factory calls.

#include "Runtime/GfxDevice/GraphicsCaps.h"

class GfxDevice;

// The query table over the current OpenGL ES 1.1 context.
GraphicsCapsQueries GetGLES11CapsQueries();

// Physical memory in MB for the video memory estimate; the shell installs its own query. Null
// restores the system's page count.
using PhysicalMemoryMBQuery = int32_t (*)();
void SetGfxPhysicalMemoryQuery(PhysicalMemoryMBQuery query);

// Fills the capabilities from the current context and makes the device. Until the OpenGL ES 1.1
// device exists this is the null device (renderer kind 7), announced with one warning.
GfxDevice* CreateGLES11Device();
