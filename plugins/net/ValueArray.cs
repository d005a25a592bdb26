using System;
using System.Collections;
using System.Collections.Generic;

namespace QNetSdk
{
    // The typed list: an ordered list of typed values.
    public class ValueArray : ICollection
    {
        readonly BinaryCodec m_Codec = BinaryCodec.Instance;
        readonly List<TypedValue> m_Elements = new List<TypedValue>();

        public static ValueArray MakeNew()
        {
            return new ValueArray();
        }

        public static ValueArray Decode(ByteStream stream)
        {
            return BinaryCodec.Instance.DecodeArray(stream);
        }

        // --- the collection role ---

        public virtual int Count
        {
            get { return m_Elements.Count; }
        }

        public virtual bool IsSynchronized
        {
            get { return false; }
        }

        public virtual object SyncRoot
        {
            get { return this; }
        }

        public virtual void CopyTo(Array array, int index)
        {
            if (array == null)
                throw new ArgumentNullException("array");
            if (index < 0 || index > array.Length - m_Elements.Count)
                throw new ArgumentOutOfRangeException("index", "copying " + m_Elements.Count + " elements to index " + index +
                                                                   " of " + array.Length);
            for (int i = 0; i < m_Elements.Count; ++i)
                array.SetValue(m_Elements[i], index + i);
        }

        public virtual IEnumerator GetEnumerator()
        {
            return new ValueArrayEnumerator(this);
        }

        // --- queries ---

        public virtual bool Contains(object value)
        {
            if (value is QNetObject || value is ValueArray)
                throw new DataError("Contains cannot look for a nested object or list");
            foreach (TypedValue element in m_Elements)
                if (element.Data != null && element.Data.Equals(value))
                    return true;
            return false;
        }

        public virtual object GetElementAt(int index)
        {
            return GetTypedValueAt(index).Data;
        }

        public virtual TypedValue GetTypedValueAt(int index)
        {
            if (index < 0 || index >= m_Elements.Count)
                throw new ArgumentOutOfRangeException("index", "index " + index + " of a list of " + m_Elements.Count);
            return m_Elements[index];
        }

        public virtual object RemoveElementAt(int index)
        {
            if (index >= m_Elements.Count)
                return null;
            TypedValue removed = GetTypedValueAt(index);
            m_Elements.RemoveAt(index);
            return removed.Data;
        }

        public virtual int Size()
        {
            return m_Elements.Count;
        }

        public virtual ByteStream Encode()
        {
            return m_Codec.EncodeArray(this);
        }

        public virtual string DumpText(bool format)
        {
            var raw = new System.Text.StringBuilder("{");
            foreach (TypedValue element in m_Elements)
            {
                raw.Append(DumpFormatter.TypePrefix).Append(element.Type).Append(DumpFormatter.TypeSuffix);
                raw.Append(DumpFormatter.ValueText(element, true)).Append(DumpFormatter.EntrySeparator);
            }
            if (m_Elements.Count > 0)
                raw.Length -= 1;
            raw.Append('}');
            return format ? DumpFormatter.PrettyPrint(raw.ToString()) : raw.ToString();
        }

        public virtual string DumpText()
        {
            return DumpText(true);
        }

        public virtual string DumpHex()
        {
            return DumpFormatter.FormatHex(Encode());
        }

        // --- adders ---

