using System;
using System.Collections.Generic;
using System.Text;
using ZentroEngine;

// Script classes whose fields the script-field serialization tests write, read, remap and
// describe. Each Describe() prints the serialized state so that a round trip can be compared as
// text; Scramble() moves every field away from its initial value.
namespace Fixtures
{
    public static class Text
    {
        public static string Of(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            if (value is ZentroEngine.Object)
                return "#" + ((ZentroEngine.Object)value).GetInstanceID();
            if (value is System.Collections.IList)
            {
                var list = (System.Collections.IList)value;
                var text = new StringBuilder("[");
                for (int i = 0; i < list.Count; ++i)
                    text.Append(i == 0 ? "" : ",").Append(Of(list[i]));
                return text.Append("]").ToString();
            }
            if (value is float)
                return ((float)value).ToString("R");
            if (value is Vector3)
            {
                var v = (Vector3)value;
                return "(" + Of(v.x) + "," + Of(v.y) + "," + Of(v.z) + ")";
            }
            return value.ToString();
        }
    }

    public class Empty : MonoBehaviour
    {
    }

    // The stream of these four, after the component's own fields, is 28 bytes.
    public class FourFields : MonoBehaviour
    {
        public int number = 7;
        public bool flag = true;
        public string text = "abc";
        public Vector3 position = new Vector3(1f, 2f, 3f);

        public void Scramble()
        {
            number = -12;
            flag = false;
            text = "zentro \u00e9t\u00e9";
            position = new Vector3(-0.5f, 1e-7f, 12345.75f);
        }

        public string Describe()
        {
            return Text.Of(number) + " " + Text.Of(flag) + " " + Text.Of(text) + " " + Text.Of(position);
        }
    }

    public class AccessBase : MonoBehaviour
    {
        public int baseValue = 1;
    }

    public class Access : AccessBase
    {
        public int visible = 2;
        [SerializeField] private int kept = 3;
#pragma warning disable 414, 169
        private int dropped = 4;
#pragma warning restore 414, 169
        protected int guarded = 5;
        internal int inside = 6;
        public static int shared = 7;
        public const int constant = 8;
        public readonly int fixedValue = 9;
        [NonSerialized] public int transient = 10;
        public long wide = 11;
        public uint unsigned = 12;
        public short small = 13;
        public char letter = 'x';
        public object anything = null;
        public int last = 14;

        public int Kept { get { return kept; } }
    }

    [SerializePrivateVariables]
    public class PrivateKept : MonoBehaviour
    {
#pragma warning disable 414
        private int hidden = 15;
#pragma warning restore 414
        protected int guarded = 16;
    }

    public enum ByteEnum : byte { A = 1, B = 2 }
    public enum IntEnum { X = 3, Y = 400000 }
    public enum ShortEnum : short { S = 4 }
    public enum LongEnum : long { L = 5 }

    public class Enums : MonoBehaviour
    {
        public ByteEnum small = ByteEnum.B;
        public IntEnum normal = IntEnum.Y;
        public ShortEnum odd = ShortEnum.S;
        public LongEnum wide = LongEnum.L;
        public ShortEnum[] shortArray = { ShortEnum.S };
        public int after = 42;

        public void Scramble() { small = ByteEnum.A; normal = IntEnum.X; after = -1; }
        public string Describe() { return small + " " + normal + " " + after; }
    }

    public class Values : MonoBehaviour
    {
        public byte octet = 200;
        public double precise = 1.0 / 3.0;
        public float single = 0.1f;
        public Vector2 flat = new Vector2(1f, 2f);
        public Vector4 four = new Vector4(1f, 2f, 3f, 4f);
        public Quaternion turn = new Quaternion(0f, 0.6f, 0f, 0.8f);
        public Color tint = new Color(0.25f, 0.5f, 0.75f, 1f);
        public Rect area = new Rect(1f, 2f, 30f, 40f);
        public Matrix4x4 matrix;
        public Color32 shade = new Color32(1, 2, 3, 4);
        public Bounds box = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(2f, 4f, 6f));

        public Values()
        {
            // Element (row, column) = 10 * row + column, so the stream order shows.
            matrix.m00 = 0f; matrix.m01 = 1f; matrix.m02 = 2f; matrix.m03 = 3f;
            matrix.m10 = 10f; matrix.m11 = 11f; matrix.m12 = 12f; matrix.m13 = 13f;
            matrix.m20 = 20f; matrix.m21 = 21f; matrix.m22 = 22f; matrix.m23 = 23f;
            matrix.m30 = 30f; matrix.m31 = 31f; matrix.m32 = 32f; matrix.m33 = 33f;
        }

