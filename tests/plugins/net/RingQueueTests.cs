using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class RingQueueTests
    {
        [Test]
        public static void HoldsOneFewerThanItsSlots()
        {
            var queue = new RingQueue<string>(512);
            for (int i = 0; i < 511; ++i)
                Assert.IsTrue(queue.TryEnqueue("item " + i), "item " + i);
            Assert.AreEqual(511, queue.Count);
            Assert.IsFalse(queue.TryEnqueue("one too many"), "the 512th item");
            string first;
            Assert.IsTrue(queue.TryDequeue(out first));
            Assert.AreEqual("item 0", first);
            Assert.IsTrue(queue.TryEnqueue("after the wrap"), "room again after one dequeue");
            Assert.AreEqual(511, queue.Count);
        }

        [Test]
        public static void CountAndOrderAcrossTheWrap()
        {
            var queue = new RingQueue<string>(512);
            string item;
            for (int i = 0; i < 500; ++i)
            {
                queue.TryEnqueue("x");
                queue.TryDequeue(out item);
            }
            for (int i = 0; i < 22; ++i)
                queue.TryEnqueue("item " + i);
            // Read index 500, write index 10.
            Assert.AreEqual(22, queue.Count, "count behind the wrap");
            for (int i = 0; i < 22; ++i)
            {
                Assert.IsTrue(queue.TryDequeue(out item));
                Assert.AreEqual("item " + i, item);
            }
            Assert.AreEqual(0, queue.Count);
            item = "left over";
            Assert.IsFalse(queue.TryDequeue(out item), "empty queue");
            Assert.IsNull(item, "out value of an empty dequeue");
            queue.TryEnqueue("a");
            queue.Clear();
            Assert.AreEqual(0, queue.Count, "after Clear");
        }
    }
}
