using System;
using ZentroEngine;
using ZentroTests;
using Object = ZentroEngine.Object;

namespace ObjectModelTests
{
    public static class ComponentSearchTests
    {
        [Test]
        public static void GetComponentFindsEngineAndScriptTypesAlsoOnInactiveGameObjects()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Target");
                DerivedMarker derived = scene.Add<DerivedMarker>(target);
                target.active = false;
                Assert.AreSame(target.transform, target.GetComponent(typeof(Transform)));
                Assert.AreSame(target.transform, target.GetComponent(typeof(Component)), "the first component");
                Assert.AreSame(derived, target.GetComponent<Marker>(), "a subclass of the script type");
                Assert.AreSame(derived, target.GetComponent(typeof(MonoBehaviour)));
                Assert.IsNull(target.GetComponent<OtherScript>());
                Assert.AreSame(derived, target.transform.GetComponent<DerivedMarker>(), "through a component");
                Assert.IsNull(target.GetComponent<Camera>(), "an engine type the game object lacks");
            }
        }

        [Test]
        public static void GetComponentByNameTakesEngineComponentsThenScripts()
        {
            using (Scene scene = new Scene())
            {
                // A script class is known by name once it has a script asset.
                scene.Add<Marker>(scene.Make("Registers"));
                GameObject target = scene.Make("Target");
                DerivedMarker derived = scene.Add<DerivedMarker>(target);
                Assert.AreSame(target.transform, target.GetComponent("Transform"));
                Assert.AreSame(derived, target.GetComponent("Marker"), "the script class or a subclass");
                Assert.AreSame(derived, target.GetComponent("DerivedMarker"));
                Assert.IsNull(target.GetComponent("TextAsset"), "an engine class that is no component is a script name");
                Assert.IsNull(target.GetComponent("NoSuchThing"));
            }
        }

        [Test]
        public static void ComponentArraysAreTypedAsAsked()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Target");
                Marker first = scene.Add<Marker>(target);
                DerivedMarker second = scene.Add<DerivedMarker>(target);
                Marker[] typed = target.GetComponents<Marker>();
                Assert.AreEqual(2, typed.Length);
                Assert.AreSame(first, typed[0], "component order");
                Assert.AreSame(second, typed[1]);
                Component[] untyped = target.GetComponents(typeof(Marker));
                Assert.AreEqual(typeof(Component[]), untyped.GetType());
                Assert.AreEqual(2, untyped.Length);
                Marker[] throughComponent = first.GetComponents<Marker>();
                Assert.AreEqual(typeof(Marker[]), throughComponent.GetType());
                Assert.AreEqual(2, throughComponent.Length);
                Assert.AreEqual(0, target.GetComponents<OtherScript>().Length, "empty, not null");
            }
        }

        [Test]
        public static void ChildSearchesSkipInactiveGameObjectsButLookBelowThem()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Root");
                GameObject inactive = scene.Make("Inactive", root);
                GameObject below = scene.Make("Below", inactive);
                GameObject sibling = scene.Make("Sibling", root);
                Marker inactiveScript = scene.Add<Marker>(inactive);
                Marker belowScript = scene.Add<Marker>(below);
                Marker siblingScript = scene.Add<Marker>(sibling);
                inactive.active = false;

                Marker[] active = root.GetComponentsInChildren<Marker>();
                Assert.AreEqual(2, active.Length);
                Assert.AreSame(belowScript, active[0], "depth first, below an inactive game object");
                Assert.AreSame(siblingScript, active[1]);
                Marker[] all = root.GetComponentsInChildren<Marker>(true);
                Assert.AreEqual(3, all.Length);
                Assert.AreSame(inactiveScript, all[0]);
                Component[] untyped = root.GetComponentsInChildren(typeof(Marker));
                Assert.AreEqual(typeof(Component[]), untyped.GetType());
                Assert.AreEqual(2, untyped.Length);
                Assert.AreEqual(3, root.transform.GetComponentsInChildren<Marker>(true).Length, "through a component");

                Assert.AreSame(belowScript, root.GetComponentInChildren<Marker>());
                Assert.AreSame(belowScript, inactive.GetComponentInChildren(typeof(Marker)),
                               "an inactive parent's own component is passed over");
                Assert.AreSame(siblingScript, sibling.transform.GetComponentInChildren<Marker>());
                Assert.IsNull(root.GetComponentInChildren<OtherScript>());
            }
        }

        [Test]
        public static void ComponentAccessorsReachTheGameObjectsComponents()
        {
            using (Scene scene = new Scene())
            {
                GameObject target = scene.Make("Target");
                Marker script = scene.Add<Marker>(target);
                Assert.AreSame(target.transform, script.transform);
                Assert.AreSame(target, script.gameObject);
                Assert.IsTrue(script.active);
                foreach (object missing in new object[] {
                             target.rigidbody, target.camera, target.light, target.animation, target.constantForce,
                             target.renderer, target.audio, target.guiText, target.networkView, target.guiElement,
                             target.guiTexture, target.collider, target.hingeJoint, target.particleEmitter,
                             script.rigidbody, script.camera, script.animation, script.audio })
                    Assert.IsNull(missing);
                Object.DestroyImmediate(script);
                Assert.Throws<NullReferenceException>(() => { Transform unused = script.transform; });
                Assert.Throws<NullReferenceException>(() => { GameObject unused = script.gameObject; });
            }
        }

        [Test]
        public static void AComponentWithoutAGameObjectRefusesTheLookupsThatNeedOne()
        {
            Transform detached = Native.NewDetachedTransform();
            Assert.IsTrue(detached != null);
            Assert.IsNull(detached.gameObject, "the one accessor that gives null");
            Assert.IsFalse(detached.active);
            foreach (Action lookup in new Action[] {
                         () => { Transform unused = detached.transform; },
                         () => { Camera unused = detached.camera; },
                         () => detached.GetComponent(typeof(Transform)),
                         () => detached.GetComponents<Transform>(),
                         () => detached.SendMessage("Ping", null, 0) })
            {
                ZentroException refused = Assert.Throws<ZentroException>(lookup);
                Assert.AreEqual("The component is not attached to any game object!", refused.Message);
            }
        }
    }
}
