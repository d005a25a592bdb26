using System;

namespace Fixtures
{
    // Compiled from a copy inside the bundle's Data folder.
    public static class InDataFolder
    {
        public static void Throw()
        {
            throw new InvalidOperationException("thrown inside the data folder");
        }
    }
}
