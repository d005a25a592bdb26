using ZentroEngine;

namespace ZentroTests
{
    // What a player sees of the other soldiers and the flag in a match: whether a flag's foot is
    // under a soldier as the follow camera draws him, where an indicator stands, and whether a
    // soldier is in sight from a camera.
    public static class SightTests
    {
        [Test]
        public static void AFlagIsTakenNearTheFeetOrDrawnUnderTheSoldier()
        {
            // The flag's offset from the soldier's feet (east, north) at the follow camera's pitch.
            object[][] cases = {
                new object[] { 0.0f, 0.0f, true, "on his feet" },
                new object[] { 0.9f, 0.0f, true, "beside him, squared distance 0.81" },
                new object[] { 0.0f, -0.94f, true, "just south of his feet" },
                new object[] { 0.0f, -0.96f, false, "a step south of him: drawn in front of his feet" },
                new object[] { 0.96f, 0.0f, false, "a step east" },
                new object[] { 0.0f, 1.2f, true, "north of his feet, drawn under his body" },
                new object[] { 0.3f, 1.35f, true, "under his head" },
                new object[] { 0.0f, 1.45f, false, "north of his head as drawn" },
                new object[] { -0.5f, 1.25f, true, "behind his left hand" },
                new object[] { 0.7f, 1.2f, false, "north-east of him, beside his hand" },
            };
            var feet = new Vector3(5.0f, 0.5f, -20.0f);
            foreach (object[] c in cases)
            {
                var flag = new Vector3(feet.x + (float)c[0], 0.5f, feet.z + (float)c[1]);
                Assert.AreEqual(c[2], NetFlagMatchState.TakesFlag(feet, flag, 55.0f), (string)c[3]);
            }
            // The camera's pitch decides how far north the figure covers: from straight above only
            // the feet's circle.
            Assert.IsFalse(NetFlagMatchState.TakesFlag(feet, feet + new Vector3(0, 0, 1.2f), 89.9f));
        }

        static void Near(Vector2 expected, Vector2 actual, string what)
        {
            Assert.IsTrue(Mathf.Abs(expected.x - actual.x) < 0.01f && Mathf.Abs(expected.y - actual.y) < 0.01f,
                          what + ": " + actual + ", not " + expected);
        }

        [Test]
        public static void AnIndicatorStandsAtTheClearViewsEdgeTowardsTheSoldier()
        {
            Rect area = NetMatchState.IndicatorArea;
            var from = new Vector2(0, 0);
            // A point the area holds is its own place; others where the line from FROM leaves it.
            Near(new Vector2(30, 20), NetMatchState.ClipToArea(new Vector2(30, 20), from, area), "inside");
            Near(new Vector2(area.xMax, 0), NetMatchState.ClipToArea(new Vector2(400, 0), from, area), "east");
            Near(new Vector2(0, area.yMin), NetMatchState.ClipToArea(new Vector2(0, -500), from, area), "south");
            Vector2 corner = NetMatchState.ClipToArea(new Vector2(-1000, 1000), from, area);
            Assert.IsTrue(Mathf.Abs(corner.x - area.xMin) < 0.01f || Mathf.Abs(corner.y - area.yMax) < 0.01f, "north-west: " + corner);
            Assert.IsTrue(Mathf.Abs(corner.x + corner.y) < 0.01f, "along the line from the middle");
            // The clear view: the middle, not the pads' corners, the top line or behind the camera.
            Assert.IsTrue(NetMatchState.InClearView(new Vector3(0, 0, 10)));
            Assert.IsTrue(NetMatchState.InClearView(new Vector3(0, -90, 10)), "between the pads");
            Assert.IsFalse(NetMatchState.InClearView(new Vector3(-170, -90, 10)), "on the move pad");
            Assert.IsFalse(NetMatchState.InClearView(new Vector3(170, -90, 10)), "on the fire pad");
            Assert.IsFalse(NetMatchState.InClearView(new Vector3(-200, 62, 10)), "on the health gauge");
            Assert.IsFalse(NetMatchState.InClearView(new Vector3(0, 140, 10)), "on the time");
            Assert.IsFalse(NetMatchState.InClearView(new Vector3(0, 0, -10)), "behind the camera");
        }

        // The game's 480 x 320 screen: its height in interface units.
        const float ViewHeight = 320.0f;

