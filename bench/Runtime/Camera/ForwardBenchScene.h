#pragma once
// What the forward-rendering benchmarks share: the classes a lit scene of mesh renderers needs,
// the sample shader texts, box meshes, and the offscreen target that stands in for the screen.

#include <cstdint>
#include <string>

#include <GLES2/gl2.h>

class Mesh;

// Registers and initialises the native classes of a camera, lights, mesh renderers and their
// materials and shaders, with the message tables and the shader language.
void RegisterForwardBenchClasses();
// The text of a sample shader (content/shaders); the process ends, naming the file, without it.
std::string ForwardBenchShaderText(const char* file);
// A 24-vertex box (four vertices per face, normals and texture coordinates) of the given half size.
Mesh* MakeForwardBenchBox(float half);

// Colour and depth renderbuffers of the given size in a framebuffer that the device takes as its
// main one, and a 1 x 1 white texture as the built-in "white" texture.
struct ForwardBenchTarget
{
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    int32_t whiteTexture = 0;

    void Create(int32_t width, int32_t height);
};
