using System;
using ZentroEngine;
using ZentroTests;
using Object = ZentroEngine.Object;

namespace ObjectModelTests
{
    public static class GameObjectTests
    {
        [Test]
        public static void ConstructorsMakeAnActiveGameObjectWithATransformAndTheGivenComponents()
        {
            using (Scene scene = new Scene())
            {
                GameObject unnamed = new GameObject();
                scene.Track(unnamed);
                Assert.AreEqual("New Game Object", unnamed.name);
                Assert.IsTrue(unnamed.active);
                Component[] only = unnamed.GetComponents(typeof(Component));
                Assert.AreEqual(1, only.Length);
                Assert.IsTrue(only[0] is Transform);

                GameObject made = new GameObject("Made", typeof(Marker), typeof(OtherScript));
                scene.Track(made);
                Component[] all = made.GetComponents(typeof(Component));
                Assert.AreEqual(3, all.Length);
                Assert.IsTrue(all[0] is Transform);
                Assert.IsTrue(all[1] is Marker, "components in the given order");
                Assert.IsTrue(all[2] is OtherScript);
                Assert.AreSame(made, all[1].gameObject);
            }
        }

        [Test]
        public static void AddComponentByNameAndByType()
        {
            using (Scene scene = new Scene())
            {
                // A script class is known by name once it has a script asset.
                scene.Add<Marker>(scene.Make("Registers"));
                GameObject target = scene.Make("Target");
                Component byName = target.AddComponent("Marker");
                Assert.IsTrue(byName is Marker, "a script class by name");
                OtherScript byType = target.AddComponent<OtherScript>();
                Assert.IsNotNull(byType);
                Assert.AreSame(byType, target.GetComponent<OtherScript>());
                Assert.IsNull(target.AddComponent(null as Type), "a null type");
                Assert.AreEqual("", Native.TakeLog(), "a null type is no failure to report");

                Assert.IsNull(target.AddComponent("NoSuchClass"));
                Assert.AreEqual("Can't add component because class 'NoSuchClass' doesn't exist!\n", Native.TakeLog());
                Assert.IsNull(target.AddComponent("Transform"), "a second transform");
                Assert.IsTrue(Native.TakeLog().Contains("such a component is already added"));
            }
        }

