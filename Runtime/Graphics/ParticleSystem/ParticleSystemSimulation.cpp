// One particle system's frame: the simulation job (sub-steps, module order, emission, set-up of
// new particles, sub-emitter events), the replay of those events on the main thread, the bounds
// and the sorts.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Math/Rotation.h"

// Runs one system's frame as a job; userData is the ParticleSystem, with m_JobDeltaTime and
// m_JobFixedStep already set. A system that is not playing skips emission and stepping but still
// gets its bounds and sort.
int32_t ParticleSystem::SimulationJob(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    const ParticleSystemConfig& config = *system.m_Config;
    ParticleSystemRuntime& rt = *system.m_Runtime;
    // At most kMaxSimulatedSeconds a frame (a NaN goes on as NaN and fails the step test below).
    const float dt = std::min(system.m_JobDeltaTime * std::max(config.speed, 0.0f), kMaxSimulatedSeconds);
    const float h = ParticleSubStepSize(dt, system.m_JobFixedStep, GetFrameFixedDeltaTime());
    // The negated comparison also catches a NaN step, which would otherwise enter accumulatedTime
    // and stay there. After this return the last frame's bounds and order stand.
    if (!(h >= 0.00001f))
        return 0;
    if (rt.isPlaying)
    {
        rt.accumulatedTime += dt;
        if (rt.distanceEmission)
        {
            // Distance emission runs once for the whole frame, not per sub-step. With a length of
            // 5, a cycle time of 4.9 and 0.3 accumulated, end is 0.2 when looping and 5 when not.
            float end = rt.accumulatedTime + rt.cycleTime;
            end = config.looping ? std::fmod(end, config.lengthInSec) : std::min(end, config.lengthInSec);
            system.EmitParticles(rt.cycleTime, end, dt, true);
        }
        system.SubStepLoop(h);

        // Started afresh each frame, or the factors below would compound. UpdateBounds takes its
        // margin from the product, so this has to come before it.
        rt.sizeBound = system.m_Initial.startSize.scalar;
        rt.sheetColumns = rt.sheetRows = 1;
        if (system.m_Size->enabled)
            rt.sizeBound *= system.m_Size->curve.scalar;
        if (system.m_UV->enabled)
        {
            rt.sheetColumns = system.m_UV->tilesX;
            rt.sheetRows = system.m_UV->tilesY;
        }
        if (system.m_SizeBySpeed->enabled)
            rt.sizeBound *= system.m_SizeBySpeed->curve.scalar;
    }
    system.UpdateBounds();
    if (rt.drawSortMode >= 2)
        system.SortParticles(Matrix4x4f::identity, rt.drawSortMode);
    return 0;
}

// Spends accumulatedTime in steps of h, which must be above zero; SimulationJob has checked that.
// A remainder shorter than h waits for the next frame: 0.05 s with h = 0.02 gives two passes and
// leaves 0.01.
void ParticleSystem::SubStepLoop(float h)
{
    const ParticleSystemConfig& config = *m_Config;
    ParticleSystemRuntime& rt = *m_Runtime;
    if (rt.delayRemaining > 0.0f)
    {
        // The part of the frame beyond the delay is simulated: 0.1 s of delay against 0.25 s gives
        // -0.15, so 0.15 s remain to step. The negative value is read before it is clamped to
        // zero.
        rt.delayRemaining -= rt.accumulatedTime;
        rt.accumulatedTime = std::max(0.0f, -rt.delayRemaining);
        rt.delayRemaining = std::max(0.0f, rt.delayRemaining);
    }
    // The accumulated time is at most a frame's bound and a sub-step: the count is finite. The loop
    // is bounded by it as an integer (one more for the rounding of the float division), so a time
    // that float subtraction can no longer shrink cannot keep it running.
    const int32_t steps = static_cast<int32_t>(std::min(rt.accumulatedTime / h, kMaxSimulatedSeconds / 0.00001f));
    int32_t pass = 0;
    while (rt.accumulatedTime >= h && pass <= steps)
    {
        const float tPrev = rt.cycleTime;
        AdvanceTime(h);
        // The sub-steps still to come after this one: the particles emitted now are back-dated by
        // that many steps of the emitter's motion, so it counts down pass by pass.
        rt.remainingSubSteps = std::max(steps - 1 - pass, 0);
        ++pass;
        const float tNew = rt.cycleTime;
        // Set before EmitParticles, so the pass that reaches the end already emits nothing over
        // time. Requests in pendingEmitCount are still served and living particles go on moving.
        if (!config.looping && tNew >= config.lengthInSec)
        {
            rt.restartPending = true;
            rt.emissionStopped = true;
        }
        // Old particles move first. New ones are aged by their own share of the step in
        // InitializeNewParticles, and updating them here as well would age them twice.
        UpdateParticles(0, h);
        EmitParticles(tPrev, tNew, h, !rt.distanceEmission && !rt.emissionStopped);
        // Taken off last, because SubModule::Update compares accumulatedTime with birthSubLifetime
        // during the step.
        rt.accumulatedTime -= h;
    }
    if (rt.accumulatedTime >= h)
        rt.accumulatedTime = 0.0f;
    // Set-ups outside this loop, from distance emission or a replayed event, must not be
    // back-dated by leftover steps.
    rt.remainingSubSteps = 0;
}

