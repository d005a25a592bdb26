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
