namespace ZentroEngine
{
    // Looked up by the engine by name; no call of this player takes or returns one.
    public struct CacheIndex
    {
    }
}