// Moves the cycle clock and ages the events already waiting. An event recorded in the first of
// three passes ends with an age of 2h, which SpawnSubEmitterParticles later makes up for.
void ParticleSystem::AdvanceTime(float h)
{
    const ParticleSystemConfig& config = *m_Config;
    ParticleSystemRuntime& rt = *m_Runtime;
    rt.cycleTime += h;
    for (int32_t i = 0; i < rt.subEmitCount; ++i)
        rt.subEmitBuffer[i].age += h;
    if (config.looping)
    {
        if (rt.cycleTime > config.lengthInSec)
            rt.cycleTime -= config.lengthInSec;
    }
    else
        rt.cycleTime = std::min(rt.cycleTime, config.lengthInSec);
}

// Advances the particles from first to the end by dt. A replayed event passes its first new slot,
// so the target's older particles are left alone.
void ParticleSystem::UpdateParticles(size_t first, float dt)
{
    const ParticleSystemConfig& config = *m_Config;
    ParticleSystemRuntime& rt = *m_Runtime;
    size_t count = m_Particles.GetParticleCount();
    m_Initial.Update(config, rt, m_Particles, first, count, dt);
    if (m_Rotation->enabled)
        m_Rotation->Update(m_Particles, first, count);
    if (m_Velocity->enabled)
        m_Velocity->Update(config, rt, m_Particles, first, count);
    if (m_Force->enabled)
        m_Force->Update(config, rt, m_Particles, first, count, dt);
    if (m_ClampVelocity->enabled)
        m_ClampVelocity->Update(m_Particles, first, count);
    if (m_RotationBySpeed->enabled)
        m_RotationBySpeed->Update(m_Particles, first, count);

    ParticleArrays& p = m_Particles;
    for (size_t i = first; i < count;)
    {
        p.lifetime[i] -= dt;
        if (p.lifetime[i] < 0.0f)
        {
            // KillParticle puts the last particle into slot i, so i stays put and that particle
            // gets its step too.
            KillParticle(i, count);
            continue;
        }
        p.position[i] = p.position[i] + dt * (p.velocity[i] + p.addedVelocity[i]);
        p.rotation[i] += dt * p.angularSpeed[i];
        ++i;
    }
    p.Resize(count);

    if (m_Sub->enabled)
        m_Sub->Update(*this, first, count, dt);
    if (m_Collision->enabled)
    {
        size_t end = count;
        m_Collision->Update(*this, first, end, count, dt);
        p.Resize(count);
    }
}

void ParticleSystem::EmitParticles(float tPrev, float tNew, float dt, bool emitOverTime)
{
    const ParticleSystemConfig& config = *m_Config;
    ParticleSystemRuntime& rt = *m_Runtime;
    int32_t continuous = 0;
    if (emitOverTime && m_Emission.enabled)
    {
        const EmissionCount count = m_Emission.CalculateEmissionCount(rt.emission, rt.sourceVelocity, tPrev, tNew, dt,
                                                                      config.lengthInSec);
        rt.pendingEmitCount += count.totalCount;
        // Only this many of the new particles get a birth offset. With 5 pending, a total of 3 and
        // a rate count of 2, eight are set up and the first two are spread over the step.
        continuous = count.rateCount;
    }
    if (rt.pendingEmitCount > 0)
    {
        const size_t first = ReserveParticles(rt.pendingEmitCount);
        const Matrix4x4f matrix = config.moveWithTransform ? Matrix4x4f::identity : rt.emitterMatrix;
        InitializeNewParticles(rt.emission, rt.sourceVelocity, matrix, first, dt, tNew, continuous);
    }
    // Cleared even when the limit cut the number, so surplus requests are dropped, not retried.
    rt.pendingEmitCount = 0;
}