        public virtual void AddNull() { Add(ValueTypeCode.Null, null); }
        public virtual void AddBool(bool value) { Add(ValueTypeCode.Bool, value); }
        public virtual void AddByte(byte value) { Add(ValueTypeCode.Byte, value); }
        public virtual void AddShort(short value) { Add(ValueTypeCode.Short, value); }
        public virtual void AddInt(int value) { Add(ValueTypeCode.Int, value); }
        public virtual void AddLong(long value) { Add(ValueTypeCode.Long, value); }
        public virtual void AddFloat(float value) { Add(ValueTypeCode.Float, value); }
        public virtual void AddDouble(double value) { Add(ValueTypeCode.Double, value); }
        public virtual void AddText(string value) { Add(ValueTypeCode.Text, value); }
        public virtual void AddBoolArray(bool[] value) { Add(ValueTypeCode.BoolArray, value); }
        public virtual void AddBytes(ByteStream value) { Add(ValueTypeCode.Bytes, value); }
        public virtual void AddShortArray(short[] value) { Add(ValueTypeCode.ShortArray, value); }
        public virtual void AddIntArray(int[] value) { Add(ValueTypeCode.IntArray, value); }
        public virtual void AddLongArray(long[] value) { Add(ValueTypeCode.LongArray, value); }
        public virtual void AddFloatArray(float[] value) { Add(ValueTypeCode.FloatArray, value); }
        public virtual void AddDoubleArray(double[] value) { Add(ValueTypeCode.DoubleArray, value); }
        public virtual void AddTextArray(string[] value) { Add(ValueTypeCode.TextArray, value); }
        public virtual void AddValueArray(ValueArray value) { Add(ValueTypeCode.ValueArray, value); }
        public virtual void AddObject(QNetObject value) { Add(ValueTypeCode.Object, value); }
        public virtual void AddClassInstance(object value) { Add(ValueTypeCode.ClassInstance, value); }

        public virtual void AddTypedValue(TypedValue value)
        {
            if (value == null)
                throw new ArgumentNullException("value");
            m_Elements.Add(value);
        }

        public virtual bool IsNull(int index)
        {
            return index >= m_Elements.Count || GetTypedValueAt(index).Type == ValueTypeCode.Null;
        }

        // --- getters: an index at or past the end gives the default, a negative one is out of range ---

        T ValueAt<T>(int index) where T : struct
        {
            if (index >= m_Elements.Count)
                return default(T);
            TypedValue value = GetTypedValueAt(index);
            if (!(value.Data is T))
                throw new InvalidCastException("Element " + index + " holds " + (value.Data == null ? "no data" : "a " + value.Type) +
                                               ", not a " + typeof(T).Name);
            return (T)value.Data;
        }

        T ReferenceAt<T>(int index) where T : class
        {
            if (index >= m_Elements.Count)
                return null;
            TypedValue value = GetTypedValueAt(index);
            if (value.Data == null)
                return null;
            T data = value.Data as T;
            if (data == null)
                throw new InvalidCastException("Element " + index + " holds a " + value.Type + ", not a " + typeof(T).Name);
            return data;
        }

        public virtual bool GetBool(int index) { return ValueAt<bool>(index); }
        public virtual byte GetByte(int index) { return ValueAt<byte>(index); }
        public virtual short GetShort(int index) { return ValueAt<short>(index); }
        public virtual int GetInt(int index) { return ValueAt<int>(index); }
        public virtual long GetLong(int index) { return ValueAt<long>(index); }
        public virtual float GetFloat(int index) { return ValueAt<float>(index); }
        public virtual double GetDouble(int index) { return ValueAt<double>(index); }
        public virtual string GetText(int index) { return ReferenceAt<string>(index); }
        public virtual bool[] GetBoolArray(int index) { return ReferenceAt<bool[]>(index); }
        public virtual ByteStream GetBytes(int index) { return ReferenceAt<ByteStream>(index); }
        public virtual short[] GetShortArray(int index) { return ReferenceAt<short[]>(index); }
        public virtual int[] GetIntArray(int index) { return ReferenceAt<int[]>(index); }
        public virtual long[] GetLongArray(int index) { return ReferenceAt<long[]>(index); }
        public virtual float[] GetFloatArray(int index) { return ReferenceAt<float[]>(index); }
        public virtual double[] GetDoubleArray(int index) { return ReferenceAt<double[]>(index); }
        public virtual string[] GetTextArray(int index) { return ReferenceAt<string[]>(index); }
        public virtual ValueArray GetValueArray(int index) { return ReferenceAt<ValueArray>(index); }
        public virtual QNetObject GetObject(int index) { return ReferenceAt<QNetObject>(index); }

        public virtual object GetClassInstance(int index)
        {
            return GetTypedValueAt(index).Data;
        }

        void Add(ValueTypeCode type, object data)
        {
            m_Elements.Add(new TypedValue(type, data));
        }
    }
}
