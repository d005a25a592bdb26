using System;
using System.Text;
using ZentroEngine;

namespace ZentroTests
{
    // Every call a message queue receiver gets, as "Object.Method(argument)".
    public static class QueueCalls
    {
        static StringBuilder s_Calls = new StringBuilder();

        public static void Add(string entry)
        {
            if (s_Calls.Length != 0)
                s_Calls.Append(' ');
            s_Calls.Append(entry);
        }

        public static string Take()
        {
            string taken = s_Calls.ToString();
            s_Calls.Length = 0;
            return taken;
        }

        // The argument as the test reads it: the type and value, arrays in brackets.
        public static string Describe(object value)
        {
            if (value == null)
                return "null";
            object[] array = value as object[];
            if (array != null)
            {
                StringBuilder text = new StringBuilder("[");
                for (int i = 0; i < array.Length; i++)
                {
                    if (i != 0)
                        text.Append(",");
                    text.Append(Describe(array[i]));
                }
                return text.Append("]").ToString();
            }
            return value.GetType().Name + " " + value.ToString();
        }
    }

    public class QueueReceiver : MonoBehaviour
    {
        void Receive(object value)
        {
            QueueCalls.Add(gameObject.name + ".Receive(" + QueueCalls.Describe(value) + ")");
        }

        // Kinds without a value deliver no argument: a method without parameters receives them.
        void ReceiveNothing()
        {
            QueueCalls.Add(gameObject.name + ".ReceiveNothing()");
        }

        // Queues another message while the delivery runs: it joins the same pass.
        void QueueMore(object value)
        {
            QueueCalls.Add(gameObject.name + ".QueueMore(" + QueueCalls.Describe(value) + ")");
            ServicesNative.QueueMessage(gameObject.name, "Receive", "s:joined");
        }
    }

    public static class SendMessageQueueTests
    {
        static GameObject Make(string name)
        {
            GameObject made = new GameObject(name);
            made.AddComponent<QueueReceiver>();
            return made;
        }

        static string Deliver()
        {
            ServicesNative.CaptureConsole();
            Assert.IsTrue(ServicesNative.RunScriptMessageStep(), "the player installs the queue's delivery as its step");
            return ServicesNative.TakeConsole();
        }

        [Test]
        public static void ArgumentsArriveAsTheirManagedValues()
        {
            GameObject target = Make("QueueTarget");
            try
            {
                string[][] cases = new string[][]
                {
                    new string[] { "i:-5", "Int32 -5" },
                    new string[] { "f:1.5", "Single 1.5" },
                    new string[] { "s:hello world", "String hello world" },
                    new string[] { "s:", "String " },
                    new string[] { "a:0", "[]" },
                    new string[] { "a:3", "[Int32 0,Int32 1,Int32 2]" },
                    // Ten levels are converted, the outermost included; the eleventh is null.
                    new string[] { "n:9", "[[[[[[[[[Int32 7]]]]]]]]]" },
                    new string[] { "n:10", "[[[[[[[[[[null]]]]]]]]]]" },
                    new string[] { "n:12", "[[[[[[[[[[null]]]]]]]]]]" },
                };
                foreach (string[] row in cases)
                {
                    ServicesNative.QueueMessage("QueueTarget", "Receive", row[0]);
                    Assert.AreEqual("", Deliver(), row[0]);
                    Assert.AreEqual("QueueTarget.Receive(" + row[1] + ")", QueueCalls.Take(), row[0]);
                }

                // Kinds 0, 1 and any unknown kind are no value, whatever data the record holds.
                foreach (string kind in new string[] { "k:0", "k:1", "k:6", "k:-3" })
                {
                    ServicesNative.QueueMessage("QueueTarget", "ReceiveNothing", kind);
                    Assert.AreEqual("", Deliver(), kind);
                    Assert.AreEqual("QueueTarget.ReceiveNothing()", QueueCalls.Take(), kind);
                }
            }
            finally
            {
                ZentroEngine.Object.DestroyImmediate(target);
            }
        }

        [Test]
        public static void MessagesArriveInOrderInOneFrameAndTheQueueEmpties()
        {
            GameObject first = Make("QueueFirst");
            GameObject second = Make("QueueSecond");
            GameObject child = Make("QueueChild");
            child.transform.parent = second.transform;
            try
            {
                ServicesNative.QueueMessage("QueueSecond", "Receive", "i:1");
                ServicesNative.QueueMessage("QueueFirst", "Receive", "i:2");
                ServicesNative.QueueMessageFromThread("QueueSecond", "Receive", 3);
                ServicesNative.QueueMessage("/QueueSecond/QueueChild", "Receive", "i:4");
                ServicesNative.QueueMessage("QueueFirst", "QueueMore", "i:5");
                Assert.AreEqual(5, ServicesNative.QueuedMessageCount());
                Assert.AreEqual("", Deliver());
                Assert.AreEqual("QueueSecond.Receive(Int32 1) QueueFirst.Receive(Int32 2) QueueSecond.Receive(Int32 3) " +
                                "QueueChild.Receive(Int32 4) QueueFirst.QueueMore(Int32 5) QueueFirst.Receive(String joined)",
                                QueueCalls.Take(), "a message queued during the pass joins it");
                Assert.AreEqual(0, ServicesNative.QueuedMessageCount());
                Deliver();
                Assert.AreEqual("", QueueCalls.Take(), "nothing is delivered twice");
            }
            finally
            {
                ZentroEngine.Object.DestroyImmediate(child);
                ZentroEngine.Object.DestroyImmediate(second);
                ZentroEngine.Object.DestroyImmediate(first);
            }
        }

        [Test]
        public static void MissingTargetsAndReceiversPrintALineAndAreDropped()
        {
            GameObject target = Make("QueueHolder");
            GameObject inactive = Make("QueueSleeper");
            inactive.transform.parent = target.transform;
            inactive.active = false;
            GameObject plain = new GameObject("QueuePlain");
            try
            {
                ServicesNative.QueueMessage("NoSuchObject", "Receive", "i:1");
                ServicesNative.QueueMessage("QueueHolder/QueueSleeper", "Receive", "i:2");
                ServicesNative.QueueMessage("QueuePlain", "Receive", "i:3");
                ServicesNative.QueueMessage("QueueHolder", "NoSuchMethod", "i:4");
                ServicesNative.QueueMessage("QueueHolder", "Receive", "i:5");
                Assert.AreEqual("SendMessage: object NoSuchObject not found!\n" +
                                // The path search finds active objects only.
                                "SendMessage: object QueueHolder/QueueSleeper not found!\n" +
                                "SendMessage: object QueuePlain does not have receiver for function Receive!\n" +
                                "SendMessage: object QueueHolder does not have receiver for function NoSuchMethod!\n",
                                Deliver());
                Assert.AreEqual("QueueHolder.Receive(Int32 5)", QueueCalls.Take());
                Assert.AreEqual(0, ServicesNative.QueuedMessageCount());
            }
            finally
            {
                ZentroEngine.Object.DestroyImmediate(plain);
                ZentroEngine.Object.DestroyImmediate(target);
            }
        }
    }
}
