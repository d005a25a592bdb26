namespace QNetSdk
{
    // The type code of a stored value; on the wire the code is the value's first byte. Code 19
    // exists only in memory: a class instance travels as a code-18 object holding a class record.
    public enum ValueTypeCode
    {
        Null = 0,
        Bool = 1,
        Byte = 2,
        Short = 3,
        Int = 4,
        Long = 5,
        Float = 6,
        Double = 7,
        Text = 8,
        BoolArray = 9,
        Bytes = 10,
        ShortArray = 11,
        IntArray = 12,
        LongArray = 13,
        FloatArray = 14,
        DoubleArray = 15,
        TextArray = 16,
        ValueArray = 17,
        Object = 18,
        ClassInstance = 19,
    }
}
