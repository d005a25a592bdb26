namespace QNetSdk
{
    // One room as the server lists it: seven numbers and three fixed-width texts (110 bytes).
    public struct RoomListEntry
    {
        public ushort RoomId;
        public ushort SecondNumber;
        public ushort OwnerId;
        public ushort ListedUserCount;
        public ushort FifthNumber;
        public ushort SixthNumber;
        public ushort SeventhNumber;
        public string ListText;
        public string RoomName;
        public string Description;
    }
}
