using System;

namespace QNetSdk
{
    // Bytes from the server that cannot be decoded: a corrupt or oversized compressed payload, a
    // count past the bytes present, nesting too deep, a class the kit does not know.
    public sealed class CodecError : Exception
    {
        public CodecError(string message) : base(message)
        {
        }
    }
}