// Grows the arrays and returns the index of the first new slot. With a limit of 100, 98 alive and
// 5 asked for, it grows to 100 and returns 98; with 120 alive it stays at 120.
size_t ParticleSystem::ReserveParticles(int32_t count)
{
    const size_t old = m_Particles.GetParticleCount();
    const size_t limit = static_cast<size_t>(std::max(m_Initial.maxNumParticles, 0));
    size_t wanted = old + static_cast<size_t>(std::max(count, 0));
    if (wanted > limit)
        wanted = std::max(limit, old);
    m_Particles.Resize(wanted);
    return old;
}

// Sets up the slots from first to the end, which ReserveParticles must have added. Each particle
// gets a birth moment within the step and is simulated from there to the step's end.
void ParticleSystem::InitializeNewParticles(EmissionPair& pair, const Vector3f& v, const Matrix4x4f& matrix,
                                            size_t first, float dt, float tNew, int32_t continuous)
{
    const ParticleSystemConfig& config = *m_Config;
    ParticleSystemRuntime& rt = *m_Runtime;
    ParticleArrays& p = m_Particles;
    // Shape comes second because it turns the velocity and shifts the position already in the
    // slot.
    m_Initial.Start(config, p, matrix, first, tNew);
    if (m_Shape.enabled)
        m_Shape.Start(config, rt, p, matrix, first, tNew);

    size_t count = p.GetParticleCount();
    // The emission index k of the particle in each new slot: a particle killed during its own
    // set-up is replaced by the last new one, which keeps its own birth offset.
    std::vector<int32_t> slotIndex(count - first);
    for (size_t k = 0; k < slotIndex.size(); ++k)
        slotIndex[k] = static_cast<int32_t>(k);

    const float startSpeedTime = tNew / config.lengthInSec;
    for (size_t i = first; i < count;)
    {
        const int32_t k = slotIndex[i - first];
        // The share of the step this particle has already lived. With spacing 0.25 and fraction
        // 0.5, index 2 gives 0.625, or 0.0125 s of a 0.02 s step. Particles past the continuous
        // ones get 0.
        const float m = k < continuous ? (static_cast<float>(k) + pair.fraction) * pair.spacing : 0.0f;
        const float lived = m * dt;
        p.velocity[i] = p.velocity[i] * m_Initial.startSpeed.Evaluate(startSpeedTime, p.randomValue[i]);

        m_Initial.Update(config, rt, p, i, i + 1, lived);
        if (m_Rotation->enabled)
            m_Rotation->Update(p, i, i + 1);
        if (m_Velocity->enabled)
            m_Velocity->Update(config, rt, p, i, i + 1);
        if (m_Force->enabled)
            m_Force->Update(config, rt, p, i, i + 1, lived);
        if (m_ClampVelocity->enabled)
            m_ClampVelocity->Update(p, i, i + 1);
        if (m_RotationBySpeed->enabled)
            m_RotationBySpeed->Update(p, i, i + 1);

        p.velocity[i] = p.velocity[i] + m_Initial.inheritVelocity * v;
        // Moves the birth point back along the emitter's path. With m 0.5, two sub-steps to come,
        // dt 0.02 and v 10 along x, that is 0.5 units.
        p.position[i] = p.position[i] - dt * (m + static_cast<float>(rt.remainingSubSteps)) * v;
        p.lifetime[i] -= lived;
        auto kill = [&]() {
            // Copied before KillParticle lowers count, or count - 1 would name the wrong slot.
            slotIndex[i - first] = slotIndex[count - 1 - first];
            KillParticle(i, count);
        };
        if (p.lifetime[i] < 0.0f)
        {
            kill();
            continue;
        }
        p.position[i] = p.position[i] + lived * (p.velocity[i] + p.addedVelocity[i]);
        p.rotation[i] += lived * p.angularSpeed[i];

        if (m_Sub->enabled)
            m_Sub->Update(*this, i, i + 1, lived);
        if (m_Collision->enabled)
        {
            size_t end = i + 1;
            const size_t before = count;
            m_Collision->Update(*this, i, end, count, lived);
            if (count < before)
            {
                // Killed on impact: the last particle took the slot and keeps its own offset.
                slotIndex[i - first] = slotIndex[before - 1 - first];
                continue;
            }
        }
        ++i;
    }
    p.Resize(count);
}

