// The keys of room variables: carried as the server's 16-bit type numbers; any number the server
// sends is kept, named or not.
public enum QNetRoomVarType
{
    Var0 = 0,
    Var1 = 1,
    Var2 = 2,
    Var3 = 3,
    Var4 = 4,
}
