#pragma once
// Audio clips of the sample data are authored as generator entries, not audio files: sums of
// sine tones per channel, encoded by libsndfile in the entry's encoding (16- or 24-bit WAV, Ogg
// Vorbis, MPEG layer III) and stored as the clip's encoded bytes with the kit's type code.

#include <nlohmann/json_fwd.hpp>

#include <string>

class AudioClip;
class ContentFile;

// Throws ContentError naming the file, line and key of a bad entry or a failed encoding.
void GenerateAudioClip(AudioClip& clip, const nlohmann::json& entry, const ContentFile& file, const std::string& pointer);
