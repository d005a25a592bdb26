using System;
using ZentroEngine;
using ZentroTests;
using Object = ZentroEngine.Object;

namespace ObjectModelTests
{
    public static class ObjectTests
    {
        [Test]
        public static void ADestroyedObjectEqualsNullAndKeepsItsInstanceID()
        {
            using (Scene scene = new Scene())
            {
                GameObject gone = scene.Make("Gone");
                int id = gone.GetInstanceID();
                Object.DestroyImmediate(gone);
                Assert.IsTrue(gone == null, "==");
                Assert.IsFalse(gone != null, "!=");
                Assert.IsFalse(gone, "bool conversion");
                Assert.IsTrue(gone.Equals(null), "Equals(null)");
                Assert.AreEqual(id, gone.GetInstanceID());
                Assert.AreEqual(id, gone.GetHashCode());
                Assert.IsNotNull((object)gone, "the wrapper itself lives on");
                Assert.Throws<NullReferenceException>(() => { string unused = gone.name; });
            }
        }

        [Test]
        public static void LiveObjectsAreEqualExactlyWhenTheyAreTheSameNativeObject()
        {
            using (Scene scene = new Scene())
            {
                GameObject a = scene.Make("A");
                GameObject b = scene.Make("B");
                Object aAgain = a.transform.gameObject;
                Assert.AreSame(a, aAgain, "one wrapper per native object");
                Assert.IsTrue(a == aAgain);
                Assert.IsFalse(a == b);
                Assert.IsTrue(a != b);
                Assert.IsTrue(a.Equals(aAgain));
                Assert.IsFalse(a.Equals(b));
                Assert.IsFalse(a.Equals("A"), "a string is no engine object");
                Assert.IsFalse(a == null);
                Assert.IsTrue(a, "bool conversion of a live object");
                Object none = null;
                Assert.IsTrue(none == null);
                Assert.IsFalse(none);
            }
        }

        [Test]
        public static void NameAndTextForm()
        {
            using (Scene scene = new Scene())
            {
                GameObject named = scene.Make("First");
                named.name = "Renamed";
                Assert.AreEqual("Renamed", named.name);
                Assert.AreEqual("Renamed (ZentroEngine.GameObject)", named.ToString());
                Assert.AreEqual("Renamed (ZentroEngine.Transform)", named.transform.ToString());
                Marker script = scene.Add<Marker>(named);
                Assert.AreEqual("Renamed (ObjectModelTests.Marker)", script.ToString());
                named.name = null;
                Assert.AreEqual("", named.name, "a null name is the empty text");
                Object.DestroyImmediate(named);
                Assert.AreEqual("null", named.ToString());
            }
        }

        [Test]
        public static void InstantiateCopiesTheWholeHierarchyUnderANewName()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Root");
                GameObject child = scene.Make("Child", root);
                scene.Add<Marker>(child);
                GameObject copy = (GameObject)Object.Instantiate(root);
                scene.Track(copy);
                Assert.AreEqual("Root(Clone)", copy.name);
                Assert.AreEqual(1, copy.transform.childCount);
                GameObject copiedChild = copy.transform.GetChild(0).gameObject;
                Assert.AreEqual("Child", copiedChild.name);
                Assert.IsTrue(copiedChild != child);
                Assert.IsNotNull(copiedChild.GetComponent<Marker>(), "the child's script is copied");

