namespace QNetSdk
{
    // Where the client's header cipher key comes from: the kit's setting, shared with the server.
    public static class CipherKeySource
    {
        public static string GetKey()
        {
            return KitSettings.CipherKey ?? "";
        }
    }
}
