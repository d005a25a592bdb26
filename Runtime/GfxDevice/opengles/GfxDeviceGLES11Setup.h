#pragma once
// Set-up of the OpenGL ES 1.1 device on the current context: the capability queries over the
// real library, and the device constructor the player shell's factory calls.

#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"

class GfxDevice;

// The query table over the current OpenGL ES 1.1 context.
GraphicsCapsQueries GetGLES11CapsQueries();

// Takes out of the capabilities what the current context lists but refuses on use (vertex array
// objects, compressed formats), with one console line each; the function table must be loaded.
void CheckGLES11AdvertisedFeatures(GraphicsCaps& caps);

// The renderer string the capability queries report instead of the library's (empty: the
// library's), so the branches for other GPUs can be reached on this machine.
void SetGLES11RendererString(const std::string& renderer);

// Loads the function table and fills the capabilities from the current context, then makes the
// OpenGL ES 1.1 device (renderer kind 7); null, with one error naming the missing entry points,
// when the context lacks a required one.
GfxDevice* CreateGLES11Device();
