using System;
using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    public delegate void ScoreHandler(object first, object second);
    public delegate void OtherHandler(object first, object second);
    public delegate void OneArgumentHandler(object only);

    public static class SignalTests
    {
        static readonly List<string> s_Heard = new List<string>();

        static void First(object a, object b) { s_Heard.Add("first " + a + " " + b); }
        static void Second(object a, object b) { s_Heard.Add("second " + a + " " + b); }
        static void Other(object a, object b) { s_Heard.Add("other " + a + " " + b); }

        static string Heard()
        {
            string heard = string.Join(", ", s_Heard.ToArray());
            s_Heard.Clear();
            return heard;
        }

        [Test]
        public static void HandlersHearTheirOwnTypeInOrderAndOnce()
        {
            SignalHub hub = SignalHub.Instance;
            Assert.AreSame(hub, SignalHub.Instance);
            ScoreHandler first = First, second = Second;
            hub.Send<ScoreHandler>(1, 2);
            Assert.AreEqual("", Heard(), "a type without handlers");

            hub.AddListener(first);
            hub.AddListener(new ScoreHandler(First));
            hub.RemoveListener(first);
            hub.Send<ScoreHandler>(1, 2);
            Assert.AreEqual("", Heard(), "added twice, removed once: gone");

            hub.AddListener(first);
            hub.AddListener(second);
            hub.AddListener<OtherHandler>(Other);
            hub.AddListener<ScoreHandler>(null);
            hub.Send<ScoreHandler>("a", "b");
            Assert.AreEqual("first a b, second a b", Heard(), "registration order; the null handler is dropped");
            hub.RemoveListener(first);
            hub.AddListener(first);
            hub.Send<ScoreHandler>(3, 4);
            Assert.AreEqual("second 3 4, first 3 4", Heard(), "removed and added again: last");
            hub.Send<OtherHandler>(5, 6);
            Assert.AreEqual("other 5 6", Heard());

            ScoreHandler throwing = (a, b) => { throw new InvalidOperationException("handler failed"); };
            hub.RemoveListener(first);
            hub.AddListener(throwing);
            hub.AddListener(first);
            var raised = Assert.Throws<InvalidOperationException>(() => hub.Send<ScoreHandler>(7, 8));
            Assert.AreEqual("handler failed", raised.Message, "the handler's own error reaches the sender");
            Assert.AreEqual("second 7 8", Heard(), "the send ends at the error");
            hub.RemoveListener(throwing);

            ScoreHandler adding = null;
            adding = (a, b) => hub.AddListener<ScoreHandler>(Other);
            hub.AddListener(adding);
            Assert.Throws<InvalidOperationException>(() => hub.Send<ScoreHandler>(0, 0), "the list changed while it was walked");
            foreach (ScoreHandler handler in new ScoreHandler[] { first, second, adding, Other })
                hub.RemoveListener(handler);
            Heard();

            hub.AddListener<OneArgumentHandler>(a => s_Heard.Add("one"));
            Assert.Throws<ArgumentException>(() => hub.Send<OneArgumentHandler>(1, 2), "a handler of one argument");
        }

        class Provider : IPathProvider
        {
            public readonly string name;
            public int calls;
            public Provider(string name) { this.name = name; }

            public Vector4[] FindPath(Vector3 start, Vector3 end)
            {
                ++calls;
                return new[] { new Vector4(start.x, end.x, 0.0f, 0.0f) };
            }
        }

        [Test]
        public static void TheRegistryAsksTheLastProviderOnly()
        {
            PathQueryRegistry registry = PathQueryRegistry.Instance;
            registry.SetProvider(null);
            Assert.IsNull(registry.FindPath(Vector3.zero, Vector3.one), "no provider");
            var first = new Provider("first");
            var second = new Provider("second");
            registry.SetProvider(first);
            registry.SetProvider(second);
            Vector4[] path = registry.FindPath(new Vector3(2.0f, 0.0f, 0.0f), new Vector3(5.0f, 0.0f, 0.0f));
            Assert.AreEqual(2.0f, path[0].x, "the points go through unchanged");
            Assert.AreEqual(5.0f, path[0].y);
            Assert.AreEqual(0, first.calls);
            Assert.AreEqual(1, second.calls);
            registry.SetProvider(null);
            Assert.IsNull(registry.FindPath(Vector3.zero, Vector3.one), "cleared, though the first provider lives");
        }
    }
}
