/*
 * Plays mixed audio through an SDL2 device, or opens no device when the request resolves to the
 * null output. OpenOutput builds the device object, opens it and hands it to the caller only on
 * success. From then on SDL's audio thread calls back into that object, which runs the mix
 * function until the object is destroyed.
 */
#include "Platform/AudioKit/AudioKitOutput.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace AudioKit
{
namespace
{
std::atomic<int32_t> g_defaultOutput{kOutputNoSound};

class SDLOutput final : public Output
{
public:
    SDLOutput(MixFunction mix, int32_t channels) : m_Mix(std::move(mix)), m_Channels(channels) {}
    // Closing the device ends the callbacks, so it comes before m_Mix is destroyed. Each step is
    // undone only if Open reached it.
    ~SDLOutput() override
    {
        if (m_Device)
            SDL_CloseAudioDevice(m_Device);
        if (m_Initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Result Open(int32_t sampleRate, uint32_t blockFrames)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return kErrUninitialized;
        m_Initialised = true;
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(m_Channels);
        want.samples = static_cast<Uint16>(blockFrames);
        want.callback = &SDLOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec got{};
        // With no changes allowed, SDL converts to the hardware's format itself, so got needs no
        // check.
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (!m_Device)
            return kErrUninitialized;
        // Set before unpausing, because the callback reads it on another thread.
        m_BlockFrames = blockFrames;
        SDL_PauseAudioDevice(m_Device, 0);
        return kOK;
    }

private:
    static void Callback(void* user, Uint8* stream, int len)
    {
        auto* self = static_cast<SDLOutput*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        uint32_t frames = static_cast<uint32_t>(len) / (sizeof(float) * self->m_Channels);
        // mix in blocks of the DSP buffer length whatever SDL asks for
        while (frames)
        {
            // With blocks of 1024, a request for 1500 frames is mixed as 1024 and then 476.
            const uint32_t n = frames < self->m_BlockFrames ? frames : self->m_BlockFrames;
            self->m_Mix(out, n);
            out += static_cast<size_t>(n) * self->m_Channels;
            frames -= n;
        }
    }

    MixFunction m_Mix;
    int32_t m_Channels;
    uint32_t m_BlockFrames = 1024;
    SDL_AudioDeviceID m_Device = 0;
    bool m_Initialised = false;
};
} // namespace

void SetDefaultOutput(int32_t output) { g_defaultOutput = output; }
int32_t DefaultOutput() { return g_defaultOutput; }

int32_t OutputDriverCount(int32_t output)
{
    if (output == kOutputNoSound || (output == kOutputAutodetect && g_defaultOutput == kOutputNoSound))
        return 0;
    return 1;
}

Result OpenOutput(int32_t output, int32_t sampleRate, int32_t channels, uint32_t blockFrames, MixFunction mix,
                  std::unique_ptr<Output>& device)
{
    // Succeeds with device left as it was, so kOK alone does not mean that one exists.
    if (output == kOutputNoSound || (output == kOutputAutodetect && g_defaultOutput == kOutputNoSound))
        return kOK;
    auto sdl = std::make_unique<SDLOutput>(std::move(mix), channels);
    if (Result r = sdl->Open(sampleRate, blockFrames); r != kOK)
        return r;
    device = std::move(sdl);
    return kOK;
}
} // namespace AudioKit
