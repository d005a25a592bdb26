using System.Runtime.CompilerServices;
using ZentroEngine;
using ZentroTests;

namespace ZentroTests
{
    public static class PhysicsNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FixedSteps(int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Collision ConvertCollision(Collider first, Collider second, bool withContact, bool flipped);
    }
}

// The physics bindings in the engine host, with the physics manager in its slot.
public static class PhysicsBindingsTests
{
    static GameObject Box(string name, Vector3 position, int layer)
    {
        GameObject box = new GameObject(name);
        box.transform.position = position;
        box.layer = layer;
        box.AddComponent("BoxCollider");
        return box;
    }

    [Test]
    public static void RaycastSkipsLayerTwoByDefaultAndFillsTheHit()
    {
        GameObject hidden = Box("hidden", new Vector3(0f, 0f, 5f), 2);
        GameObject behind = Box("behind", new Vector3(0f, 0f, 10f), 0);
        RaycastHit hit;
        Assert.IsTrue(Physics.Raycast(new Ray(Vector3.zero, new Vector3(0f, 0f, 1f)), out hit, 100f));
        Assert.AreEqual(behind.collider, hit.collider);
        Assert.AreEqual(9.5f, hit.distance);
        Assert.AreEqual(-1f, hit.normal.z);
        // Every layer, the box on layer 2 included.
        Assert.IsTrue(Physics.Raycast(Vector3.zero, new Vector3(0f, 0f, 2f), out hit, float.PositiveInfinity, -1));
        Assert.AreEqual(hidden.collider, hit.collider);
        Assert.AreEqual(4.5f, hit.distance);
        Object.DestroyImmediate(hidden);
        Object.DestroyImmediate(behind);
    }

    [Test]
    public static void AZeroDirectionFindsNothing()
    {
        GameObject box = Box("box", new Vector3(0f, 0f, 5f), 0);
        RaycastHit hit;
        Assert.IsFalse(Physics.Raycast(Vector3.zero, Vector3.zero, out hit, 100f, -1));
        Assert.IsNull(hit.collider);
        Object.DestroyImmediate(box);
    }

    [Test]
    public static void ADisabledColliderIsNotHitAndGravityIsTheManagers()
    {
        GameObject box = Box("box", new Vector3(0f, 0f, 5f), 0);
        RaycastHit hit;
        box.collider.enabled = false;
        Assert.IsFalse(box.collider.enabled);
        Assert.IsFalse(Physics.Raycast(Vector3.zero, new Vector3(0f, 0f, 1f), out hit, 100f, -1));
        box.collider.enabled = true;
        Assert.IsTrue(Physics.Raycast(Vector3.zero, new Vector3(0f, 0f, 1f), out hit, 100f, -1));
        Assert.AreEqual(-9.81f, Physics.gravity.y);
        Object.DestroyImmediate(box);
    }

    [Test]
    public static void AddForceMovesABodyAtTheFixedStep()
    {
        GameObject ball = new GameObject("ball");
        ball.transform.position = new Vector3(0f, 50f, 0f);
        ball.AddComponent("SphereCollider");
        ball.AddComponent("Rigidbody");
        ball.rigidbody.AddForce(new Vector3(4f, 0f, 0f), 2);
        PhysicsNative.FixedSteps(5);
        Assert.IsTrue(System.Math.Abs(ball.transform.position.x - 0.4f) < 1e-4f, "x " + ball.transform.position.x);
        Object.DestroyImmediate(ball);
    }

