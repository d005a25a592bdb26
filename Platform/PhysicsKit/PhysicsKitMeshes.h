#pragma once
// The library's side of the kit's meshes; only the kit's sources include this.

#include <btBulletCollisionCommon.h>

#include "Platform/PhysicsKit/PhysicsKit.h"

struct PhysicsKitConvexMesh::Impl
{
};

struct PhysicsKitTriangleMesh::Impl
{
    btTriangleIndexVertexArray* vertexArray = nullptr;
    // Built once; each shape wraps it at unit scale.
    btBvhTriangleMeshShape* shape = nullptr;
};
