#pragma once
// The stored form of a compressed clip's rotation curve: key times in hundredths of a second
// (differences from the previous key), rotations in 32 bits each and slopes in 6 bits per
// component. Expansion checks the record's own consistency first and refuses a record whose
// parts disagree, so nothing outside its data or the curve's keys is read or written.

#include <string>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"

struct QuaternionCurve;

struct CompressedAnimationCurve
{
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    std::string m_Path;

    static constexpr int kSlopeBitSize = 6;

    void CompressQuaternionCurve(const QuaternionCurve& source);
    // False (and problem filled, naming the field and the values) when the record is inconsistent;
    // the curve is then left as it was.
    bool DecompressQuaternionCurve(QuaternionCurve& destination, std::string& problem) const;
    bool CheckConsistency(std::string& problem) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