    [Test]
    public static void EachSideSeesTheOtherWithOppositeVelocityAndNormal()
    {
        GameObject a = Box("a", new Vector3(0f, 0f, 20f), 0);
        GameObject b = Box("b", new Vector3(5f, 0f, 20f), 0);
        Collision first = PhysicsNative.ConvertCollision(a.collider, b.collider, true, false);
        Collision second = PhysicsNative.ConvertCollision(a.collider, b.collider, true, true);
        Assert.AreEqual(b.collider, first.collider);
        Assert.AreEqual(a.collider, second.collider);
        Assert.AreEqual(-2f, first.relativeVelocity.y);
        Assert.AreEqual(2f, second.relativeVelocity.y);
        Assert.AreEqual(1, first.contacts.Length);
        Assert.AreEqual(1f, first.contacts[0].normal.y);
        Assert.AreEqual(-1f, second.contacts[0].normal.y);
        Assert.AreEqual(a.collider, first.contacts[0].thisCollider);
        Assert.AreEqual(b.collider, first.contacts[0].otherCollider);
        Assert.AreEqual(b.collider, second.contacts[0].thisCollider);
        Assert.AreEqual(a.collider, second.contacts[0].otherCollider);
        Assert.AreEqual(0.5f, second.contacts[0].point.y);

        Collision empty = PhysicsNative.ConvertCollision(a.collider, b.collider, false, false);
        Assert.IsNotNull(empty.contacts);
        Assert.AreEqual(0, empty.contacts.Length);
        Object.DestroyImmediate(a);
        Object.DestroyImmediate(b);
    }

    [Test]
    public static void ACharacterControllerMovesUntilAWallAndAnswersItsFlags()
    {
        GameObject ground = Box("ground", new Vector3(0f, -0.5f, 40f), 0);
        ground.transform.localScale = new Vector3(20f, 1f, 20f);
        GameObject wall = Box("wall", new Vector3(3f, 1.5f, 40f), 0);
        wall.transform.localScale = new Vector3(1f, 3f, 10f);
        GameObject unit = new GameObject("unit");
        unit.transform.position = new Vector3(0f, 1.1f, 40f);
        unit.AddComponent("CharacterController");
        CharacterController controller = (CharacterController)unit.collider;
        Assert.AreEqual(4, controller.Move(new Vector3(0f, -0.5f, 0f)));
        Assert.AreEqual(1, controller.Move(new Vector3(5f, 0f, 0f)) & 1);
        // Stopped by the wall's face at 2.5, a radius (0.5) and the skin (0.08) away.
        Assert.IsTrue(System.Math.Abs(unit.transform.position.x - 1.92f) < 0.01f, "x " + unit.transform.position.x);
        Object.DestroyImmediate(unit);
        Object.DestroyImmediate(wall);
        Object.DestroyImmediate(ground);
    }

    // A unit walking along +x from (-1, y, 0) for 3.5 m with a script's gravity, as game scripts move
    // it: one Move a fixed step (0.02 s) at the speed. Answers where it ends.
    static Vector3 Walk(float speed)
    {
        GameObject unit = new GameObject("walker");
        unit.transform.position = new Vector3(-1f, 1.1f, 0f);
        unit.AddComponent("CharacterController");
        CharacterController controller = (CharacterController)unit.collider;
        const float dt = 0.02f;
        float fall = 0f;
        int moves = (int)System.Math.Ceiling(3.5f / (speed * dt));
        for (int i = 0; i < moves; ++i)
        {
            fall -= 9.81f * dt;
            if ((controller.Move(new Vector3(speed * dt, fall * dt, 0f)) & 4) != 0)
                fall = 0f;
        }
        Vector3 end = unit.transform.position;
        Object.DestroyImmediate(unit);
        return end;
    }

    // The capsule AddComponent makes: radius 0.5, height 2, skin 0.08, so its centre rests 1.08
    // above what it stands on; step offset 0.3, slope limit 45 degrees.
    const float kStandingHeight = 1.08f;

    // Walks at 0.5, 2, 6 and 10 m/s; answers the walks whose end `expected` refuses, with the ends.
    static string WalkAtEverySpeed(string obstacle, System.Func<Vector3, bool> expected)
    {
        string failures = "";
        foreach (float speed in new float[] { 0.5f, 2f, 6f, 10f })
        {
            Vector3 end = Walk(speed);
            if (!expected(end))
                failures += string.Format(" {0} at {1} m/s ends at ({2:F3}, {3:F3});", obstacle, speed, end.x, end.y);
        }
        return failures;
    }