                Marker script = child.GetComponent<Marker>();
                Object scriptCopy = Object.Instantiate(script);
                Assert.IsTrue(scriptCopy is Marker, "a component's copy is that component of the copied game object");
                GameObject scriptCopyObject = ((Marker)scriptCopy).gameObject;
                scene.Track(scriptCopyObject);
                Assert.AreEqual("Child(Clone)", scriptCopyObject.name);
            }
        }

        [Test]
        public static void InstantiateCarriesScriptFieldsAndRemapsReferencesIntoTheCopy()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Root");
                GameObject child = scene.Make("Child", root);
                Carried original = scene.Add<Carried>(root);
                original.count = 12;
                original.label = "twelve";
                original.target = child.transform;

                GameObject copy = (GameObject)Object.Instantiate(root);
                scene.Track(copy);
                Carried carried = copy.GetComponent<Carried>();
                Assert.IsNotNull(carried);
                Assert.AreEqual(12, carried.count);
                Assert.AreEqual("twelve", carried.label);
                Assert.IsTrue(carried.target == copy.transform.GetChild(0), "the reference points into the copy");
                Assert.IsTrue(original.target == child.transform, "the original keeps its own");
            }
        }

        [Test]
        public static void InstantiateAtAPlacePutsTheCopysTransformThere()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Placed");
                Quaternion turned = new Quaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f);
                GameObject copy = (GameObject)Object.Instantiate(root, new Vector3(1.0f, 2.0f, 3.0f), turned);
                scene.Track(copy);
                Assert.AreEqual("Placed(Clone)", copy.name);
                Vector3 position = copy.transform.position;
                Assert.AreNear(1.0, position.x, 1e-6);
                Assert.AreNear(2.0, position.y, 1e-6);
                Assert.AreNear(3.0, position.z, 1e-6);
                Quaternion rotation = copy.transform.rotation;
                Assert.AreNear(0.70710677, rotation.y, 1e-6);
                Assert.AreNear(0.70710677, rotation.w, 1e-6);
            }
        }

        [Test]
        public static void InstantiateRefusesNullButLeavesADestroyedOriginalToTheEngine()
        {
            using (Scene scene = new Scene())
            {
                Assert.Throws<ArgumentException>(() => Object.Instantiate(null));
                Assert.Throws<ArgumentException>(() => Object.Instantiate(null, new Vector3(), new Quaternion(0, 0, 0, 1)));
                GameObject gone = scene.Make("Gone");
                Object.DestroyImmediate(gone);
                Assert.Throws<NullReferenceException>(() => Object.Instantiate(gone));
                Assert.Throws<NullReferenceException>(() => Object.Instantiate(gone, new Vector3(), new Quaternion(0, 0, 0, 1)));
            }
        }

        [Test]
        public static void DestroyWithoutDelayDisablesChildrenButNotGrandchildrenAtOnce()
        {
            using (Scene scene = new Scene())
            {
                GameObject root = scene.Make("Root");
                GameObject child = scene.Make("Child", root);
                GameObject grandchild = scene.Make("Grandchild", child);
                Marker own = scene.Add<Marker>(root);
                Marker childs = scene.Add<Marker>(child);
                Marker grandchilds = scene.Add<Marker>(grandchild);
                Object.Destroy(root);
                Assert.IsTrue(root != null, "destruction waits for the frame");
                Assert.IsFalse(own.enabled, "own behaviour");
                Assert.IsFalse(childs.enabled, "direct child's behaviour");
                Assert.IsTrue(grandchilds.enabled, "grandchild's behaviour");
                Native.RunFrame();
                Assert.IsTrue(root == null);
                Assert.IsTrue(grandchild == null, "the hierarchy goes with it");
            }
        }

        [Test]
        public static void DestroyWithADelayWaitsThatLong()
        {
            using (Scene scene = new Scene())
            {
                GameObject later = scene.Make("Later");
                Marker script = scene.Add<Marker>(later);
                Object.Destroy(script, 0.1f);
                Assert.IsTrue(script.enabled, "a delayed destruction disables nothing at once");
                Native.RunFrame();
                Assert.IsTrue(script != null, "0.02 s later");
                for (int i = 0; i < 10; ++i)
                    Native.RunFrame();
                Assert.IsTrue(script == null, "0.22 s later");
                Assert.IsTrue(later != null, "only the component goes");
            }
        }

        [Test]
        public static void TheLifetimeCallsAcceptNullAndDestroyedObjects()
        {
            using (Scene scene = new Scene())
            {
                GameObject gone = scene.Make("Gone");
                Object.DestroyImmediate(gone, true);
                Assert.IsTrue(gone == null, "the allow-assets flag destroys as without it");
                Object.Destroy(null);
                Object.Destroy(gone);
                Object.DestroyImmediate(null);
                Object.DestroyImmediate(gone);
                Object.DontDestroyOnLoad(null);
                Object.DontDestroyOnLoad(gone);
                Native.RunFrame();
                Assert.AreEqual("", Native.TakeLog());
            }
        }

        [Test]
        public static void FindObjectsOfTypeTakesOnlyLiveSceneObjects()
        {
            using (Scene scene = new Scene())
            {
                GameObject shown = scene.Make("Shown");
                GameObject inactive = scene.Make("Inactive");
                GameObject hidden = scene.Make("Hidden");
                GameObject stored = scene.Make("Stored");
                Marker shownScript = scene.Add<Marker>(shown);
                DerivedMarker derived = scene.Add<DerivedMarker>(shown);
                scene.Add<Marker>(inactive);
                scene.Add<Marker>(hidden).hideFlags = 4;
                scene.Add<Marker>(stored);
                Native.MarkPersistent(stored.GetComponent<Marker>());
                inactive.active = false;
                scene.Add<OtherScript>(shown);

                Object[] markers = Object.FindObjectsOfType(typeof(Marker));
                Assert.AreEqual(2, markers.Length);
                Assert.IsTrue(markers is Marker[], "the array is of the asked type");
                Assert.IsTrue(Array.IndexOf(markers, shownScript) >= 0);
                Assert.IsTrue(Array.IndexOf(markers, derived) >= 0, "subclasses are found");
                Assert.IsTrue(markers[0].GetInstanceID() < markers[1].GetInstanceID(), "ascending instance IDs");

                Object[] gameObjects = Object.FindObjectsOfType(typeof(GameObject));
                Assert.IsTrue(Array.IndexOf(gameObjects, shown) >= 0);
                Assert.IsTrue(Array.IndexOf(gameObjects, inactive) < 0, "an inactive game object");

                Assert.IsTrue(Object.FindObjectOfType(typeof(Marker)) != null);
                Object.DestroyImmediate(shown);
                Assert.IsTrue(Object.FindObjectOfType(typeof(DerivedMarker)) == null, "nothing left");
            }
        }

        [Test]
        public static void FindObjectsOfTypeRefusesTypesThatAreNoEngineObjects()
        {
            Native.TakeLog();
            Object[] found = Object.FindObjectsOfType(typeof(string));
            Assert.AreEqual(0, found.Length);
            Assert.AreEqual("FindAllObjectsOfType: The type has to be derived from ZentroEngine.Object. Type is String.\n",
                            Native.TakeLog());
            Assert.AreEqual(0, Object.FindObjectsOfType(null).Length);
            Assert.AreEqual("FindAllObjectsOfType: Invalid Type\n", Native.TakeLog());
        }

        [Test]
        public static void ScriptableObjectsMadeWithNewAreWarnedAboutAndStillWork()
        {
            Native.TakeLog();
            Native.RegisterScript(typeof(Settings));
            Settings made = new Settings();
            Assert.AreEqual("ObjectModelTests.Settings must be instantiated using the ScriptableObject.CreateInstance method " +
                            "instead of new Settings.\n", Native.TakeLog());
            Assert.IsTrue(made != null, "bound to a native object");
            Assert.AreNotEqual(0, made.GetInstanceID());
            Assert.AreEqual(7, made.value, "its field initializers ran");
            Assert.IsTrue(Array.IndexOf(Object.FindObjectsOfType(typeof(Settings)), made) >= 0,
                          "a scriptable object is a scene object");
            Object.DestroyImmediate(made);
            Assert.IsTrue(made == null);

            Unregistered orphan = new Unregistered();
            Assert.IsTrue(orphan == null, "no script asset: nothing to bind to");
            Assert.IsTrue(Native.TakeLog().EndsWith(
                "Instance of Unregistered couldn't be created because there is no script with that name.\n"));
        }
    }
}
