using System;
using System.Collections.Generic;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class ContainerTests
    {
        [Test]
        public static void ObjectGettersPuttersAndKeyOrder()
        {
            var value = new QNetObject();
            Assert.AreEqual(0, value.GetInt("missing"), "missing key");
            Assert.IsNull(value.GetText("missing"));
            value.PutLong("long", 1);
            NetTestSupport.Throws<InvalidCastException>(() => value.GetInt("long"), "int getter on an int64");
            value.PutNull("none");
            Assert.IsTrue(value.IsNull("none") && value.ContainsKey("none"), "PutNull");
            value.PutTypedValue("empty int", new TypedValue(ValueTypeCode.Int, null));
            NetTestSupport.Throws<InvalidCastException>(() => value.GetInt("empty int"), "value getter without data");
            NetTestSupport.Throws<KeyNotFoundException>(() => value.GetTypedValue("missing"), "GetTypedValue");
            NetTestSupport.Throws<KeyNotFoundException>(() => value.GetClassInstance("missing"), "GetClassInstance");

            string[] keys = {"z", "a", "m", "b", "y", "c", "x", "d"};
            var ordered = new QNetObject();
            foreach (string key in keys)
                ordered.PutInt(key, 1);
            ordered.PutInt("m", 2);
            Assert.AreEqual(string.Join(",", keys), string.Join(",", ordered.GetKeys()), "insertion order, a replaced key keeps its place");
            Assert.AreEqual(8, ordered.Size());
            Assert.AreEqual(2, ordered.GetInt("m"));
            ordered.Remove("a");
            ordered.Remove("not there");
            Assert.AreEqual("z,m,b,y,c,x,d", string.Join(",", ordered.GetKeys()));
        }

        [Test]
        public static void ListGettersAndEnumerator()
        {
            var list = new ValueArray();
            list.AddInt(3);
            list.AddNull();
            list.AddText("t");
            Assert.IsTrue(list.IsNull(3), "IsNull at the count");
            Assert.IsTrue(list.IsNull(1), "IsNull of a null element");
            Assert.AreEqual(0, list.GetInt(3), "GetInt at the count");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => list.GetElementAt(3), "GetElementAt at the count");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => list.GetInt(-1), "negative index");
            NetTestSupport.Throws<InvalidCastException>(() => list.GetLong(0), "GetLong of an int32");
            Assert.IsNull(list.RemoveElementAt(3), "RemoveElementAt at the count");
            Assert.AreEqual(3, list.Size(), "nothing removed");
            Assert.IsTrue(list.Contains(3), "Contains the int32 3");
            Assert.IsFalse(list.Contains(3L), "not the int64 3");
            Assert.IsTrue(list.Contains("t"));
            NetTestSupport.Throws<DataError>(() => list.Contains(new QNetObject()), "Contains of an object");

            var seen = new List<object>();
            foreach (object element in list)
                seen.Add(element);
            Assert.AreEqual(3, seen.Count);
            Assert.AreEqual("t", seen[2]);
            var walker = new ValueArrayEnumerator(list);
            NetTestSupport.Throws<InvalidOperationException>(() => { object unused = walker.Current; }, "Current before MoveNext");
            while (walker.MoveNext())
            {
            }
            Assert.IsFalse(walker.MoveNext(), "stays at the end");
            NetTestSupport.Throws<InvalidOperationException>(() => { object unused = walker.Current; }, "Current at the end");
            walker.Reset();
            Assert.IsTrue(walker.MoveNext());
            Assert.AreEqual(3, walker.Current);

            var copy = new TypedValue[4];
            list.CopyTo(copy, 1);
            Assert.AreEqual(ValueTypeCode.Text, copy[3].Type);
            Assert.IsFalse(list.IsSynchronized);
            Assert.AreSame(list, list.SyncRoot);
            Assert.AreEqual(3, list.RemoveElementAt(0));
            Assert.AreEqual(2, list.Count);
        }

        [Test]
        public static void DumpTexts()
        {
            Assert.AreEqual("{}", new QNetObject().DumpText(false));
            Assert.AreEqual("\n\t\n", new QNetObject().DumpText(), "formatted empty object");
            var value = new QNetObject();
            value.PutInt("a", 1);
            value.PutText("brace", "x}; {y");
            var list = new ValueArray();
            list.AddNull();
            list.AddIntArray(new[] {1, 2});
            value.PutValueArray("list", list);
            Assert.AreEqual("{(Int) a: 1;(Text) brace: x\\}\\; \\{y;(ValueArray) list: {(Null) null;(IntArray) [1, 2]}}", value.DumpText(false));
            // Structure characters inside a text are escaped: the formatted dump does not fail.
            Assert.AreEqual("\n\t(Int) a: 1\n\t(Text) brace: x}; {y\n\t(ValueArray) list: \n\t\t(Null) null\n\t\t(IntArray) [1, 2]\n\t\n",
                            value.DumpText());
            NetTestSupport.Throws<DataError>(() => DumpFormatter.PrettyPrint("{}}"), "a level closed twice");
            NetTestSupport.Throws<DataError>(() => DumpFormatter.PrettyPrint("{{}"), "a level left open");

            string big = DumpFormatter.FormatHex(new ByteStream(new byte[1025]));
            Assert.AreEqual(2, big.Split('\n').Length - 1, "1025 bytes: header and limit line");
            var bytes = new byte[17];
            for (int i = 0; i < 17; ++i)
                bytes[i] = (byte)(0x41 + i);
            bytes[1] = 7;
            string lines = DumpFormatter.FormatHex(new ByteStream(bytes));
            string[] parts = lines.Split('\n');
            Assert.AreEqual(4, parts.Length, "header, 16 bytes, 1 byte, end: " + lines);
            Assert.AreEqual("Binary size: 17", parts[0]);
            Assert.AreEqual("41 07 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \tA.CDEFGHIJKLMNOP", parts[1]);
            Assert.AreEqual("51 " + new string(' ', 45) + "\tQ" + new string(' ', 15), parts[2]);
        }
    }
}