        public void Scramble()
        {
            octet = 7;
            precise = Math.PI;
            single = -2.5f;
            flat = new Vector2(-1f, -2f);
            four = new Vector4(5f, 6f, 7f, 8f);
            turn = new Quaternion(0f, 0f, 0f, 1f);
            tint = new Color(1f, 0f, 0f, 0.5f);
            area = new Rect(-5f, -6f, 7f, 8f);
            matrix = Matrix4x4.identity;
            shade = new Color32(250, 251, 252, 253);
            box = new Bounds(new Vector3(-1f, -2f, -3f), new Vector3(8f, 8f, 8f));
        }

        public string Describe()
        {
            return octet + " " + precise.ToString("R") + " " + Text.Of(single) + " " + flat.x + "," + flat.y + " " +
                   four.x + "," + four.w + " " + turn.y + "," + turn.w + " " + tint.r + "," + tint.a + " " + area.x +
                   "," + area.height + " " + matrix[0, 1] + "," + matrix[3, 3] + "," + matrix[1, 0] + " " + shade.r + "," +
                   shade.a + " " + box.center.x + "," + box.extents.z;
        }
    }

    [Serializable]
    public class Inner
    {
        public int value = 5;
        public string label = "in";
        public static int constructed;

        public Inner() { ++constructed; }
    }

    public class Plain
    {
        public int value = 6;
    }

    [Serializable]
    public class Chain
    {
        public int value = 1;
        public Chain next;
    }

    public class Nesting : MonoBehaviour
    {
        public Inner missing;
        public Inner present = new Inner { value = 8, label = "here" };
        public Plain notSerializable;
        public Chain chain = new Chain();
        public int after = 9;

        public void Scramble() { present.value = 80; present.label = "there"; after = 90; }
        public string Describe()
        {
            return (missing == null ? "null" : missing.value + "/" + missing.label) + " " + present.value + "/" +
                   present.label + " " + (notSerializable == null ? "null" : "set") + " " + after;
        }
    }

    // Two serializable classes that hold each other nest until the depth limit stops the walk.
    [Serializable]
    public class Ping
    {
        public int mark = 1;
        public Pong pong;
        public int after = 2;
    }

    [Serializable]
    public class Pong
    {
        public int mark = 3;
        public Ping ping;
        public int after = 4;
    }

    public class DeepNesting : MonoBehaviour
    {
        public Ping ping;
    }

    // An array of nested objects held by an object at depth 8 is skipped; later fields are not.
    [Serializable]
    public class LevelA
    {
        public Inner[] items = { new Inner() };
        public int after = 1;
        public LevelB deeper;
    }

    [Serializable]
    public class LevelB
    {
        public Inner[] items = { new Inner() };
        public int after = 2;
        public LevelA deeper;
    }

    public class DeepArrays : MonoBehaviour
    {
        public LevelA level;
    }

    public class References : MonoBehaviour
    {
        public MonoBehaviour other;
        public Transform place;
        public MonoBehaviour[] others;
        public List<MonoBehaviour> otherList;

        public static void Link(References from, MonoBehaviour to, MonoBehaviour second)
        {
            from.other = to;
            from.others = new MonoBehaviour[] { to, null, second };
            from.otherList = new List<MonoBehaviour> { second, to };
        }

        public string Describe()
        {
            return Text.Of(other) + " " + Text.Of(place) + " " + Text.Of(others) + " " + Text.Of(otherList);
        }
    }

    public class Arrays : MonoBehaviour
    {
        public int[] ints = { 1, 2, 3 };
        public float[] floats = { 0.5f };
        public byte[] bytes = { 1, 0, 1 };
        public bool[] bools;
        public string[] strings = { "a", null, "ccc" };
        public Vector3[] points = { new Vector3(1f, 2f, 3f) };
        public ByteEnum[] enums = { ByteEnum.B };
        public int[] nothing;
        public List<int> list;
        public List<string> missingList;
        public Inner[] inners = { new Inner { value = 1 }, null };
        public List<Inner> innerList;
        public double[] doubles = { 1.0 };
        public long[] longs = { 1 };
        public int[][] jagged = { new int[] { 1 } };
        public List<List<int>> nestedLists;
        public Dictionary<int, int> dictionary;
        public Color32[] shades = { new Color32(5, 6, 7, 8) };
        public Bounds[] boxes = { new Bounds() };
        public int after = 77;

        public Arrays()
        {
            list = new List<int>(8);
            list.Add(4);
            list.Add(5);
            list.Add(6);
            innerList = new List<Inner> { new Inner { value = 2, label = "first" } };
        }

        public void Scramble()
        {
            ints = new int[] { 9 };
            list.Clear();
            list.Add(10);
            strings = new string[] { "x" };
            inners = new Inner[] { new Inner { value = 30 } };
            after = 78;
        }

        public string Describe()
        {
            return Text.Of(ints) + " " + Text.Of(floats) + " " + Text.Of(bytes) + " " + Text.Of(bools) + " " +
                   Text.Of(strings) + " " + Text.Of(points) + " " + Text.Of(enums) + " " + Text.Of(nothing) + " " +
                   Text.Of(list) + "/" + (list == null ? 0 : list.Capacity) + " " + Text.Of(missingList) + " " +
                   DescribeInners(inners) + " " + DescribeInners(innerList) + " " + after;
        }

        static string DescribeInners(IList<Inner> inners)
        {
            if (inners == null)
                return "null";
            var text = new StringBuilder("[");
            for (int i = 0; i < inners.Count; ++i)
                text.Append(i == 0 ? "" : ",").Append(inners[i] == null ? "null" : inners[i].value + "/" + inners[i].label);
            return text.Append("]").ToString();
        }
    }

    // The same contents as bool and as byte arrays.
    public class BoolArray : MonoBehaviour
    {
        public bool[] values = { true, false, true };
    }

    public class ByteArray : MonoBehaviour
    {
        public byte[] values = { 1, 0, 1 };
    }

    // Elements that store nothing: the count alone carries the array.
    [Serializable]
    public class Hollow
    {
        private int hidden = 3;
        public int Hidden() { return hidden; }
    }

    public class HollowArray : MonoBehaviour
    {
        public Hollow[] items = { new Hollow(), new Hollow() };
        public int after = 9;
        public string Describe() { return (items == null ? "null" : items.Length.ToString()) + " " + after; }
    }

    [Serializable]
    public abstract class AbstractThing
    {
        public int value;
    }

    public class AbstractHolder : MonoBehaviour
    {
        public AbstractThing thing;
        public AbstractThing[] things;
        public int after = 4;
        public string Describe()
        {
            return (thing == null ? "null" : "made") + " " + (things == null ? "null" : things.Length.ToString()) + " " + after;
        }
    }

    // Bools as the script sees them after a read.
    public class Flags : MonoBehaviour
    {
        public bool single = true;
        public bool[] many = { true, true };
        public string Describe()
        {
            bool same = single == many[0] && many[0] == many[1];
            return single + " " + many[0] + " " + many[1] + " " + (same ? "same" : "different");
        }
    }
}

