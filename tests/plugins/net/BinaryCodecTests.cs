using System;
using System.Collections.Generic;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public class SamplePose : ISerializableClass
    {
        public float x;
        public string name;
        int hidden;
        public List<object> tags;
        public SamplePose inner;

        public int Hidden
        {
            get { return hidden; }
            set { hidden = value; }
        }
    }

    // Marked but never registered: a record naming it must not make one.
    public class UnregisteredPose : ISerializableClass
    {
        public static int Made;
        public int x;

        public UnregisteredPose()
        {
            ++Made;
        }
    }

    public static class BinaryCodecTests
    {
        [Test]
        public static void EveryTypeRoundTrips()
        {
            var inner = new ValueArray();
            inner.AddNull();
            inner.AddLong(-5);
            var nested = new QNetObject();
            nested.PutText("deep", "yes");
            var value = new QNetObject();
            value.PutNull("null");
            value.PutBool("bool", true);
            value.PutByte("byte", 200);
            value.PutShort("short", -300);
            value.PutInt("int", int.MinValue);
            value.PutLong("long", long.MaxValue);
            value.PutFloat("float", -0.25f);
            value.PutDouble("double", Math.PI);
            value.PutText("text", "\u00e9t\u00e9 \u20ac");
            value.PutBoolArray("bools", new[] {true, false});
            value.PutBytes("bytes", new ByteStream(new byte[100000]));
            value.PutShortArray("shorts", new short[] {-1, 2});
            value.PutIntArray("ints", new[] {3});
            value.PutLongArray("longs", new long[0]);
            value.PutFloatArray("floats", new[] {1.5f});
            value.PutDoubleArray("doubles", new[] {2.5});
            value.PutTextArray("texts", new[] {"x", "y"});
            value.PutValueArray("list", inner);
            value.PutObject("object", nested);

            QNetObject back = QNetObject.Decode(value.Encode());
            Assert.AreEqual(string.Join(",", value.GetKeys()), string.Join(",", back.GetKeys()), "keys in insertion order");
            Assert.IsTrue(back.IsNull("null") && back.ContainsKey("null"));
            Assert.AreEqual(true, back.GetBool("bool"));
            Assert.AreEqual((byte)200, back.GetByte("byte"));
            Assert.AreEqual((short)-300, back.GetShort("short"));
            Assert.AreEqual(int.MinValue, back.GetInt("int"));
            Assert.AreEqual(long.MaxValue, back.GetLong("long"));
            Assert.AreEqual(-0.25f, back.GetFloat("float"));
            Assert.AreEqual(Math.PI, back.GetDouble("double"));
            Assert.AreEqual("\u00e9t\u00e9 \u20ac", back.GetText("text"));
            Assert.AreEqual(false, back.GetBoolArray("bools")[1]);
            Assert.AreEqual(100000, back.GetBytes("bytes").Length, "a 100000-byte array can be encoded");
            Assert.AreEqual((short)-1, back.GetShortArray("shorts")[0]);
            Assert.AreEqual(3, back.GetIntArray("ints")[0]);
            Assert.AreEqual(0, back.GetLongArray("longs").Length);
            Assert.AreEqual(1.5f, back.GetFloatArray("floats")[0]);
            Assert.AreEqual(2.5, back.GetDoubleArray("doubles")[0]);
            Assert.AreEqual("y", back.GetTextArray("texts")[1]);
            Assert.IsTrue(back.GetValueArray("list").IsNull(0));
            Assert.AreEqual(-5L, back.GetValueArray("list").GetLong(1));
            Assert.AreEqual("yes", back.GetObject("object").GetText("deep"));

            var list = new ValueArray();
            list.AddObject(nested);
            list.AddInt(9);
            ValueArray listBack = ValueArray.Decode(list.Encode());
            Assert.AreEqual(2, listBack.Size());
            Assert.AreEqual(9, listBack.GetInt(1));
        }

        static string Nested(int depth)
        {
            var hex = new System.Text.StringBuilder();
            for (int i = 0; i < depth; ++i)
                hex.Append("12 00 01 00 01 61 ");
            hex.Append("12 00 00");
            return hex.ToString();
        }

        [Test]
        public static void HostileBytesGiveCodecErrors()
        {
            string[][] refused = {
                new[] {"two bytes", "12 00"},
                new[] {"a list as an object", "11 00 00"},
                new[] {"count -1", "12 FF FF"},
                new[] {"count past the bytes present", "12 7F FF 00 01 61 00"},
                new[] {"int32 array past the bytes present", "12 00 01 00 01 61 0C 03 E8 00 00 00 01"},
                new[] {"text array past the bytes present", "12 00 01 00 01 61 10 7F FF 00 00"},
                new[] {"byte array past the bytes present", "12 00 01 00 01 61 0A 7F FF FF FF 00"},
                new[] {"negative byte array", "12 00 01 00 01 61 0A FF FF FF FF"},
                new[] {"type 19 on the wire", "12 00 01 00 01 61 13"},
                new[] {"type 20", "12 00 01 00 01 61 14"},
                new[] {"nested 2000 deep", Nested(2000)},
                new[] {"nested one past the limit", Nested(65)},
                new[] {"a class record naming System.IO.File",
                       "12 00 01 00 01 61 12 00 02 00 06 24 63 6C 61 73 73 08 00 0E 53 79 73 74 65 6D 2E 49 4F 2E 46 69 6C 65" +
                       " 00 07 24 66 69 65 6C 64 73 11 00 00"},
            };
            foreach (string[] row in refused)
                NetTestSupport.Throws<CodecError>(() => QNetObject.Decode(new ByteStream(NetTestSupport.Hex(row[1]))), row[0]);
            NetTestSupport.Throws<CodecError>(() => ValueArray.Decode(new ByteStream(NetTestSupport.Hex("12 00 00"))), "an object as a list");

            Assert.AreEqual(1, QNetObject.Decode(new ByteStream(NetTestSupport.Hex(Nested(64)))).Size(), "nested up to the limit");
            Assert.IsFalse(QNetObject.Decode(new ByteStream(NetTestSupport.Hex("12 00 01 00 01 61 01 02"))).GetBool("a"), "bool byte 2");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(
                () => QNetObject.Decode(new ByteStream(NetTestSupport.Hex("12 00 01 00 01 61 04 00 00"))), "stream ends inside an int");
            Assert.AreEqual(0, QNetObject.Decode(new ByteStream(NetTestSupport.Hex("12 00 00 FF FF"))).Size(), "bytes behind are ignored");
        }

        [Test]
        public static void EncodingRefusesWhatCannotBeSent()
        {
            var value = new QNetObject();
            value.PutIntArray("big", new int[32768]);
            NetTestSupport.Throws<OverflowException>(() => value.Encode(), "32768 int32 elements");
            value = new QNetObject();
            value.PutText("none", null);
            NetTestSupport.Throws<CodecError>(() => value.Encode(), "a text without data");
            value = new QNetObject();
            value.PutTypedValue("wrong", new TypedValue(ValueTypeCode.Int, "text"));
            NetTestSupport.Throws<InvalidCastException>(() => value.Encode(), "data of the wrong kind");
            value = new QNetObject();
            value.PutClassInstance("plain", new object());
            NetTestSupport.Throws<CodecError>(() => value.Encode(), "an instance of an unmarked class");
            var loop = new QNetObject();
            loop.PutObject("self", loop);
            NetTestSupport.Throws<CodecError>(() => loop.Encode(), "an object holding itself");
        }

        [Test]
        public static void ClassRecordsOnlyMakeRegisteredClasses()
        {
            BinaryCodec.RegisterSerializableClass(typeof(SamplePose));
            var pose = new SamplePose {x = 1.5f, name = "p", Hidden = 7, tags = new List<object> {1, "two"},
                                       inner = new SamplePose {x = 2f}};
            var value = new QNetObject();
            value.PutClassInstance("pose", pose);
            QNetObject back = QNetObject.Decode(value.Encode());
            Assert.AreEqual(ValueTypeCode.ClassInstance, back.GetTypedValue("pose").Type, "nested record");
            var made = (SamplePose)back.GetClassInstance("pose");
            Assert.AreEqual(1.5f, made.x);
            Assert.AreEqual("p", made.name);
            Assert.AreEqual(7, made.Hidden, "non-public field");
            Assert.AreEqual("two", made.tags[1]);
            Assert.AreEqual(2f, made.inner.x, "nested instance");

            // The same record as the outermost object stays an object.
            // 12, the count, the key "pose": the record starts at byte 9.
            byte[] whole = value.Encode().Bytes;
            byte[] tail = new byte[whole.Length - 9];
            Buffer.BlockCopy(whole, 9, tail, 0, tail.Length);
            QNetObject record = QNetObject.Decode(new ByteStream(tail));
            Assert.IsTrue(record.ContainsKey(BinaryCodec.ClassMarkerKey), "outermost record kept as an object");

            NetTestSupport.Throws<ArgumentException>(() => BinaryCodec.RegisterSerializableClass(typeof(System.IO.FileInfo)), "unmarked class");
            var unregistered = new QNetObject();
            unregistered.PutClassInstance("u", new UnregisteredPose {x = 3});
            ByteStream bytes = unregistered.Encode();
            int madeBefore = UnregisteredPose.Made;
            NetTestSupport.Throws<CodecError>(() => QNetObject.Decode(bytes), "a marked class that is not registered");
            Assert.AreEqual(madeBefore, UnregisteredPose.Made, "nothing made for an unregistered class");

            // A field record whose value the field cannot hold.
            var wrong = new QNetObject();
            var fields = new ValueArray();
            var field = new QNetObject();
            field.PutText(BinaryCodec.FieldNameKey, "x");
            field.PutText(BinaryCodec.FieldValueKey, "not a float");
            fields.AddObject(field);
            var wrongRecord = new QNetObject();
            wrongRecord.PutText(BinaryCodec.ClassMarkerKey, typeof(SamplePose).FullName);
            wrongRecord.PutValueArray(BinaryCodec.FieldsKey, fields);
            wrong.PutObject("pose", wrongRecord);
            NetTestSupport.Throws<CodecError>(() => QNetObject.Decode(wrong.Encode()), "a text for a float field");
        }
    }
}
