using System;
using QNetSdk;
using ZentroEngine;
using ZentroTests;

namespace NetTests
{
    public static class PositionStateTests
    {
        static PositionState Sample(double time, double roundTrip)
        {
            var list = new ValueArray();
            foreach (float f in new[] {1f, 2f, 3f, 10f, 20f, 30f})
                list.AddFloat(f);
            list.AddLong(0);
            list.AddLong(0);
            PositionState state = PositionState.FromValueArray(list);
            state.Time = time;
            state.RoundTrip = roundTrip;
            return state;
        }

        [Test]
        public static void TimesTravelRoundedHalvesToEven()
        {
            PositionState state = Sample(2.5, 3.5);
            var holder = new QNetObject();
            state.WriteTo(holder);
            QNetObject pose = holder.GetObject("pose");
            Assert.AreEqual(2L, pose.GetLong("time"));
            Assert.AreEqual(4L, pose.GetLong("roundTrip"));
            PositionState back = PositionState.FromObject(QNetObject.Decode(holder.Encode()));
            Assert.AreEqual(2.0, back.Time);
            Assert.AreEqual(4.0, back.RoundTrip);
            Assert.AreEqual(new Vector3(1f, 2f, 3f), back.Position);
            Assert.AreEqual(new Vector3(10f, 20f, 30f), back.Angles);

            ValueArray list = state.ToValueArray();
            Assert.AreEqual(8, list.Size());
            Assert.AreEqual(ValueTypeCode.Float, list.GetTypedValueAt(5).Type);
            Assert.AreEqual(2L, list.GetLong(6));
            Assert.AreEqual(4L, list.GetLong(7));
            PositionState fromList = PositionState.FromValueArray(list);
            Assert.AreEqual(back.Angles, fromList.Angles);

            pose.Remove("time");
            PositionState noTime = PositionState.FromObject(holder);
            Assert.AreEqual(0.0, noTime.Time, "no time entry");
            Assert.AreEqual(4.0, noTime.RoundTrip, "the rest still read");
            NetTestSupport.Throws<ArgumentException>(() => PositionState.FromObject(new QNetObject()), "no pose record");
            NetTestSupport.Throws<OverflowException>(() => Sample(1e30, 0).WriteTo(new QNetObject()), "time past int64");

            PositionState copy = state.Clone();
            copy.Time = 9;
            Assert.AreEqual(2.5, state.Time, "a clone is a copy");
        }

        [Test]
        public static void AgainstTransforms()
        {
            using (var scene = new TestScene())
            {
                Transform transform = scene.Make("probe");
                transform.position = new Vector3(1f, 2f, 3f);
                transform.localEulerAngles = new Vector3(0f, 90f, 0f);
                PositionState state = PositionState.FromTransform(transform);
                Assert.AreEqual(0.0, state.Time);
                Assert.IsFalse(state.HasMovedFrom(transform, 0f), "identical transform");
                transform.position = new Vector3(1f, 2f, 3.001f);
                Assert.IsTrue(state.HasMovedFrom(transform, 0f), "moved a little");
                Assert.IsFalse(state.HasMovedFrom(transform, 0.01f), "within the threshold");

                // No wrap at 360: (0, 359, 0) against (0, 1, 0) is 358 apart.
                var list = new ValueArray();
                foreach (float f in new[] {1f, 2f, 3.001f, 0f, 359f, 0f})
                    list.AddFloat(f);
                PositionState turned = PositionState.FromValueArray(list);
                transform.localEulerAngles = new Vector3(0f, 1f, 0f);
                Assert.IsTrue(turned.HasMovedFrom(transform, 357.9f), "358 degrees apart");
                Assert.IsFalse(turned.HasMovedFrom(transform, 358.1f));

                Sample(0, 0).ApplyTo(transform);
                Assert.IsTrue(Vector3.Distance(new Vector3(1f, 2f, 3f), transform.position) < 1e-5f, "applied position");
                Assert.IsTrue(Vector3.Distance(new Vector3(10f, 20f, 30f), transform.localEulerAngles) < 1e-3f,
                              "applied angles " + transform.localEulerAngles);
            }

            var tilted = new ValueArray();
            foreach (float f in new[] {0f, 0f, 0f, 30f, 90f, 10f})
                tilted.AddFloat(f);
            Quaternion yaw = PositionState.FromValueArray(tilted).YawRotation;
            Quaternion expected = Quaternion.Euler(0f, 90f, 0f);
            float dot = yaw.x * expected.x + yaw.y * expected.y + yaw.z * expected.z + yaw.w * expected.w;
            Assert.IsTrue(Math.Abs(dot) > 0.99999f, "yaw only: " + yaw);
            Assert.AreEqual(new Vector3(0f, 90f, 0f), PositionState.FromValueArray(tilted).YawVector);
        }
    }
}