    static bool StoppedBefore(Vector3 end, float x)
    {
        return end.x < x && System.Math.Abs(end.y - kStandingHeight) < 0.02f;
    }

    [Test]
    public static void StepsAreClimbedUpToTheStepOffsetAtEverySpeed()
    {
        GameObject ground = Box("ground", new Vector3(0f, -0.5f, 0f), 0);
        ground.transform.localScale = new Vector3(20f, 1f, 20f);
        string failures = "";
        foreach (float height in new float[] { 0.1f, 0.2f, 0.29f, 0.31f, 0.4f })
        {
            // The step's face at x = 1, its top at the height, 4 m deep.
            GameObject step = Box("step", new Vector3(3f, height / 2f, 0f), 0);
            step.transform.localScale = new Vector3(4f, height, 4f);
            if (height <= 0.3f)
                failures += WalkAtEverySpeed("step " + height + " m", end => end.x > 2.4f &&
                                             System.Math.Abs(end.y - (height + kStandingHeight)) < 0.02f);
            else
                failures += WalkAtEverySpeed("step " + height + " m", end => StoppedBefore(end, 1f));
            Object.DestroyImmediate(step);
        }
        Object.DestroyImmediate(ground);
        Assert.AreEqual("", failures, "steps of at most 0.3 m are climbed, higher ones stop the unit");
    }

    [Test]
    public static void SlopesAreWalkedUpToTheSlopeLimitAtEverySpeed()
    {
        GameObject ground = Box("ground", new Vector3(0f, -0.5f, 0f), 0);
        ground.transform.localScale = new Vector3(20f, 1f, 20f);
        string failures = "";
        foreach (float degrees in new float[] { 40f, 50f })
        {
            // An 8 x 1 x 4 box turned about z, its top face rising along +x from (1, -0.01).
            double angle = degrees * System.Math.PI / 180.0;
            float cos = (float)System.Math.Cos(angle), sin = (float)System.Math.Sin(angle);
            GameObject ramp = Box("ramp", new Vector3(1f + 4f * cos + 0.5f * sin, -0.01f + 4f * sin - 0.5f * cos, 0f), 0);
            ramp.transform.localScale = new Vector3(8f, 1f, 4f);
            ramp.transform.rotation = Quaternion.Euler(0f, 0f, degrees);
            // Walked: 1.5 m or more up the slope, standing on it; refused: at its foot.
            if (degrees < 45f)
                failures += WalkAtEverySpeed(degrees + " degrees", end => end.x > 2.4f &&
                                             end.y > kStandingHeight + 1.5f * sin / cos - 0.1f);
            else
                failures += WalkAtEverySpeed(degrees + " degrees", end => StoppedBefore(end, 1f));
            Object.DestroyImmediate(ramp);
        }
        Object.DestroyImmediate(ground);
        Assert.AreEqual("", failures, "slopes of 40 degrees are walked, 50 degrees refused");
    }

    [Test]
    public static void HingeJointAndConstantForceComeTyped()
    {
        GameObject door = new GameObject("door");
        door.transform.position = new Vector3(0f, 0f, 80f);
        door.AddComponent("BoxCollider");
        door.AddComponent("HingeJoint");
        door.AddComponent("ConstantForce");
        Assert.IsNotNull(door.hingeJoint);
        Assert.IsNotNull(door.constantForce);
        Assert.IsNotNull(door.rigidbody);
        Object.DestroyImmediate(door);
        GameObject bare = new GameObject("bare");
        Assert.IsNull(bare.hingeJoint);
        Assert.IsNull(bare.constantForce);
        Object.DestroyImmediate(bare);
    }
}
