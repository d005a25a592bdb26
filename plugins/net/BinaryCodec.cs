using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;

namespace QNetSdk
{
    // The byte form of objects and lists: every value is a type byte and its payload, counts are
    // int16 (int32 for byte arrays), texts are counted UTF-8, numbers big-endian.
    //
    // Received bytes are not trusted: every count is checked against the bytes left before anything
    // is allocated, nesting is bounded by KitSettings.NestingLimit, and a class record can only name
    // a class registered with RegisterSerializableClass; nothing is looked up or made before that.
    public class BinaryCodec
    {
        public const string ClassMarkerKey = "$class";
        public const string FieldsKey = "$fields";
        public const string FieldNameKey = "name";
        public const string FieldValueKey = "value";

        static BinaryCodec s_Instance;
        static readonly Dictionary<string, Type> s_SerializableClasses = new Dictionary<string, Type>();

        public static BinaryCodec Instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new BinaryCodec();
                return s_Instance;
            }
        }

        // When set, class records may only name registered classes of this module.
        public static Module ClassLookupModule { get; set; }

        // Lets received class records name the class (by its full name). The class must carry the
        // serializable marker and have a parameterless constructor.
        public static void RegisterSerializableClass(Type type)
        {
            if (type == null)
                throw new ArgumentNullException("type");
            if (!type.IsClass || type.IsAbstract || !typeof(ISerializableClass).IsAssignableFrom(type))
                throw new ArgumentException("The class " + type.FullName + " is not a serializable class", "type");
            if (type.GetConstructor(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic, null, Type.EmptyTypes, null) == null)
                throw new ArgumentException("The class " + type.FullName + " has no parameterless constructor", "type");
            s_SerializableClasses[type.FullName] = type;
        }

        // --- encoding ---

        public virtual ByteStream EncodeObject(QNetObject value)
        {
            return EncodeObject(value, 0);
        }

        public virtual ByteStream EncodeArray(ValueArray value)
        {
            return EncodeArray(value, 0);
        }

        public void EncodeValue(ByteStream stream, ValueTypeCode type, object data)
        {
            EncodeValue(stream, type, data, 0);
        }

        ByteStream EncodeObject(QNetObject value, int depth)
        {
            CheckDepth(depth);
            var stream = new ByteStream();
            stream.WriteByte((byte)ValueTypeCode.Object);
            string[] keys = value.GetKeys();
            stream.WriteShort(checked((short)keys.Length));
            foreach (string key in keys)
            {
                stream.WriteText(key);
                TypedValue entry = value.GetTypedValue(key);
                EncodeValue(stream, entry.Type, entry.Data, depth);
            }
            stream.Position = 0;
            return stream;
        }

        ByteStream EncodeArray(ValueArray value, int depth)
        {
            CheckDepth(depth);
            var stream = new ByteStream();
            stream.WriteByte((byte)ValueTypeCode.ValueArray);
            stream.WriteShort(checked((short)value.Size()));
            for (int i = 0; i < value.Size(); ++i)
            {
                TypedValue element = value.GetTypedValueAt(i);
                EncodeValue(stream, element.Type, element.Data, depth);
            }
            stream.Position = 0;
            return stream;
        }

        void EncodeValue(ByteStream output, ValueTypeCode type, object data, int depth)
        {
            if (type == ValueTypeCode.Null)
            {
                output.WriteByte(0);
                return;
            }
            if (data == null)
                throw new CodecError("A value of type " + type + " without data cannot be encoded");
            switch (type)
            {
                case ValueTypeCode.ValueArray:
                    output.WriteBytes(EncodeArray((ValueArray)data, depth + 1).Bytes);
                    return;
                case ValueTypeCode.Object:
                    output.WriteBytes(EncodeObject((QNetObject)data, depth + 1).Bytes);
                    return;
                case ValueTypeCode.ClassInstance:
                    output.WriteBytes(EncodeObject(ClassToObject(data, depth + 1), depth + 1).Bytes);
                    return;
            }
            var value = new ByteStream();
            value.WriteByte((byte)type);
            switch (type)
            {
                case ValueTypeCode.Bool: value.WriteBool((bool)data); break;
                case ValueTypeCode.Byte: value.WriteByte((byte)data); break;
                case ValueTypeCode.Short: value.WriteShort((short)data); break;
                case ValueTypeCode.Int: value.WriteInt((int)data); break;
                case ValueTypeCode.Long: value.WriteLong((long)data); break;
                case ValueTypeCode.Float: value.WriteFloat((float)data); break;
                case ValueTypeCode.Double: value.WriteDouble((double)data); break;
                case ValueTypeCode.Text: value.WriteText((string)data); break;
                case ValueTypeCode.Bytes:
                    byte[] bytes = ((ByteStream)data).Bytes;
                    value.WriteInt(bytes.Length);
                    value.WriteBytes(bytes);
                    break;
                case ValueTypeCode.BoolArray:
                    bool[] bools = (bool[])data;
                    value.WriteShort(checked((short)bools.Length));
                    foreach (bool b in bools)
                        value.WriteBool(b);
                    break;
                case ValueTypeCode.ShortArray:
                    short[] shorts = (short[])data;
                    value.WriteShort(checked((short)shorts.Length));
                    foreach (short s in shorts)
                        value.WriteShort(s);
                    break;
                case ValueTypeCode.IntArray:
                    int[] ints = (int[])data;
                    value.WriteShort(checked((short)ints.Length));
                    foreach (int i in ints)
                        value.WriteInt(i);
                    break;
                case ValueTypeCode.LongArray:
                    long[] longs = (long[])data;
                    value.WriteShort(checked((short)longs.Length));
                    foreach (long l in longs)
                        value.WriteLong(l);
                    break;
                case ValueTypeCode.FloatArray:
                    float[] floats = (float[])data;
                    value.WriteShort(checked((short)floats.Length));
                    foreach (float f in floats)
                        value.WriteFloat(f);
                    break;
                case ValueTypeCode.DoubleArray:
                    double[] doubles = (double[])data;
                    value.WriteShort(checked((short)doubles.Length));
                    foreach (double d in doubles)
                        value.WriteDouble(d);
                    break;
                case ValueTypeCode.TextArray:
                    string[] texts = (string[])data;
                    value.WriteShort(checked((short)texts.Length));
                    foreach (string t in texts)
                        value.WriteText(t);
                    break;
                default:
                    throw new CodecError("Unknown type code " + (int)type);
            }
            output.WriteBytes(value.Bytes);
        }

        // --- decoding ---

        public virtual QNetObject DecodeObject(ByteStream stream)
        {
            return DecodeObject(stream, 0, true);
        }

        public virtual ValueArray DecodeArray(ByteStream stream)
        {
            return DecodeArray(stream, 0, true);
        }

        public TypedValue DecodeValue(ByteStream stream)
        {
            return DecodeValue(stream, 0);
        }

        QNetObject DecodeObject(ByteStream stream, int depth, bool outermost)
        {
            if (outermost)
                StartDecoding(stream, ValueTypeCode.Object);
            else
                ReadHeader(stream, ValueTypeCode.Object);
            CheckDepth(depth);
            // An entry takes at least 3 bytes: its key's count and the value's type byte.
            int count = ReadCount(stream, 3, "entry");
            var value = new QNetObject();
            for (int i = 0; i < count; ++i)
            {
                string key = stream.ReadText();
                value.PutTypedValue(key, DecodeValue(stream, depth + 1));
            }
            return value;
        }

        ValueArray DecodeArray(ByteStream stream, int depth, bool outermost)
        {
            if (outermost)
                StartDecoding(stream, ValueTypeCode.ValueArray);
            else
                ReadHeader(stream, ValueTypeCode.ValueArray);
            CheckDepth(depth);
            int count = ReadCount(stream, 1, "element");
            var value = new ValueArray();
            for (int i = 0; i < count; ++i)
                value.AddTypedValue(DecodeValue(stream, depth + 1));
            return value;
        }

        TypedValue DecodeValue(ByteStream stream, int depth)
        {
            byte code = stream.ReadByte();
            var type = (ValueTypeCode)code;
            switch (type)
            {
                case ValueTypeCode.Null: return new TypedValue(type, null);
                case ValueTypeCode.Bool: return new TypedValue(type, stream.ReadBool());
                case ValueTypeCode.Byte: return new TypedValue(type, stream.ReadByte());
                case ValueTypeCode.Short: return new TypedValue(type, stream.ReadShort());
                case ValueTypeCode.Int: return new TypedValue(type, stream.ReadInt());
                case ValueTypeCode.Long: return new TypedValue(type, stream.ReadLong());
                case ValueTypeCode.Float: return new TypedValue(type, stream.ReadFloat());
                case ValueTypeCode.Double: return new TypedValue(type, stream.ReadDouble());
                case ValueTypeCode.Text: return new TypedValue(type, stream.ReadText());
                case ValueTypeCode.Bytes:
                {
                    int count = stream.ReadInt();
                    if (count < 0 || count > stream.BytesAvailable)
                        throw new CodecError("Byte array count " + count + " with " + stream.BytesAvailable + " bytes left");
                    return new TypedValue(type, new ByteStream(stream.ReadBytes(count)));
                }
                case ValueTypeCode.BoolArray:
                {
                    var values = new bool[ReadCount(stream, 1, "bool array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadBool();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.ShortArray:
                {
                    var values = new short[ReadCount(stream, 2, "int16 array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadShort();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.IntArray:
                {
                    var values = new int[ReadCount(stream, 4, "int32 array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadInt();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.LongArray:
                {
                    var values = new long[ReadCount(stream, 8, "int64 array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadLong();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.FloatArray:
                {
                    var values = new float[ReadCount(stream, 4, "float array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadFloat();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.DoubleArray:
                {
                    var values = new double[ReadCount(stream, 8, "double array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadDouble();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.TextArray:
                {
                    var values = new string[ReadCount(stream, 2, "text array")];
                    for (int i = 0; i < values.Length; ++i)
                        values[i] = stream.ReadText();
                    return new TypedValue(type, values);
                }
                case ValueTypeCode.ValueArray:
                    stream.Position -= 1;
                    return new TypedValue(type, DecodeArray(stream, depth, false));
                case ValueTypeCode.Object:
                {
                    stream.Position -= 1;
                    QNetObject value = DecodeObject(stream, depth, false);
                    if (value.ContainsKey(ClassMarkerKey) && value.ContainsKey(FieldsKey))
                        return new TypedValue(ValueTypeCode.ClassInstance, ObjectToClass(value, depth));
                    return new TypedValue(type, value);
                }
                default:
                    throw new CodecError("Unknown type code " + code + " at byte " + (stream.Position - 1));
            }
        }

        static void StartDecoding(ByteStream stream, ValueTypeCode expected)
        {
            if (stream == null)
                throw new ArgumentNullException("stream");
            if (stream.Length < 3)
                throw new CodecError("Cannot decode a " + expected + " from " + stream.Length + " bytes (at least 3)");
            stream.Position = 0;
            ReadHeader(stream, expected);
        }

        static void ReadHeader(ByteStream stream, ValueTypeCode expected)
        {
            byte found = stream.ReadByte();
            if (found != (byte)expected)
                throw new CodecError("Expected a " + expected + " (type " + (int)expected + "), found type " + found);
        }

        // A count that is negative, or that the bytes left cannot hold, is refused before anything
        // is allocated for it.
        static int ReadCount(ByteStream stream, int leastBytesEach, string what)
        {
            short count = stream.ReadShort();
            if (count < 0)
                throw new CodecError("Negative " + what + " count " + count);
            if ((long)count * leastBytesEach > stream.BytesAvailable)
                throw new CodecError(what + " count " + count + " needs at least " + (long)count * leastBytesEach + " bytes, " +
                                     stream.BytesAvailable + " are left");
            return count;
        }

        static void CheckDepth(int depth)
        {
            if (depth > KitSettings.NestingLimit)
                throw new CodecError("Objects and lists nested deeper than " + KitSettings.NestingLimit + " levels");
        }

        // --- class records ---

        const BindingFlags InstanceFields = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

        QNetObject ClassToObject(object instance, int depth)
        {
            CheckDepth(depth);
            Type type = instance.GetType();
            if (!(instance is ISerializableClass))
                throw new CodecError("The instance " + instance + " of " + type.FullName + " is not of a serializable class");
            var record = new QNetObject();
            record.PutText(ClassMarkerKey, type.FullName);
            var fields = new ValueArray();
            record.PutValueArray(FieldsKey, fields);
            foreach (FieldInfo field in type.GetFields(InstanceFields))
            {
                TypedValue wrapped = WrapField(field.GetValue(instance), depth);
                if (wrapped == null)
                    throw new CodecError("The field " + field.Name + " of " + type.FullName + " holds a value that cannot be sent");
                var entry = new QNetObject();
                entry.PutText(FieldNameKey, field.Name);
                entry.PutTypedValue(FieldValueKey, wrapped);
                fields.AddObject(entry);
            }
            return record;
        }

        // Null for a value of a kind that cannot be wrapped.
        TypedValue WrapField(object value, int depth)
        {
            CheckDepth(depth);
            if (value == null) return new TypedValue(ValueTypeCode.Null, null);
            if (value is bool) return new TypedValue(ValueTypeCode.Bool, value);
            if (value is byte) return new TypedValue(ValueTypeCode.Byte, value);
            if (value is short) return new TypedValue(ValueTypeCode.Short, value);
            if (value is int) return new TypedValue(ValueTypeCode.Int, value);
            if (value is long) return new TypedValue(ValueTypeCode.Long, value);
            if (value is float) return new TypedValue(ValueTypeCode.Float, value);
            if (value is double) return new TypedValue(ValueTypeCode.Double, value);
            if (value is string) return new TypedValue(ValueTypeCode.Text, value);
            if (value is ISerializableClass) return new TypedValue(ValueTypeCode.Object, ClassToObject(value, depth + 1));
            if (value is IList && !(value is Array))
            {
                var list = new ValueArray();
                foreach (object element in (IList)value)
                {
                    TypedValue wrapped = WrapField(element, depth + 1);
                    if (wrapped == null)
                        throw new CodecError("A list element of kind " + element.GetType().FullName + " cannot be sent");
                    list.AddTypedValue(wrapped);
                }
                return new TypedValue(ValueTypeCode.ValueArray, list);
            }
            var table = value as IDictionary;
            if (table != null)
            {
                var entries = new QNetObject();
                foreach (DictionaryEntry entry in table)
                {
                    var key = entry.Key as string;
                    if (key == null)
                        return null;
                    TypedValue wrapped = WrapField(entry.Value, depth + 1);
                    if (wrapped == null)
                        throw new CodecError("The table entry \"" + key + "\" cannot be sent");
                    entries.PutTypedValue(key, wrapped);
                }
                return new TypedValue(ValueTypeCode.Object, entries);
            }
            return null;
        }

        object ObjectToClass(QNetObject record, int depth)
        {
            string name = record.GetTypedValue(ClassMarkerKey).Data as string;
            ValueArray fields = record.GetTypedValue(FieldsKey).Data as ValueArray;
            if (name == null || fields == null)
                throw new CodecError("A class record needs a text under \"" + ClassMarkerKey + "\" and a list under \"" + FieldsKey + "\"");
            Type type;
            if (!s_SerializableClasses.TryGetValue(name, out type) || (ClassLookupModule != null && type.Module != ClassLookupModule))
                throw new CodecError("The class record names \"" + name + "\", which is not a registered serializable class");
            object instance = Activator.CreateInstance(type, true);
            for (int i = 0; i < fields.Size(); ++i)
            {
                QNetObject entry = fields.GetTypedValueAt(i).Data as QNetObject;
                string fieldName = entry == null ? null : entry.GetText(FieldNameKey);
                if (fieldName == null || !entry.ContainsKey(FieldValueKey))
                    throw new CodecError("Field record " + i + " of the class record of " + name + " is malformed");
                FieldInfo field = type.GetField(fieldName, InstanceFields);
                if (field == null)
                    continue;
                object value = UnwrapField(entry.GetTypedValue(FieldValueKey), depth);
                if (value == null ? field.FieldType.IsValueType : !field.FieldType.IsInstanceOfType(value))
                    throw new CodecError("The field " + fieldName + " of " + name + " cannot hold a " +
                                         (value == null ? "null" : value.GetType().FullName));
                field.SetValue(instance, value);
            }
            return instance;
        }

        object UnwrapField(TypedValue value, int depth)
        {
            CheckDepth(depth);
            switch (value.Type)
            {
                case ValueTypeCode.ValueArray:
                {
                    var list = new List<object>();
                    var elements = (ValueArray)value.Data;
                    for (int i = 0; i < elements.Size(); ++i)
                        list.Add(UnwrapField(elements.GetTypedValueAt(i), depth + 1));
                    return list;
                }
                case ValueTypeCode.Object:
                {
                    var entries = (QNetObject)value.Data;
                    if (entries.ContainsKey(ClassMarkerKey) && entries.ContainsKey(FieldsKey))
                        return ObjectToClass(entries, depth + 1);
                    var table = new Dictionary<string, object>();
                    foreach (string key in entries.GetKeys())
                        table[key] = UnwrapField(entries.GetTypedValue(key), depth + 1);
                    return table;
                }
            }
            if (value.Type >= ValueTypeCode.BoolArray && value.Type <= ValueTypeCode.TextArray)
                return null;
            return value.Data;
        }
    }
}
