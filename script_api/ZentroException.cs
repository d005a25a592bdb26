using System;
using System.Runtime.Serialization;

namespace ZentroEngine
{
    // Raised by the engine's bindings when the engine refuses a request.
    [Serializable]
    public class ZentroException : Exception
    {
        // 0x80004003 as the class library stores result codes: a negative int32.
        private const int Result = unchecked((int)2147500035u);

        public ZentroException() : base("A Zentro engine error occurred.")
        {
            HResult = Result;
        }

        public ZentroException(string message) : base(message)
        {
            HResult = Result;
        }

        protected ZentroException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }
}