// Removes slot i by copying the last particle over it, so order is not kept. Callers must look at
// slot i again and resize the arrays when done. The death event is recorded first, while the slot
// still holds the dying particle.
void ParticleSystem::KillParticle(size_t i, size_t& count)
{
    ParticleSystemRuntime& rt = *m_Runtime;
    if (rt.hasSubEmitter[kSubEmitterDeath] && rt.SubEmitBufferHasRoom())
    {
        EmissionPair pair;
        RecordSubEmitterEvent(pair, kSubEmitterDeath, i, 0.0f, 0.0001f, 1.0f);
    }
    m_Particles.CopyParticle(count - 1, i);
    --count;
}

// Queues an emission in world space instead of spawning inside the job. A caller that keeps the
// pair's fraction afterwards continues evenly in its next step. With a full buffer the event is
// dropped.
void ParticleSystem::RecordSubEmitterEvent(EmissionPair& pair, int32_t index, size_t i, float time, float dt,
                                           float length)
{
    ParticleSystemRuntime& rt = *m_Runtime;
    if (!rt.SubEmitBufferHasRoom())
        return;
    Vector3f position = m_Particles.position[i];
    Vector3f velocity = m_Particles.velocity[i] + m_Particles.addedVelocity[i];
    if (m_Config->moveWithTransform)
    {
        position = rt.emitterMatrix.MultiplyPoint3(position);
        velocity = rt.emitterMatrix.MultiplyVector3(velocity);
    }
    const EmissionCount count =
        rt.subEmission[index].CalculateEmissionCount(pair, velocity, time, time + dt, dt, length);
    if (count.totalCount <= 0)
        return;
    SubEmitterEvent& record = rt.subEmitBuffer[rt.subEmitCount++];
    record.emitSpacing = pair.spacing;
    record.emitFraction = pair.fraction;
    record.worldPosition = position;
    record.worldVelocity = velocity;
    record.subEmitterIndex = index;
    record.count = count.totalCount;
    record.continuousCount = count.rateCount;
    record.deltaTime = dt;
    record.time = time;
    record.age = 0.0f;
}

// For each queued event it builds a frame facing the particle's motion, converts it to the
// target's space, sets up the particles there and steps them through the event's age.
void ParticleSystem::SpawnSubEmitterParticles(bool fixedStep)
{
    ParticleSystemRuntime& rt = *m_Runtime;
    ParticleSystem* subs[kSubEmitterSlotCount];
    m_Sub->GetSubEmitters(subs);
    RemoveDuplicateSubEmitters(subs);
    // Spawning into this very system (it names itself) may record further events: they are
    // replayed too, up to the buffer's capacity, and never past it.
    for (int32_t e = 0; e < rt.subEmitCount; ++e)
    {
        const SubEmitterEvent record = rt.subEmitBuffer[e];
        if (record.subEmitterIndex < 0 || record.subEmitterIndex >= kSubEmitterSlotCount)
            continue;
        ParticleSystem* target = subs[record.subEmitterIndex];
        if (target == nullptr || record.count <= 0)
            continue;
        ParticleSystemRuntime& sub = *target->m_Runtime;
        const ParticleSystemConfig& subConfig = *target->m_Config;

        const float length = Magnitude(record.worldVelocity);
        const Vector3f dir = length > 0.00001f ? record.worldVelocity / length : Vector3f::zero;
        const float c = std::fabs(Dot(dir, Vector3f::zAxis));
        // Up turns from z to y as the motion nears the z axis: motion along x gives z, motion
        // along z gives y.
        const Vector3f up = (1.0f - c) * Vector3f::zAxis + c * Vector3f::yAxis;
        Quaternionf rotation;
        if (!LookRotationToQuaternion(dir, up, rotation))
            rotation = Quaternionf::identity;
        Matrix4x4f spawn;
        spawn.SetTR(record.worldPosition, rotation);

        Matrix4x4f emission = spawn;
        Vector3f velocity = record.worldVelocity;
        if (subConfig.moveWithTransform)
        {
            Matrix4x4f inverse;
            if (!Matrix4x4f::InvertAffine(sub.emitterMatrix, inverse))
                inverse = Matrix4x4f();
            MultiplyAffineMatrices(inverse, spawn, emission);
            velocity = inverse.MultiplyVector3(velocity);
        }
        const float u = ParticleSubStepSize(record.age, fixedStep, GetFrameFixedDeltaTime());
        const float time = subConfig.looping ? std::fmod(record.time, subConfig.lengthInSec) : record.time;

        const size_t first = target->ReserveParticles(record.count);
        EmissionPair pair{record.emitSpacing, record.emitFraction};
        target->InitializeNewParticles(pair, velocity, emission, first, record.deltaTime, time,
                                       record.continuousCount);
        // Wakes an idle target so that its new particles are simulated. emissionStopped keeps it
        // from also emitting over time on its own.
        if (first == 0 && !sub.isPlaying && sub.restartPending)
        {
            sub.isPlaying = true;
            sub.emissionStopped = true;
            GetActiveSystems().PushBack(target->m_ActiveNode);
        }
        // A zero step would never bring age down, and the loop would not end. Without the fixed
        // step, an age of 0.05 s is made up in two steps of 0.025.
        if (u > 0.0001f)
        {
            for (float age = record.age; age >= u; age -= u)
                target->UpdateParticles(first, u);
        }
    }
    // Reset only after the loop, as events recorded during the replay sit in the same buffer.
    rt.subEmitCount = 0;
}

