namespace QNetSdk
{
    // The names of the event parameters that inbound messages set and the game's handlers read.
    public static class EventParams
    {
        public const string ServerTime = "serverTime";
        public const string Result = "result";
        public const string Id = "id";
        public const string UserName = "userName";
        public const string ListValue1 = "listValue1";
        public const string ListValue2 = "listValue2";
        public const string ListType = "listType";
        public const string Rooms = "rooms";
        public const string Value = "value";
        public const string Room = "room";
        public const string User = "user";
        public const string Text = "text";
        public const string Name = "name";
        public const string Data = "data";
        public const string Content = "content";
    }
}
