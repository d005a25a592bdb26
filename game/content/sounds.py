"""The game's sounds as content entries: the data builder's generated clips (sums of plain sine
tones, nothing recorded) and the audio objects that play them through the audio rules' QAudioRandom.
The menus' sounds (screens/make_screens.py), the match levels' themes (match_levels.py) and the
combat sounds (combat_content.py) are all made here.
"""

RATE = 22050
# The audio rules' random player, whose play mode 1 loops its one clip.
PLAYER_SCRIPT = "QAudioRandom"
PLAYER_ASSEMBLY = "PluginScripts.dll"


def clip(name, seconds, tones, loop):
    """A generated clip of one channel summing the tones (Hz; whole cycles in the length for a
    seamless loop): Ogg for looped music, 16-bit WAV for short sounds."""
    return {"class": "AudioClip", "name": name,
            "generate": {"encoding": "ogg" if loop else "wav16", "rate": RATE, "seconds": seconds,
                         "tones": [tones], "amplitude": 0.4 if loop else 0.5},
            "fields": {"m_3D": False, "m_Stream": 0}}


def player_script():
    return {"class": "MonoScript", "name": PLAYER_SCRIPT,
            "fields": {"m_ClassName": PLAYER_SCRIPT, "m_Namespace": "", "m_AssemblyName": PLAYER_ASSEMBLY}}


def audio_object(name, clip_ref, script_file, loop):
    """The object playing one clip: once in the sound group (A), or looped in the music group (B),
    which the options' music switch governs."""
    return {"name": name, "components": [
        {"class": "AudioSource", "fields": {"m_PlayOnAwake": False}},
        {"script": {"file": script_file, "name": PLAYER_SCRIPT},
         "fields": {"clips": [clip_ref], "playMode": 1 if loop else 0, "inGroupB": loop}}]}
