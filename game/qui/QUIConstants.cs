// The interface kit's fixed texts and numbers, in one place: message names sent to the scripts of
// a control's own object, the names of a screen root's child objects, shader and material property
// names, the atlas resource separator and the special atlas description name.
public static class QUIConstants
{
    // Sent (no value, no receiver required) to a control's own object after it reset itself.
    public const string ResetMessage = "OnQUIReset";
    // The button family's by-name messages to the scripts on the button's own object.
    public const string PressMessage = "OnQUIPress";
    public const string ReleaseMessage = "OnQUIRelease";
    public const string ClickMessage = "OnQUIClick";

    // The children a screen root makes on demand.
    public const string CameraChild = "QUICamera";
    public const string ControlRootChild = "QUIControls";
    public const string TextureManagerChild = "QUITextures";

    // The kit's shaders, found by Shader.Find: the default sprite shader (also the own-texture
    // material's), the alternate shader, and the dynamic mesh's clipping and plain shaders.
    public const string SpriteShader = "QUI/Sprite";
    public const string AlternateShader = "QUI/Sprite Additive";
    public const string ClipShader = "QUI/Clipped Tint";
    public const string TintShader = "QUI/Tint";
    // The dynamic mesh's tint colour and clip rectangle (xMin, yMin, xMax, yMax from -1 to 1).
    public const string TintProperty = "_Color";
    public const string ClipRectProperty = "_ClipRect";

    // Between a texture manager's resource folder and a page's texture name.
    public const string ResourceSeparator = "/";
    // An atlas description of this name is not loaded by AutoLoad on a 960 x 640 or 640 x 960
    // screen, whose pages come from the screen root.
    public const string ReferenceDescriptionName = "QUIReferenceAtlas";

    // Hide flags of the meshes the kit makes.
    public const int MeshHideFlags = 4;
    // SendMessage option: no receiver required.
    public const int DontRequireReceiver = 1;
}

// The texts of the colour markup of the kit's bitmap-font texts and of the screens' text helpers.
public static class QUIMarkup
{
    // A colour tag is ColorOpen, eight hexadecimal digits RRGGBBAA and ColorClose.
    public const string ColorOpen = "{#";
    public const string ColorClose = "}";
    // Ends the innermost colour.
    public const string ColorEnd = "{/}";
    // Written in texts for a line break.
    public const string LineBreakEscape = "\\n";
    public const string LineBreak = "\n";
    // Numbered placeholders: "{0}", "{1}", ...
    public const string PlaceholderOpen = "{";
    public const string PlaceholderClose = "}";
    // The number format of an encoded colour: eight hexadecimal digits.
    public const string ColorFormat = "X8";
    // An object's hierarchy path: names joined by the separator, wrapped in the quote.
    public const string PathSeparator = "/";
    public const string PathQuote = "'";
    // Logged, followed by the method's name, when a call by name failed.
    public const string InvokeFailed = "QUI: could not call ";
}
