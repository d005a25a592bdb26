using System;
using System.Collections.Generic;

namespace QNetSdk
{
    // The typed key/value object that carries the game's structured payloads. Keys enumerate in
    // insertion order; putting under an existing key replaces the value and keeps its place.
    public class QNetObject
    {
        readonly Dictionary<string, TypedValue> m_Entries = new Dictionary<string, TypedValue>();
        readonly List<string> m_Keys = new List<string>();
        readonly BinaryCodec m_Codec = BinaryCodec.Instance;

        public static QNetObject MakeNew()
        {
            return new QNetObject();
        }

        public static QNetObject Decode(ByteStream stream)
        {
            return BinaryCodec.Instance.DecodeObject(stream);
        }

        public virtual bool IsNull(string key)
        {
            TypedValue value;
            return !m_Entries.TryGetValue(key, out value) || value.Data == null;
        }

        public virtual bool ContainsKey(string key)
        {
            return m_Entries.ContainsKey(key);
        }

        public virtual void Remove(string key)
        {
            if (m_Entries.Remove(key))
                m_Keys.Remove(key);
        }

        public virtual string[] GetKeys()
        {
            return m_Keys.ToArray();
        }

        public virtual int Size()
        {
            return m_Entries.Count;
        }

        public virtual ByteStream Encode()
        {
            return m_Codec.EncodeObject(this);
        }

        public virtual string DumpText(bool format)
        {
            var raw = new System.Text.StringBuilder("{");
            foreach (string key in m_Keys)
            {
                TypedValue value = m_Entries[key];
                raw.Append(DumpFormatter.TypePrefix).Append(value.Type).Append(DumpFormatter.TypeSuffix);
                raw.Append(DumpFormatter.Escape(key)).Append(DumpFormatter.KeySuffix);
                raw.Append(DumpFormatter.ValueText(value, false)).Append(DumpFormatter.EntrySeparator);
            }
            if (m_Keys.Count > 0)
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

        public virtual TypedValue GetTypedValue(string key)
        {
            TypedValue value;
            if (!m_Entries.TryGetValue(key, out value))
                throw new KeyNotFoundException("The object has no key \"" + key + "\"");
            return value;
        }

        // A missing key gives the kind's default; an entry of another kind, or without data, is a
        // cast error.
        T ValueOf<T>(string key) where T : struct
        {
            TypedValue value;
            if (!m_Entries.TryGetValue(key, out value))
                return default(T);
            if (value.Data == null)
                throw new InvalidCastException("The entry \"" + key + "\" (" + value.Type + ") holds no " + typeof(T).Name);
            if (!(value.Data is T))
                throw new InvalidCastException("The entry \"" + key + "\" holds a " + value.Type + ", not a " + typeof(T).Name);
            return (T)value.Data;
        }

        T ReferenceOf<T>(string key) where T : class
        {
            TypedValue value;
            if (!m_Entries.TryGetValue(key, out value) || value.Data == null)
                return null;
            T data = value.Data as T;
            if (data == null)
                throw new InvalidCastException("The entry \"" + key + "\" holds a " + value.Type + ", not a " + typeof(T).Name);
            return data;
        }

        public virtual bool GetBool(string key) { return ValueOf<bool>(key); }
        public virtual byte GetByte(string key) { return ValueOf<byte>(key); }
        public virtual short GetShort(string key) { return ValueOf<short>(key); }
        public virtual int GetInt(string key) { return ValueOf<int>(key); }
        public virtual long GetLong(string key) { return ValueOf<long>(key); }
        public virtual float GetFloat(string key) { return ValueOf<float>(key); }
        public virtual double GetDouble(string key) { return ValueOf<double>(key); }
        public virtual string GetText(string key) { return ReferenceOf<string>(key); }
        public virtual bool[] GetBoolArray(string key) { return ReferenceOf<bool[]>(key); }
        public virtual ByteStream GetBytes(string key) { return ReferenceOf<ByteStream>(key); }
        public virtual short[] GetShortArray(string key) { return ReferenceOf<short[]>(key); }
        public virtual int[] GetIntArray(string key) { return ReferenceOf<int[]>(key); }
        public virtual long[] GetLongArray(string key) { return ReferenceOf<long[]>(key); }
        public virtual float[] GetFloatArray(string key) { return ReferenceOf<float[]>(key); }
        public virtual double[] GetDoubleArray(string key) { return ReferenceOf<double[]>(key); }
        public virtual string[] GetTextArray(string key) { return ReferenceOf<string[]>(key); }
        public virtual ValueArray GetValueArray(string key) { return ReferenceOf<ValueArray>(key); }
        public virtual QNetObject GetObject(string key) { return ReferenceOf<QNetObject>(key); }

        public virtual object GetClassInstance(string key)
        {
            return GetTypedValue(key).Data;
        }

        public virtual void PutNull(string key) { Put(key, ValueTypeCode.Null, null); }
        public virtual void PutBool(string key, bool value) { Put(key, ValueTypeCode.Bool, value); }
        public virtual void PutByte(string key, byte value) { Put(key, ValueTypeCode.Byte, value); }
        public virtual void PutShort(string key, short value) { Put(key, ValueTypeCode.Short, value); }
        public virtual void PutInt(string key, int value) { Put(key, ValueTypeCode.Int, value); }
        public virtual void PutLong(string key, long value) { Put(key, ValueTypeCode.Long, value); }
        public virtual void PutFloat(string key, float value) { Put(key, ValueTypeCode.Float, value); }
        public virtual void PutDouble(string key, double value) { Put(key, ValueTypeCode.Double, value); }
        public virtual void PutText(string key, string value) { Put(key, ValueTypeCode.Text, value); }
        public virtual void PutBoolArray(string key, bool[] value) { Put(key, ValueTypeCode.BoolArray, value); }
        public virtual void PutBytes(string key, ByteStream value) { Put(key, ValueTypeCode.Bytes, value); }
        public virtual void PutShortArray(string key, short[] value) { Put(key, ValueTypeCode.ShortArray, value); }
        public virtual void PutIntArray(string key, int[] value) { Put(key, ValueTypeCode.IntArray, value); }
        public virtual void PutLongArray(string key, long[] value) { Put(key, ValueTypeCode.LongArray, value); }
        public virtual void PutFloatArray(string key, float[] value) { Put(key, ValueTypeCode.FloatArray, value); }
        public virtual void PutDoubleArray(string key, double[] value) { Put(key, ValueTypeCode.DoubleArray, value); }
        public virtual void PutTextArray(string key, string[] value) { Put(key, ValueTypeCode.TextArray, value); }
        public virtual void PutValueArray(string key, ValueArray value) { Put(key, ValueTypeCode.ValueArray, value); }
        public virtual void PutObject(string key, QNetObject value) { Put(key, ValueTypeCode.Object, value); }
        public virtual void PutClassInstance(string key, object value) { Put(key, ValueTypeCode.ClassInstance, value); }

        public virtual void PutTypedValue(string key, TypedValue value)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            if (value == null)
                throw new ArgumentNullException("value");
            if (!m_Entries.ContainsKey(key))
                m_Keys.Add(key);
            m_Entries[key] = value;
        }

        void Put(string key, ValueTypeCode type, object data)
        {
            PutTypedValue(key, new TypedValue(type, data));
        }
    }
}
