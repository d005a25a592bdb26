// The keys of user variables: carried as the server's 16-bit type numbers; any number the server
// sends is kept, named or not.
public enum QNetUserVarType
{
    Var0 = 0,
    Var1 = 1,
    Var2 = 2,
    Var3 = 3,
    Var4 = 4,
    Var5 = 5,
    Var6 = 6,
    Var7 = 7,
    Var8 = 8,
    Var9 = 9,
}
