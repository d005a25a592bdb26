using System;
using System.Reflection;
using ZentroEngine;
using ZentroTests;

namespace ObjectModelTests
{
    [RequireComponent(typeof(Marker))]
    public class RequiresOne : MonoBehaviour
    {
    }

    [RequireComponent(typeof(Marker))]
    [RequireComponent(typeof(OtherScript))]
    public class RequiresTwo : MonoBehaviour
    {
    }

    // Its own attribute and its base's are both collected; nulls are left out.
    [RequireComponent(typeof(Listener))]
    public class RequiresThroughBase : RequiresOne
    {
    }

    [EditModeAttribute]
    public class RunsInEditMode : MonoBehaviour
    {
    }

    public class InheritsEditMode : RunsInEditMode
    {
    }

    public class Invoked : MonoBehaviour
    {
        public static string Last;

        string Hidden(int value)
        {
            Last = "Hidden(" + value + ")";
            return Last;
        }

        static string Counted()
        {
            Last = "Counted()";
            return Last;
        }
    }

    public class Tracked : TrackedReference
    {
        static readonly FieldInfo s_Ptr = typeof(TrackedReference).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);

        public Tracked(long address)
        {
            s_Ptr.SetValue(this, new IntPtr(address));
        }
    }

    public static class EngineCalledMembersTests
    {
        static object CallEngine(string className, string method, params object[] arguments)
        {
            Type helper = typeof(MonoBehaviour).Assembly.GetType("ZentroEngine." + className, true);
            MethodInfo found = helper.GetMethod(method, BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
            try
            {
                return found.Invoke(null, arguments);
            }
            catch (TargetInvocationException wrapped)
            {
                throw wrapped.InnerException;
            }
        }

        static Type[] Required(Type klass)
        {
            return (Type[])CallEngine("AttributeHelperEngine", "GetRequiredComponents", klass);
        }

        [Test]
        public static void RequiredComponentsComeInTheirThreeElementFormOrAsACollectedList()
        {
            Type[] one = Required(typeof(RequiresOne));
            Assert.AreEqual(3, one.Length, "one attribute straight on MonoBehaviour");
            Assert.AreEqual(typeof(Marker), one[0]);
            Assert.IsNull(one[1]);
            Assert.IsNull(one[2]);

            Type[] two = Required(typeof(RequiresTwo));
            Assert.AreEqual(2, two.Length, "two attributes: collected without nulls");
            Assert.IsTrue(Array.IndexOf(two, typeof(Marker)) >= 0);
            Assert.IsTrue(Array.IndexOf(two, typeof(OtherScript)) >= 0);

            Type[] inherited = Required(typeof(RequiresThroughBase));
            Assert.AreEqual(2, inherited.Length);
            Assert.AreEqual(typeof(Listener), inherited[0], "the class's own attribute first");
            Assert.AreEqual(typeof(Marker), inherited[1], "then its base's");

            Assert.IsNull(Required(typeof(Marker)), "no attribute");
        }

        [Test]
        public static void AddingAScriptAddsWhatItRequires()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Target");
                RequiresTwo added = target.AddComponent<RequiresTwo>();
                Assert.IsNotNull(added);
                Assert.IsNotNull(target.GetComponent<Marker>());
                Assert.IsNotNull(target.GetComponent<OtherScript>());
            }
        }

        [Test]
        public static void EditModeIsReadFromTheClassAndItsBases()
        {
            Assert.AreEqual(true, CallEngine("AttributeHelperEngine", "CheckIsEditorScript", typeof(RunsInEditMode)));
            Assert.AreEqual(true, CallEngine("AttributeHelperEngine", "CheckIsEditorScript", typeof(InheritsEditMode)));
            Assert.AreEqual(false, CallEngine("AttributeHelperEngine", "CheckIsEditorScript", typeof(Marker)));
        }

        [Test]
        public static void InvokeMemberAndInvokeStaticReachNonPublicMethods()
        {
            using (Scene scene = new Scene())
            {
                Invoked target = scene.Add<Invoked>(scene.Make("Target"));
                Assert.AreEqual("Hidden(5)", CallEngine("SetupCoroutine", "InvokeMember", target, "Hidden", 5));
                Assert.AreEqual("Counted()", CallEngine("SetupCoroutine", "InvokeStatic", typeof(Invoked), "Counted", null));
                Assert.Throws<MissingMethodException>(() => CallEngine("SetupCoroutine", "InvokeMember", target, "Hidden", null));
            }
        }

        [Test]
        public static void TrackedReferencesCompareByAddress()
        {
            Tracked none = new Tracked(0);
            Tracked a = new Tracked(0x1000);
            Tracked sameAddress = new Tracked(0x1000);
            Tracked b = new Tracked(0x2000);
            Tracked nothing = null;
            Assert.IsTrue(none == null, "address 0 equals null");
            Assert.IsTrue(null == none);
            Assert.IsFalse(none, "address 0 converts to false");
            Assert.IsTrue(nothing == null);
            Assert.IsFalse(nothing);
            Assert.IsTrue(a, "a live address converts to true");
            Assert.IsTrue(a == sameAddress);
            Assert.IsTrue(a.Equals(sameAddress));
            Assert.IsFalse(a == b);
            Assert.IsTrue(a != b);
            Assert.IsFalse(a.Equals("text"), "something else counts as null");
            Assert.IsTrue(none.Equals("text"));
            Assert.AreEqual(0x1000, a.GetHashCode());
            Assert.AreEqual(unchecked((int)0x200000010L), new Tracked(0x200000010L).GetHashCode(), "the low 32 bits");
        }
    }
}