void ParticleSystem::UpdateBounds()
{
    ParticleSystemRuntime& rt = *m_Runtime;
    const size_t count = m_Particles.GetParticleCount();
    if (count == 0)
    {
        rt.boundsMin = rt.boundsMax = Vector3f::zero;
        return;
    }
    Vector3f minimum = m_Particles.position[0];
    Vector3f maximum = minimum;
    for (size_t i = 1; i < count; ++i)
    {
        minimum = Min(minimum, m_Particles.position[i]);
        maximum = Max(maximum, m_Particles.position[i]);
    }
    // A sizeBound of 2 grows each side by 1.42, just over the 1.414 half diagonal of a square of
    // side 2.
    const float grow = rt.sizeBound * 1.42f * 0.5f;
    const Vector3f margin(grow, grow, grow);
    rt.boundsMin = minimum - margin;
    rt.boundsMax = maximum + margin;
}

// Sorts in place by ascending integer key. Mode 1 goes by depth along the view's third row, mode 2
// puts the longest remaining life first and mode 3 the shortest; other modes change nothing. Equal
// keys may end in either order.
void SortParticleArrays(ParticleArrays& particles, const Matrix4x4f& view, int32_t mode)
{
    if (mode < 1 || mode > 3)
        return;
    const size_t count = particles.GetParticleCount();
    std::vector<std::pair<int32_t, int32_t>> keys(count); // (index, key)
    const Vector3f row(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    for (size_t i = 0; i < count; ++i)
    {
        float key;
        if (mode == 1)
            key = Dot(particles.position[i], row) * 40000.0f;
        else if (mode == 2)
            key = particles.lifetime[i] * -40000.0f;
        else
            key = particles.lifetime[i] * 40000.0f;
        // Keys beyond the int range saturate instead of overflowing the conversion.
        key = std::clamp(key, -2147483520.0f, 2147483520.0f);
        // A NaN passes through the clamp, and converting it to an integer is undefined, so it gets
        // key 0.
        keys[i] = {static_cast<int32_t>(i), std::isnan(key) ? 0 : static_cast<int32_t>(key)};
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Position j receives particle keys[j].first: follow each cycle of the permutation with swaps.
    std::vector<int32_t> source(count);
    for (size_t j = 0; j < count; ++j)
        source[j] = keys[j].first;
    for (size_t start = 0; start < count; ++start)
    {
        size_t j = start;
        // With source {2, 0, 1}, slots 0 and 2 are swapped, then 2 and 1, and slot 1 closes the
        // cycle. The -1 marks finished slots, so a later start on the same cycle does nothing.
        while (static_cast<size_t>(source[j]) != start && source[j] >= 0)
        {
            const size_t from = static_cast<size_t>(source[j]);
            particles.SwapParticles(j, from);
            source[j] = -1;
            j = from;
        }
        source[j] = -1;
    }
}

void ParticleSystem::SortParticles(const Matrix4x4f& view, int32_t mode) { SortParticleArrays(m_Particles, view, mode); }
