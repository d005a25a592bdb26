#include "Runtime/Graphics/ParticleSystem/EmissionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"

EmissionModule::EmissionModule() : ParticleSystemModule(true) {}

template <class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(rate, "rate");
    transfer.Transfer(cnt[0], "cnt0");
    transfer.Transfer(cnt[1], "cnt1");
    transfer.Transfer(cnt[2], "cnt2");
    transfer.Transfer(cnt[3], "cnt3");
    transfer.Transfer(time[0], "time0");
    transfer.Transfer(time[1], "time1");
    transfer.Transfer(time[2], "time2");
    transfer.Transfer(time[3], "time3");
    transfer.Transfer(m_BurstCount, "m_BurstCount");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(EmissionModule)

void EmissionModule::CheckConsistency()
{
    if (!(rate.scalar > 0.0f))
        rate.scalar = 0.0f;
    rate.BuildPolynomials();
    // The count comes from the file while four bursts exist: clamp it before it indexes them.
    m_BurstCount = std::min<uint8_t>(m_BurstCount, kMaxBursts);
    for (int k = 0; k < m_BurstCount; ++k)
        if (!(time[k] > 0.0f))
            time[k] = 0.0f;
}

int32_t EmissionModule::BurstCount(float from, float to) const
{
    int32_t count = 0;
    const int bursts = std::min<int>(m_BurstCount, kMaxBursts);
    for (int k = 0; k < bursts; ++k)
        if (time[k] >= from && time[k] < to)
            count += cnt[k];
    return count;
}

EmissionCount EmissionModule::CalculateEmissionCount(EmissionPair& pair, const Vector3f& emitterVelocity, float t0,
                                                     float t1, float dt, float lengthInSec) const
{
    // A NaN rate (a NaN curve key, or a NaN set at run time) emits nothing rather than poisoning the
    // fraction for good.
    auto rateAt = [this](float x) {
        const float r = rate.Evaluate(x, 1.0f);
        return r > 0.0f ? r : 0.0f;
    };
    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    float amount;
    if (m_Type == kEmissionDistance)
        amount = rateAt(t1 / lengthInSec) * dt * Magnitude(emitterVelocity);
    else if (a > b)
        amount = rateAt(b / lengthInSec) * b + rateAt(1.0f) * (lengthInSec - a);
    else
        amount = rateAt(b / lengthInSec) * (b - a);

    if (!std::isfinite(amount))
        amount = 0.0f;
    pair.spacing = amount >= 1e-4f ? 1.0f / amount : 1.0f;
    // Clamped before the conversion: a huge amount gives a defined count (the particle limit cuts
    // it further), and a fraction already broken by an earlier value starts afresh.
    pair.fraction = pair.fraction + amount;
    if (!(pair.fraction >= 0.0f))
        pair.fraction = 0.0f;
    pair.fraction = std::min(pair.fraction, kMaxEmissionPerStep);
    int32_t count = static_cast<int32_t>(pair.fraction);
    pair.fraction -= static_cast<float>(count);

    EmissionCount result;
    result.rateCount = count;
    if (m_Type != kEmissionDistance)
    {
        if (a > b)
            count += BurstCount(0.0f, b) + BurstCount(a, lengthInSec + 1e-4f);
        else
            count += BurstCount(a, b);
    }
    result.totalCount = count;
    return result;
}
