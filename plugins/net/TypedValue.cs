namespace QNetSdk
{
    // One stored value and the type code the encoder trusts for it.
    public sealed class TypedValue
    {
        readonly object m_Data;
        readonly ValueTypeCode m_Type;

        public TypedValue(ValueTypeCode type, object data)
        {
            m_Type = type;
            m_Data = data;
        }

        public ValueTypeCode Type
        {
            get { return m_Type; }
        }

        public object Data
        {
            get { return m_Data; }
        }
    }
}
