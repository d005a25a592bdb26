// The four built-in name tables, their aliases and the values of a fresh device.

#include <gtest/gtest.h>

#include "GfxDeviceFixture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
TEST(BuiltinShaderParams, LookupsByTable)
{
    struct Case
    {
        bool (*lookup)(const char*, int*);
        const char* name;
        bool found;
        int index;
    };
    // Names are matched exactly and within one table: "_time" and "White" miss because case
    // counts, and "_Object2World" is found only among the device matrices. Two names may share an
    // index: both names of light 2's attenuation give 14, and zentro_World2Shadow is the same
    // entry as zentro_World2Shadow0.
    const Case cases[] = {
        {&LookupBuiltinVector, "glstate_light2_attenuation", true, 14},
        {&LookupBuiltinVector, "zentro_LightAtten2", true, 14},
        {&LookupBuiltinVector, "glstate_light0_diffuse", true, 0},
        {&LookupBuiltinVector, "glstate_light3_position", true, 7},
        {&LookupBuiltinVector, "_Time", true, 48},
        {&LookupBuiltinVector, "_glesFogParams", true, 95},
        {&LookupBuiltinVector, "_time", false, -1},
        {&LookupBuiltinMatrix, "zentro_World2Shadow", true, 2},
        {&LookupBuiltinMatrix, "zentro_World2Shadow0", true, 2},
        {&LookupBuiltinMatrix, "zentro_World2Shadow3", true, 5},
        {&LookupBuiltinMatrix, "_LightMatrix0", true, 11},
        {&LookupBuiltinDeviceMatrix, "_Object2World", true, 2},
        {&LookupBuiltinDeviceMatrix, "glstate_matrix_mvp", true, 0},
        {&LookupBuiltinDeviceMatrix, "_glesNormalMatrix", true, 15},
        {&LookupBuiltinVector, "_Object2World", false, -1},
        {&LookupBuiltinMatrix, "_Object2World", false, -1},
        {&LookupBuiltinTexEnv, "white", true, 0},
        {&LookupBuiltinTexEnv, "zentro_RandomRotation16", true, 13},
        {&LookupBuiltinTexEnv, "White", false, -1},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, the value the missing names expect, so a failed lookup may leave the index
        // alone or write -1 but must not leave a usable index behind.
        int index = -1;
        EXPECT_EQ(c.found, c.lookup(c.name, &index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
    EXPECT_TRUE(LookupBuiltinVector("_Time", nullptr)) << "the index may be null";
    EXPECT_FALSE(LookupBuiltinVector(nullptr, nullptr));
}

TEST(BuiltinShaderParams, EveryTableNameFindsItsOwnIndex)
{
    // Reads each entry's name and looks it up again. Two entries with the same name would fail
    // here, because one name can give back only one index. The ASSERT stops before the index of a
    // failed lookup is compared.
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(LookupBuiltinVector(GetBuiltinVectorName(i), &index)) << i;
        EXPECT_EQ(i, index) << GetBuiltinVectorName(i);
    }
    for (int i = 0; i < kShaderMatCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(LookupBuiltinMatrix(GetBuiltinMatrixName(i), &index));
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kShaderInstanceMatCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(LookupBuiltinDeviceMatrix(GetBuiltinDeviceMatrixName(i), &index));
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kShaderTexEnvCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(LookupBuiltinTexEnv(GetBuiltinTexEnvName(i), &index));
        EXPECT_EQ(i, index);
    }
    // The tables are global, so this also shows that freeing them does not break lookups made by
    // later tests.
    FreeBuiltinParamTables();
    EXPECT_TRUE(LookupBuiltinVector("_Time", nullptr)) << "a lookup after the free builds the tables again";
}

using FreshDevice = GfxDeviceFixture;

TEST_F(FreshDevice, LightPositionsStartAtOneAndEverythingElseAtZero)
{
    const BuiltinShaderParamValues& values = Device().GetBuiltinParamValues();
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        const Vector4f& v = values.GetVectorParam(i);
        // Indices 4 to 7 are the light positions (glstate_light3_position is 7 above), and each
        // starts as (1, 0, 0, 0).
        EXPECT_EQ(i >= 4 && i <= 7 ? 1.0f : 0.0f, v.x) << GetBuiltinVectorName(i);
        EXPECT_EQ(0.0f, v.y);
        EXPECT_EQ(0.0f, v.z);
        EXPECT_EQ(0.0f, v.w);
    }
    // A fresh matrix is all zeros, not identity: an identity would fail at elements 0, 5, 10 and
    // 15.
    for (int i = 0; i < kShaderMatCount; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(0.0f, values.GetMatrixParam(i)[e]);
    for (int i = 0; i < kShaderTexEnvCount; ++i)
        EXPECT_EQ(0, values.GetTexEnvParam(i).GetTextureID());
}
}