namespace Fixtures
{
    // A curve set by the constructor and one left null, which every pass fills with a new curve.
    public class CurveFields : MonoBehaviour
    {
        public AnimationCurve curve = new AnimationCurve(new Keyframe(0, 1, 0, 2), new Keyframe(3, 4, 5, 6));
        public AnimationCurve missing;
        public int after = 7;

        static string Keys(AnimationCurve c)
        {
            if (c == null)
                return "null";
            var text = new StringBuilder();
            foreach (Keyframe k in c.keys)
                text.Append("(" + Text.Of(k.time) + "," + Text.Of(k.value) + "," + Text.Of(k.inTangent) + "," +
                            Text.Of(k.outTangent) + ")");
            return text.Append(" " + c.preWrapMode + "/" + c.postWrapMode).ToString();
        }

        public string Describe()
        {
            return Keys(curve) + " " + Keys(missing) + " " + after;
        }

        public void Scramble()
        {
            curve = new AnimationCurve(new Keyframe(9, 9));
            missing = null;
            after = 0;
        }

        public void Loop()
        {
            curve.postWrapMode = WrapMode.Loop;
        }
    }

    // Layer masks single, in an array and in a list.
    public class Masks : MonoBehaviour
    {
        public LayerMask single = Mask(0x101);
        public LayerMask[] many = { Mask(1), Mask(-1) };
        public List<LayerMask> listed = new List<LayerMask> { Mask(1 << 30) };

        // Scripts get masks from the engine; here the one field is set directly.
        static LayerMask Mask(int bits)
        {
            object boxed = new LayerMask();
            typeof(LayerMask).GetField("m_Mask", System.Reflection.BindingFlags.NonPublic |
                                                 System.Reflection.BindingFlags.Instance).SetValue(boxed, bits);
            return (LayerMask)boxed;
        }

        public void Scramble()
        {
            single = Mask(unchecked((int)0x80000002));
            many = new LayerMask[] { Mask(4), Mask(8), Mask(0) };
            listed = new List<LayerMask> { Mask(16), Mask(32) };
        }

        public string Describe()
        {
            StringBuilder text = new StringBuilder(((int)single).ToString("x"));
            foreach (LayerMask mask in many)
                text.Append(" ").Append(((int)mask).ToString("x"));
            text.Append(" |");
            foreach (LayerMask mask in listed)
                text.Append(" ").Append(((int)mask).ToString("x"));
            return text.ToString();
        }
    }
}
