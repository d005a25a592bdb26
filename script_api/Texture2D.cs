namespace ZentroEngine
{
    // A two-dimensional texture made by the engine (loaded from the data, or a decoded image such
    // as a Game Center photo).
    public class Texture2D : Texture
    {
    }
}
