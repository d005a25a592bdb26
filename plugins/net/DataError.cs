using System;

namespace QNetSdk
{
    // Raised by the dump formatter and by ValueArray.Contains.
    public sealed class DataError : Exception
    {
        public DataError(string message) : base(message)
        {
        }
    }
}
