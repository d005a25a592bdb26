using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // One piece of sound: read from the data files, or made by a script whose reader supplies the
    // samples (32-bit float, interleaved over the channels).
    public sealed class AudioClip : Object
    {
        // Fills the array with the next samples.
        public delegate void ReaderDelegate(float[] data);
        // Playback moves to this sample.
        public delegate void PositionDelegate(int position);

        private ReaderDelegate m_PCMReaderCallback;
        private PositionDelegate m_PCMSetPositionCallback;

        public event ReaderDelegate pcmReaderCallback
        {
            add { m_PCMReaderCallback = (ReaderDelegate)Delegate.Combine(m_PCMReaderCallback, value); }
            remove { m_PCMReaderCallback = (ReaderDelegate)Delegate.Remove(m_PCMReaderCallback, value); }
        }

        public event PositionDelegate pcmSetPositionCallback
        {
            add { m_PCMSetPositionCallback = (PositionDelegate)Delegate.Combine(m_PCMSetPositionCallback, value); }
            remove { m_PCMSetPositionCallback = (PositionDelegate)Delegate.Remove(m_PCMSetPositionCallback, value); }
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, _3D, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream,
                                       ReaderDelegate pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, _3D, stream, pcmreadercallback, null);
        }

        // The delegates are in place before the engine makes the clip's sound, which may call them at once.
        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream,
                                       ReaderDelegate pcmreadercallback, PositionDelegate pcmsetpositioncallback)
        {
            AudioClip clip = Construct_Internal();
            if (pcmreadercallback != null)
                clip.pcmReaderCallback += pcmreadercallback;
            if (pcmsetpositioncallback != null)
                clip.pcmSetPositionCallback += pcmsetpositioncallback;
            clip.Init_Internal(name, lengthSamples, channels, frequency, _3D, stream);
            return clip;
        }

        // Called by the engine, by name, when the clip's sound needs samples.
        private void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        // Called by the engine, by name, when the clip's playback moves.
        private void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }

        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Sample frames (one value per channel).
        public extern int samples
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int channels
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern bool isReadyToPlay
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Reads interleaved samples from the frame offsetSamples on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetData(float[] data, int offsetSamples);

        // Writes interleaved samples from the frame offsetSamples on.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetData(float[] data, int offsetSamples);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AudioClip Construct_Internal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init_Internal(string name, int lengthSamples, int channels, int frequency, bool _3D, bool stream);
    }
}
