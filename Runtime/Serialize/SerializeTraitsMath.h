/*
 * Describes to every kind of transfer pass how vectors, colours, boxes and matrices are laid out
 * in the stream. Each specialisation passes its members to the functor one by one, and the order
 * of those calls fixes the stream layout. Two constants let a pass take a shorter way: one tells
 * the remapping pass to skip the type, the other lets arrays move as a block. The second holds
 * only while the member order equals the memory order, which is why the matrix turns it off.
 */
#pragma once
// Transfer of the math value types: their members in order, as floats.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Types made of floats only, whose stream form is their memory form.
template <class T>
struct SerializeTraitsForFloatStruct
{
    // ReferenceRemapper tests this at compile time and then never calls Transfer for the type.
    static constexpr bool kMightContainReferences = false;
    // Block and member-by-member transfer must give the same bytes, so a specialisation built on
    // this has to list its members in memory order.
    static constexpr bool kStoredAsMemory = true;
};

template <>
struct SerializeTraits<Vector2f> : SerializeTraitsForFloatStruct<Vector2f>
{
    // Padding or an extra member would end up in the stream when an array moves as a block; the
    // size check stops that at compile time. It does not notice members that merely changed
    // places.
    static_assert(sizeof(Vector2f) == 2 * sizeof(float));
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template <>
struct SerializeTraits<Vector3f> : SerializeTraitsForFloatStruct<Vector3f>
{
    static_assert(sizeof(Vector3f) == 3 * sizeof(float));
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        // Vector3f is the only type here that adds a meta flag of its own; ReferenceRemapper
        // ignores such calls.
        transfer.AddMetaFlag(kVector3fNodeFlag);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template <>
struct SerializeTraits<Vector4f> : SerializeTraitsForFloatStruct<Vector4f>
{
    static_assert(sizeof(Vector4f) == 4 * sizeof(float));
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

// The fields and bytes are the same as for Vector4f; only the type name tells the two apart.
template <>
struct SerializeTraits<Quaternionf> : SerializeTraitsForFloatStruct<Quaternionf>
{
    static_assert(sizeof(Quaternionf) == 4 * sizeof(float));
    static const char* GetTypeString() { return "Quaternionf"; }
    template <class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <>
struct SerializeTraits<Rectf> : SerializeTraitsForFloatStruct<Rectf>
{
    static_assert(sizeof(Rectf) == 4 * sizeof(float));
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template <>
struct SerializeTraits<ColorRGBAf> : SerializeTraitsForFloatStruct<ColorRGBAf>
{
    static_assert(sizeof(ColorRGBAf) == 4 * sizeof(float));
    // ColorRGBA32 reports this name too, although it takes 4 bytes instead of 16. Only the fields
    // below the name, four floats or one "rgba", distinguish them.
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

// The 32-bit colour: one 4-byte field "rgba" holding the bytes r, g, b, a in memory order.
template <>
struct SerializeTraits<ColorRGBA32>
{
    static_assert(sizeof(ColorRGBA32) == 4);
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainReferences = false;
    // Holds because the packed value below has r in its lowest byte, which comes first in
    // little-endian memory.
    static constexpr bool kStoredAsMemory = true;
    template <class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        // Little-endian, so the stream holds the bytes r, g, b, a.
        unsigned int rgba = data.r | (data.g << 8) | (data.b << 16) | (static_cast<unsigned int>(data.a) << 24);
        // The bytes 1, 2, 3, 4 for r, g, b, a pack to 0x04030201. Alpha is made unsigned before
        // its shift because 128 or more, shifted by 24, does not fit a signed int.
        transfer.Transfer(rgba, "rgba");
        // Other passes leave the colour untouched; each cast to uint8_t keeps just the low byte of
        // the shifted value.
        if constexpr (TransferFunction::IsReading())
            data = ColorRGBA32(uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24));
    }
};

template <>
struct SerializeTraits<AABB> : SerializeTraitsForFloatStruct<AABB>
{
    static_assert(sizeof(AABB) == 6 * sizeof(float));
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        // Both members go through the Vector3f traits, giving two nested nodes of three floats, 24
        // bytes in all.
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

// Sixteen floats eRC (row R, column C) transferred row by row, although the matrix is held column
// by column: e01 is the float at offset 16.
template <>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool kMightContainReferences = false;
    // Copying the memory as a block would write the columns as rows, so even an array of matrices
    // must go element by element.
    static constexpr bool kStoredAsMemory = false;
    template <class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[4][4] = {{"e00", "e01", "e02", "e03"},
                                                 {"e10", "e11", "e12", "e13"},
                                                 {"e20", "e21", "e22", "e23"},
                                                 {"e30", "e31", "e32", "e33"}};
        // The column runs fastest: the second float in the stream is Get(0, 1), which is the fifth
        // in memory. Swapping the loops would change the stream order.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row][column]);
    }
};