        [Test]
        public static void ASoldierIsInSightWhenHisFeetAndNameAreClearOfTheHud()
        {
            // The follow camera's view over a soldier: 32 units back along its 55-degree pitch.
            var own = new Vector3(5.0f, 0.5f, -20.0f);
            Vector3 camera = own + new Vector3(0.0f, 26.21f, -18.35f);
            Quaternion pitched = Quaternion.AngleAxis(55.0f, new Vector3(1, 0, 0));
            Vector3 middle = NetMatchState.InterfacePoint(camera, pitched, 38.0f, ViewHeight, own);
            Assert.IsTrue(Mathf.Abs(middle.x) < 0.5f && middle.z > 0, "the own soldier's feet straight ahead: " + middle);
            Vector3 north = NetMatchState.InterfacePoint(camera, pitched, 38.0f, ViewHeight, own + new Vector3(0, 0, 3));
            Vector3 east = NetMatchState.InterfacePoint(camera, pitched, 38.0f, ViewHeight, own + new Vector3(3, 0, 0));
            Assert.IsTrue(north.y > middle.y && Mathf.Abs(north.x) < 0.5f, "north is up the screen: " + north + " from " + middle);
            Assert.IsTrue(east.x > middle.x, "east is right");
            Assert.IsTrue(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own), "the own soldier");
            Assert.IsTrue(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own + new Vector3(2, 0, 2)), "a few steps away");
            Assert.IsFalse(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own + new Vector3(0, 0, 60)), "far north");
            Assert.IsFalse(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own + new Vector3(0, 0, -40)), "behind the camera");
            // Under the move pad (bottom left) and at the window's top edge, his name cut.
            Assert.IsFalse(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own + new Vector3(-11, 0, -6)), "under the move pad");
            Assert.IsFalse(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own + new Vector3(0, 0, 12)), "his name under the top line");
            Assert.IsTrue(NetMatchState.SoldierInSight(camera, pitched, 38.0f, ViewHeight, own + new Vector3(0, 0, 7)), "7 units north");
        }


        [Test]
        public static void TheFollowCameraMovesAsLittleAsShowsBothSoldiers()
        {
            var own = new Vector3(5.0f, 0.5f, -20.0f);
            var offset = new Vector3(0.0f, 26.21f, -18.35f);
            Quaternion pitched = Quaternion.AngleAxis(55.0f, new Vector3(1, 0, 0));
            System.Func<Vector3, Vector3> free = at => at;
            System.Func<Vector3, Vector3, Vector3> framed = (other, unused) =>
                FollowCamera.FrameBoth(own + offset, own, other, pitched, 38.0f, ViewHeight, free);
            // (the other's offset from the own soldier, moved, what)
            object[][] cases = {
                new object[] { new Vector3(3, 0, 2), false, "a few steps away: in sight already" },
                new object[] { new Vector3(-11, 0, -6), true, "under the move pad" },
                new object[] { new Vector3(9, 0, -5), true, "under the fire pad" },
                new object[] { new Vector3(12, 0, -7), false, "under the fire pad, too far right to show both: the rounds stand there" },
                new object[] { new Vector3(0, 0, 12), true, "his name under the top line" },
                new object[] { new Vector3(0, 0, 60), false, "too far to show both: the indicator shows him" },
            };
            foreach (object[] c in cases)
            {
                Vector3 other = own + (Vector3)c[0];
                Vector3 at = framed(other, Vector3.zero);
                bool moved = (at - (own + offset)).magnitude > 0.01f;
                Assert.AreEqual(c[1], moved, (string)c[2]);
                if (!moved)
                    continue;
                Assert.IsTrue(NetMatchState.SoldierInSight(at, pitched, 38.0f, ViewHeight, other), (string)c[2] + ": the other in sight");
                Assert.IsTrue(NetMatchState.SoldierInSight(at, pitched, 38.0f, ViewHeight, own), (string)c[2] + ": the own soldier too");
                Vector3 shift = at - (own + offset);
                Assert.IsTrue(shift.magnitude <= 0.5f * ((Vector3)c[0]).magnitude + 0.01f, (string)c[2] + ": at most half the way");
                Assert.IsTrue(Vector3.Dot(shift, (Vector3)c[0]) > 0, (string)c[2] + ": towards him");
            }
            // A clamp that holds the camera where it is (a map's edge) leaves the other hidden.
            Assert.AreEqual(own + offset, FollowCamera.FrameBoth(own + offset, own, own + new Vector3(-11, 0, -6), pitched, 38.0f,
                                                                 ViewHeight, at => own + offset));
        }
    }
}
