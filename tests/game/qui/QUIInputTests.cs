using ZentroEngine;

namespace ZentroTests
{
    public static class QUIInputTests
    {
        static string Show(QUIInput[] records)
        {
            string[] shown = new string[records.Length];
            for (int i = 0; i < records.Length; ++i)
                shown[i] = records[i].fingerId + ":" + records[i].phase + "@" + records[i].position.x + "," + records[i].position.y;
            return string.Join(" ", shown);
        }

        [Test]
        public static void TouchRecordsOncePerFrame()
        {
            Kit.Screen(480, 320, 1);
            QUINative.NextFrame();
            QUINative.TouchEvent(0, 0, 10, 20);
            QUINative.TouchEvent(1, 0, 30, 40);
            QUINative.NextFrame();
            QUIInput[] first = QUIInputSource.GetInputs();
            Assert.AreEqual("0:0@10,300 1:0@30,280", Show(first), "two fingers, in the engine's order");
            QUINative.TouchEvent(0, 1, 15, 20);
            Assert.AreSame(first, QUIInputSource.GetInputs(), "the same array within a frame");

            QUINative.NextFrame();
            Assert.AreEqual("0:1@15,300", Show(QUIInputSource.GetInputs()), "the held finger gives no record");
            // A cancelled touch ends like a lifted one.
            QUINative.TouchEvent(0, 4, 15, 20);
            QUINative.TouchEvent(1, 3, 30, 40);
            QUINative.NextFrame();
            Assert.AreEqual("0:2@15,300 1:2@30,280", Show(QUIInputSource.GetInputs()));
            QUINative.NextFrame();
            Assert.AreEqual(0, QUIInputSource.GetInputs().Length);
        }

        [Test]
        public static void TheMouseIsOneFinger()
        {
            // button, x, y → records
            object[,] steps = {
                { true, 5f, 6f, "0:0@5,6" }, { true, 5f, 6f, "" }, { true, 7f, 6f, "0:1@7,6" },
                { false, 9f, 9f, "0:2@9,9" }, { false, 1f, 1f, "" }, { true, 1f, 1f, "0:0@1,1" }, { false, 1f, 1f, "0:2@1,1" },
            };
            for (int i = 0; i < steps.GetLength(0); ++i)
            {
                QUINative.SetMouse((float)steps[i, 1], (float)steps[i, 2], (bool)steps[i, 0]);
                QUIMouseInput.Capture();
                Assert.AreEqual((string)steps[i, 3], Show(QUIMouseInput.GetRecords()), "step " + i);
            }
        }

        [Test]
        public static void AScreenControllerFeedsItsRootEveryRecord()
        {
            Kit.Screen(480, 320, 1);
            QUIScreenRoot root = new GameObject("screen").AddComponent<QUIScreenRoot>();
            QUIScreenController controller = new GameObject("controller").AddComponent<QUIScreenController>();
            controller.root = root;
            controller.Setup();
            Assert.AreSame(controller, root.ControlRoot.listener);
            // Three records, the first consumed by the button: the others still reach the tree.
            QUIButton button = Kit.Control<QUIButton>("button", root.ControlRoot.transform, -200, 0, 0, 40, 40);
            RecordingRect probe = Kit.Control<RecordingRect>("probe", root.ControlRoot.transform, 0, 0, 1, 480, 320);
            QUINative.NextFrame();
            QUINative.TouchEvent(0, 0, 40, 160);
            QUINative.TouchEvent(1, 0, 300, 100);
            QUINative.TouchEvent(2, 0, 400, 100);
            QUINative.NextFrame();
            controller.Refresh();
            Assert.IsTrue(button.pressed);
            Assert.AreEqual(2, probe.last.fingerId, "the last record reached the tree");
            for (int finger = 0; finger < 3; ++finger)
                QUINative.TouchEvent(finger, 3, 40, 160);
            QUINative.NextFrame();
            controller.Refresh();
            Assert.IsFalse(button.pressed);
            Object.DestroyImmediate(root.gameObject);
            Object.DestroyImmediate(controller.gameObject);
        }
    }
}
