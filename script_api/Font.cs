namespace ZentroEngine
{
    // A font asset: glyph rectangles over a texture and the material that draws them. Skins and
    // styles name one; null draws with the built-in font.
    public sealed class Font : Object
    {
    }
}
