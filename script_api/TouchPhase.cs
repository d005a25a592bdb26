namespace ZentroEngine
{
    // The stage of a touch in the current frame, numbered as the input layer records it.
    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    }
}