        [Test]
        public static void LayersOutsideTheRangeAreRefused()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Layered");
                Assert.AreEqual(0, target.layer);
                target.layer = 31;
                Assert.AreEqual(31, target.layer);
                foreach (int refused in new int[] { 32, -1 })
                {
                    target.layer = refused;
                    Assert.AreEqual(31, target.layer, "after " + refused);
                    Assert.AreEqual("A game object can only be in one layer. The layer needs to be in the range [0...31]\n",
                                    Native.TakeLog(), "after " + refused);
                }
            }
        }

        [Test]
        public static void ActiveChangesOnlyThisGameObjectAndRecursivelyTheHierarchy()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Root");
                GameObject child = scene.Make("Child", root);
                Marker childScript = scene.Add<Marker>(child);
                root.active = true;
                Assert.IsTrue(root.active, "setting the state it has");
                root.active = false;
                Assert.IsFalse(root.active);
                Assert.IsTrue(child.active, "a child keeps its own flag");
                Assert.IsTrue(childScript.active);
                root.SetActiveRecursively(false);
                Assert.IsFalse(child.active);
                Assert.IsFalse(childScript.active, "a component's activity is its game object's");
                root.SetActiveRecursively(true);
                Assert.IsTrue(root.active);
                Assert.IsTrue(child.active);
            }
        }

        [Test]
        public static void TagsReadWriteCompareAndFind()
        {
            using (Scene scene = new Scene())
            {
                GameObject first = scene.Make("First");
                GameObject second = scene.Make("Second");
                Assert.AreEqual("Untagged", first.tag);
                Assert.IsTrue(first.CompareTag("Untagged"));
                Assert.AreEqual(0, GameObject.FindGameObjectsWithTag("Enemy").Length, "empty, not null");
                Assert.IsNull(GameObject.FindWithTag("Enemy"));
                first.tag = "Enemy";
                second.tag = "Enemy";
                Assert.AreEqual("Enemy", first.tag);
                Assert.IsTrue(first.CompareTag("Enemy"));
                Assert.IsFalse(first.CompareTag("Untagged"));
                GameObject[] enemies = GameObject.FindGameObjectsWithTag("Enemy");
                Assert.AreEqual(2, enemies.Length);
                Assert.AreSame(first, enemies[0], "list order");
                Assert.AreSame(second, enemies[1]);
                Assert.AreSame(first, GameObject.FindGameObjectWithTag("Enemy"));
                second.active = false;
                Assert.AreEqual(1, GameObject.FindGameObjectsWithTag("Enemy").Length, "only active game objects");
            }
        }

        [Test]
        public static void UndefinedTagsRaiseBeforeTheReceiverIsChecked()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Target");
                ZentroException refused = Assert.Throws<ZentroException>(() => target.tag = "Nope");
                Assert.AreEqual("Tag: Nope is not defined!", refused.Message);
                Assert.AreEqual("Untagged", target.tag, "unchanged");
                Assert.Throws<ZentroException>(() => target.CompareTag("Nope"));
                Assert.Throws<ZentroException>(() => GameObject.FindGameObjectWithTag("Nope"));
                Assert.Throws<ZentroException>(() => GameObject.FindGameObjectsWithTag("Nope"));
                Object.DestroyImmediate(target);
                Assert.Throws<ZentroException>(() => target.CompareTag("Nope"));
                NullReferenceException gone = Assert.Throws<NullReferenceException>(() => target.CompareTag("Enemy"));
                Assert.AreEqual("", gone.Message, "the receiver check's message is empty");
            }
        }

        [Test]
        public static void MessagesGoToTheGameObjectItsAncestorsOrItsDescendants()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Root");
                GameObject middle = scene.Make("Middle", root);
                GameObject leaf = scene.Make("Leaf", middle);
                GameObject other = scene.Make("Other", root);
                foreach (GameObject each in new GameObject[] { root, middle, leaf, other })
                {
                    scene.Add<Listener>(each);
                    scene.Add<Poked>(each);
                }

                middle.SendMessage("Ping", (object)1);
                Assert.AreEqual("Middle.Ping(1)", Received.Take());
                middle.SendMessageUpwards("Ping", "up");
                Assert.AreEqual("Middle.Ping(up) Root.Ping(up)", Received.Take());
                root.BroadcastMessage("Ping", "down");
                Assert.AreEqual("Root.Ping(down) Middle.Ping(down) Leaf.Ping(down) Other.Ping(down)", Received.Take());
                leaf.transform.SendMessage("Ping", (object)2, 0);
                Assert.AreEqual("Leaf.Ping(2)", Received.Take(), "through a component");

                // The forms without a value; (string, int) is the options form.
                middle.SendMessage("Poke");
                middle.SendMessage("Poke", 1);
                Assert.AreEqual("Middle.Poke() Middle.Poke()", Received.Take());
                leaf.SendMessageUpwards("Poke", 1);
                Assert.AreEqual("Leaf.Poke() Middle.Poke() Root.Poke()", Received.Take());
                middle.BroadcastMessage("Poke");
                Assert.AreEqual("Middle.Poke() Leaf.Poke()", Received.Take());
                leaf.transform.SendMessage("Poke", 0);
                Assert.AreEqual("Leaf.Poke()", Received.Take());

                root.SendMessage("NoSuchMethod");
                Assert.AreEqual("", Native.TakeLog(), "a method nobody has is not reported");
            }
        }

        [Test]
        public static void FindFollowsAnAbsolutePathThroughActiveGameObjects()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("FindRoot");
                GameObject child = scene.Make("FindChild", root);
                Assert.AreSame(child, GameObject.Find("/FindRoot/FindChild"));
                Assert.AreSame(root, GameObject.Find("FindRoot"));
                Assert.IsNull(GameObject.Find("/FindChild"), "a leading / takes roots only");
                Assert.IsNull(GameObject.Find(""));
                child.active = false;
                Assert.IsNull(GameObject.Find("/FindRoot/FindChild"), "inactive");
            }
        }

        [Test]
        public static void StaticFlagsPrimitivesAndAnimationCalls()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Target");
                target.isStatic = true;
                Assert.IsFalse(target.isStatic);
                Assert.IsNull(GameObject.CreatePrimitive((PrimitiveType)7));
                Assert.Throws<NullReferenceException>(() => target.SampleAnimation(null, 0.0f));
                target.StopAnimation();
                Assert.AreEqual("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();\n", Native.TakeLog());
                target.PlayAnimation(null);
                Assert.AreEqual("gameObject.PlayAnimation(); is not supported anymore. Use animation.Play();\n", Native.TakeLog());
                Object.DestroyImmediate(target);
                Assert.Throws<NullReferenceException>(() => { bool unused = target.isStatic; });
            }
        }

        [Test]
        public static void BehavioursSwitchOnAndOff()
        {
            using (Scene scene = new Scene())
            {
                Marker script = scene.Add<Marker>(scene.Make("Switched"));
                Assert.IsTrue(script.enabled);
                script.enabled = false;
                Assert.IsFalse(script.enabled);
                script.enabled = true;
                Assert.IsTrue(script.enabled);
                Object.DestroyImmediate(script);
                Assert.Throws<NullReferenceException>(() => script.enabled = false);
            }
        }
    }
}
