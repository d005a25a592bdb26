namespace Fixtures
{
    // Listed at index 1 of the assembly list, which the player never loads.
    public class SecondEntryClass
    {
    }
}
