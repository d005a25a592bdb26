using System;
using ZentroEngine;

namespace ZentroTests
{
    // World values, space conversions and the managed motion members (Translate, Rotate,
    // RotateAround, LookAt, the direction properties).
    public static class TransformPoseTests
    {
        static Vector3 V(double[] row, int index)
        {
            return new Vector3((float)row[index], (float)row[index + 1], (float)row[index + 2]);
        }

        static Quaternion Q(double[] row, int index)
        {
            return new Quaternion((float)row[index], (float)row[index + 1], (float)row[index + 2], (float)row[index + 3]);
        }

        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                                 m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        }

        [Test]
        public static void WorldValuesAndConversionsMatchTheMatrixOracle()
        {
            using (TestScene scene = new TestScene())
            {
                for (int i = 0; i < TransformOracle.Hierarchies.Length; i++)
                {
                    double[] row = TransformOracle.Hierarchies[i];
                    string what = "case " + i + " ";
                    Transform parent = scene.Make("parent" + i);
                    parent.localPosition = V(row, 0);
                    parent.localRotation = Q(row, 3);
                    parent.localScale = V(row, 7);
                    Transform child = scene.Make("child" + i, parent);
                    child.localPosition = V(row, 10);
                    child.localRotation = Q(row, 13);
                    child.localScale = V(row, 17);

                    Near.Vector(row, 26, child.position, what + "position", 1e-5);
                    Near.Vector(row, 29, child.TransformPoint(V(row, 20)), what + "TransformPoint", 1e-5);
                    Near.Vector(row, 32, child.InverseTransformPoint(V(row, 20)), what + "InverseTransformPoint", 2e-5);
                    Near.Vector(row, 35, child.TransformDirection(V(row, 23)), what + "TransformDirection", 1e-5);
                    Near.Vector(row, 38, child.InverseTransformDirection(V(row, 23)), what + "InverseTransformDirection", 1e-5);
                    Near.Vector(row, 41, child.lossyScale, what + "lossyScale", 2e-5);
                    Near.Vector(row, 44, child.forward, what + "forward", 1e-5);
                    Near.Vector(row, 47, child.up, what + "up", 1e-5);
                    Near.Vector(row, 29, child.TransformPoint((float)row[20], (float)row[21], (float)row[22]),
                                what + "TransformPoint(x, y, z)", 1e-5);

                    float[] localToWorld = Elements(child.localToWorldMatrix);
                    float[] worldToLocal = Elements(child.worldToLocalMatrix);
                    for (int e = 0; e < 16; e++)
                    {
                        Assert.AreNear(row[50 + e], localToWorld[e], 2e-5 * Math.Max(1.0, Math.Abs(row[50 + e])),
                                       what + "localToWorldMatrix element " + e);
                        Assert.AreNear(row[66 + e], worldToLocal[e], 4e-5 * Math.Max(1.0, Math.Abs(row[66 + e])),
                                       what + "worldToLocalMatrix element " + e);
                    }
                    // The stored scale comes back as it was given.
                    Assert.AreEqual(V(row, 17), child.localScale, what + "localScale");
                }
            }
        }

        [Test]
        public static void LocalEulerAnglesRoundTripInDegrees()
        {
            using (TestScene scene = new TestScene())
            {
                Transform transform = scene.Make("turned");
                transform.localEulerAngles = new Vector3(0f, 90f, 0f);
                Near.Rotation(Near.AxisAngle(90, 0, 1, 0), transform.localRotation, "rotation");
                Near.Vector(new Vector3(0f, 90f, 0f), transform.localEulerAngles, "angles", 1e-4);
                transform.eulerAngles = new Vector3(30f, 0f, 0f);
                Near.Rotation(Near.AxisAngle(30, 1, 0, 0), transform.rotation, "world rotation from eulerAngles");
                Near.Vector(new Vector3(30f, 0f, 0f), transform.eulerAngles, "world angles", 1e-4);
            }
        }

        // Translate's space: World moves along the world axes, every other value along the
        // transform's own.
        [Test]
        public static void TranslateMovesAlongTheAxesOfItsSpace()
        {
            object[][] cases = new object[][]
            {
                new object[] { Space.World, new Vector3(1f, 0f, 0f) },
                new object[] { Space.Self, new Vector3(0f, 0f, -1f) },
                new object[] { (Space)2, new Vector3(0f, 0f, -1f) },
            };
            using (TestScene scene = new TestScene())
            {
                foreach (object[] c in cases)
                {
                    Transform transform = scene.Make("moved");
                    transform.rotation = Near.AxisAngle(90, 0, 1, 0);
                    transform.Translate(new Vector3(1f, 0f, 0f), (Space)c[0]);
                    Near.Vector((Vector3)c[1], transform.position, "space " + c[0]);
                }
                Transform own = scene.Make("own");
                own.rotation = Near.AxisAngle(90, 0, 1, 0);
                own.Translate(new Vector3(1f, 0f, 0f));
                own.Translate(0f, 2f, 0f);
                Near.Vector(new Vector3(0f, 2f, -1f), own.position, "default space is the transform's own");
            }
        }

        [Test]
        public static void TranslateRelativeToAnotherTransformUsesItsAxes()
        {
            using (TestScene scene = new TestScene())
            {
                Transform reference = scene.Make("reference");
                reference.rotation = Near.AxisAngle(90, 0, 0, 1);
                Transform moved = scene.Make("moved");
                moved.Translate(new Vector3(1f, 0f, 0f), reference);
                Near.Vector(new Vector3(0f, 1f, 0f), moved.position, "along the reference's x axis");

                ZentroEngine.Object.DestroyImmediate(reference.gameObject);
                moved.Translate(1f, 0f, 0f, reference);
                Near.Vector(new Vector3(1f, 1f, 0f), moved.position, "a destroyed reference means world axes");
                moved.Translate(new Vector3(0f, 0f, 1f), (Transform)null);
                Near.Vector(new Vector3(1f, 1f, 1f), moved.position, "null means world axes");
            }
        }

