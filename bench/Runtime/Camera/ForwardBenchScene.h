#pragma once
// What the forward-rendering benchmarks share: the classes a lit scene of mesh renderers needs,
// the sample shader texts, box meshes, and the offscreen target that stands in for the screen.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternionf.h"

class GfxDeviceGLES20;
class Mesh;
namespace Host
{
class GLSurface;
}

// A headless OpenGL ES 2.0 context made current in surface and the device on it, installed as the
// graphics device; null, with the reason printed, when either cannot be had.
GfxDeviceGLES20* OpenForwardBenchDevice(std::unique_ptr<Host::GLSurface>& surface);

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

// Managers in their slots and game objects with a transform and components, made as a level's
// loading would make them; the game objects are kept for their activation.
struct ForwardBenchObjects
{
    template <class T>
    T* Make(int32_t slot)
    {
        auto* manager = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        manager->Reset();
        SetManagerSlot(slot, manager);
        return manager;
    }

    template <class T>
    T* Add(Zentro::GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    Zentro::GameObject* MakeGameObject(const Vector3f& position, const Quaternionf& rotation)
    {
        auto* gameObject =
            static_cast<Zentro::GameObject*>(Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        Transform* transform = Add<Transform>(gameObject);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        gameObjects.push_back(gameObject);
        return gameObject;
    }

    std::vector<Zentro::GameObject*> gameObjects;
};