        [Test]
        public static void RotateTurnsAboutTheAxesOfItsSpace()
        {
            using (TestScene scene = new TestScene())
            {
                Quaternion tilt = Near.AxisAngle(90, 1, 0, 0);
                Quaternion yaw = Near.AxisAngle(90, 0, 1, 0);
                foreach (Space space in new Space[] { Space.Self, Space.World, (Space)2 })
                {
                    // Euler angles.
                    Transform euler = scene.Make("euler");
                    euler.rotation = tilt;
                    euler.Rotate(new Vector3(0f, 90f, 0f), space);
                    Quaternion expected = space == Space.Self ? tilt * yaw : yaw * tilt;
                    Near.Rotation(expected, euler.rotation, "euler, space " + space);

                    // Axis and angle.
                    Transform axis = scene.Make("axis");
                    axis.rotation = tilt;
                    axis.Rotate(new Vector3(0f, 1f, 0f), 90f, space);
                    Near.Rotation(expected, axis.rotation, "axis, space " + space);
                }
                Transform own = scene.Make("own");
                own.rotation = tilt;
                own.Rotate(0f, 90f, 0f);
                Near.Rotation(tilt * yaw, own.rotation, "the default space is the transform's own");
            }
        }

        [Test]
        public static void RotateAroundAPointSwingsThePositionAndTurnsTheRotation()
        {
            using (TestScene scene = new TestScene())
            {
                Transform transform = scene.Make("swung");
                transform.position = new Vector3(1f, 0f, 0f);
                transform.RotateAround(Vector3.zero, new Vector3(0f, 1f, 0f), 90f);
                Near.Vector(new Vector3(0f, 0f, -1f), transform.position, "position");
                Near.Rotation(Near.AxisAngle(90, 0, 1, 0), transform.rotation, "rotation");

                // A zero axis turns nothing.
                transform.RotateAroundLocal(Vector3.zero, 1f);
                transform.RotateAroundInternal(Vector3.zero, 1f);
                Near.Rotation(Near.AxisAngle(90, 0, 1, 0), transform.rotation, "after a zero axis");

                transform.rotation = Quaternion.identity;
                transform.RotateAroundLocal(new Vector3(0f, 0f, 2f), (float)(Math.PI / 2));
                Near.Rotation(Near.AxisAngle(90, 0, 0, 1), transform.rotation, "local axis, radians");
            }
        }

        [Test]
        public static void LookAtTurnsTheForwardAxisOntoTheTarget()
        {
            using (TestScene scene = new TestScene())
            {
                Transform looker = scene.Make("looker");
                looker.position = new Vector3(1f, 1f, 1f);
                looker.LookAt(new Vector3(1f, 1f, 5f));
                Near.Rotation(Quaternion.identity, looker.rotation, "straight ahead");

                looker.LookAt(new Vector3(3f, 1f, 1f));
                Near.Vector(new Vector3(1f, 0f, 0f), looker.forward, "to the right");
                Near.Vector(new Vector3(0f, 1f, 0f), looker.up, "up stays up");

                // Straight above, parallel to up: the turn of z onto y.
                looker.LookAt(new Vector3(1f, 9f, 1f));
                Near.Rotation(Near.AxisAngle(-90, 1, 0, 0), looker.rotation, "straight above");

                // At its own position nothing changes.
                looker.rotation = Near.AxisAngle(45, 0, 1, 0);
                looker.LookAt(new Vector3(1f, 1f, 1f));
                Near.Rotation(Near.AxisAngle(45, 0, 1, 0), looker.rotation, "at its own position");

                Transform target = scene.Make("target");
                target.position = new Vector3(1f, 1f, -4f);
                looker.LookAt(target);
                Near.Vector(new Vector3(0f, 0f, -1f), looker.forward, "at a transform");

                Quaternion before = looker.rotation;
                target.position = new Vector3(9f, 1f, 1f);
                ZentroEngine.Object.DestroyImmediate(target.gameObject);
                looker.LookAt(target);
                looker.LookAt(target, new Vector3(0f, 0f, 1f));
                Near.Rotation(before, looker.rotation, "a destroyed target does nothing");
                looker.LookAt((Transform)null);
                Near.Rotation(before, looker.rotation, "a null target does nothing");
            }
        }

        [Test]
        public static void TheDirectionPropertiesSetTheRotation()
        {
            using (TestScene scene = new TestScene())
            {
                Transform transform = scene.Make("pointed");
                transform.rotation = Near.AxisAngle(70, 1, 1, 0);
                transform.forward = new Vector3(0f, 0f, 1f);
                Near.Rotation(Quaternion.identity, transform.rotation, "forward (0, 0, 1)");

                transform.forward = new Vector3(1f, 0f, 0f);
                Near.Vector(new Vector3(1f, 0f, 0f), transform.forward, "forward");
                transform.rotation = Quaternion.identity;
                transform.right = new Vector3(0f, 1f, 0f);
                Near.Vector(new Vector3(0f, 1f, 0f), transform.right, "right");
                Near.Rotation(Near.AxisAngle(90, 0, 0, 1), transform.rotation, "the shortest turn onto the new right");
                transform.rotation = Quaternion.identity;
                transform.up = new Vector3(0f, 0f, 1f);
                Near.Vector(new Vector3(0f, 0f, 1f), transform.up, "up");
                Near.Rotation(Near.AxisAngle(90, 1, 0, 0), transform.rotation, "the shortest turn onto the new up");
            }
        }
    }
}
