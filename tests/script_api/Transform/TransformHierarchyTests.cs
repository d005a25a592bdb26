using System.Collections;
using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // Children, parents, roots, the child enumerator and detaching.
    public static class TransformHierarchyTests
    {
        [Test]
        public static void ForeachVisitsTheChildrenInTheirOrder()
        {
            using (TestScene scene = new TestScene())
            {
                Transform parent = scene.Make("parent");
                Transform a = scene.Make("a", parent);
                Transform b = scene.Make("b", parent);
                Transform c = scene.Make("c", parent);
                List<Transform> seen = new List<Transform>();
                foreach (Transform child in parent)
                    seen.Add(child);
                Assert.AreEqual(3, seen.Count);
                Assert.AreSame(a, seen[0]);
                Assert.AreSame(b, seen[1]);
                Assert.AreSame(c, seen[2]);
                Assert.AreEqual(3, parent.childCount);
                Assert.AreEqual(3, parent.GetChildCount());
                Assert.AreSame(a, parent.GetChild(0));
            }
        }

        [Test]
        public static void TheEnumeratorFollowsTheChildCountAtEveryStep()
        {
            using (TestScene scene = new TestScene())
            {
                Transform parent = scene.Make("parent");
                scene.Make("first", parent);
                int visited = 0;
                foreach (Transform child in parent)
                {
                    // A child added during the loop is visited too.
                    if (visited++ == 0)
                        scene.Make("added", parent);
                }
                Assert.AreEqual(2, visited);

                IEnumerator children = parent.GetEnumerator();
                Assert.IsTrue(children.MoveNext());
                Assert.AreEqual("first", ((Transform)children.Current).name);
                parent.GetChild(1).parent = null;
                Assert.IsFalse(children.MoveNext(), "the removed child is not visited");
                children.Reset();
                Assert.IsTrue(children.MoveNext());
                Assert.AreEqual("first", ((Transform)children.Current).name);
            }
        }

        [Test]
        public static void AChildIndexOutsideTheChildrenRaises()
        {
            using (TestScene scene = new TestScene())
            {
                Transform parent = scene.Make("parent");
                scene.Make("only", parent);
                foreach (int index in new int[] { -1, 1, int.MaxValue, int.MinValue })
                {
                    ZentroException raised = Assert.Throws<ZentroException>(() => parent.GetChild(index), "index " + index);
                    Assert.AreEqual("Transform child out of bounds", raised.Message);
                }
                IEnumerator children = parent.GetEnumerator();
                Assert.Throws<ZentroException>(() => { object unused = children.Current; }, "Current before MoveNext");
            }
        }

        [Test]
        public static void SettingTheParentKeepsTheWorldPose()
        {
            using (TestScene scene = new TestScene())
            {
                Transform parent = scene.Make("parent");
                parent.position = new Vector3(1f, 2f, 3f);
                parent.rotation = Near.AxisAngle(90, 0, 1, 0);
                parent.localScale = new Vector3(2f, 2f, 2f);
                Transform child = scene.Make("child");
                child.position = new Vector3(5f, 0f, 0f);

                child.parent = parent;
                Assert.AreSame(parent, child.parent);
                Near.Vector(new Vector3(5f, 0f, 0f), child.position, "world position under the parent");
                Near.Rotation(Quaternion.identity, child.rotation, "world rotation under the parent");
                Near.Vector(new Vector3(1f, 1f, 1f), child.lossyScale, "world scale under the parent");
                // (4, -2, -3) from the parent, turned back by -90 degrees about y and halved.
                Near.Vector(new Vector3(1.5f, -1f, 2f), child.localPosition, "local position");

                child.parent = null;
                Assert.IsNull(child.parent, "a root has no parent");
                Near.Vector(new Vector3(5f, 0f, 0f), child.position, "world position as a root");
                Near.Vector(new Vector3(5f, 0f, 0f), child.localPosition, "a root's local position is its world one");
            }
        }

        [Test]
        public static void ParentingUnderAnOwnDescendantIsRefused()
        {
            using (TestScene scene = new TestScene())
            {
                Transform top = scene.Make("top");
                Transform middle = scene.Make("middle", top);
                Transform bottom = scene.Make("bottom", middle);
                top.parent = bottom;
                Assert.IsNull(top.parent);
                Assert.AreSame(top, bottom.root);
                Assert.AreSame(top, top.root, "a root is its own root");
                Assert.IsTrue(bottom.IsChildOf(top));
                Assert.IsTrue(bottom.IsChildOf(bottom), "a transform counts as its own child");
                Assert.IsFalse(top.IsChildOf(bottom));
                Assert.Throws<System.NullReferenceException>(() => top.IsChildOf(null));
            }
        }

        [Test]
        public static void ADestroyedParentMakesARoot()
        {
            using (TestScene scene = new TestScene())
            {
                Transform parent = scene.Make("parent");
                Transform gone = scene.Make("gone");
                Transform child = scene.Make("child", parent);
                ZentroEngine.Object.DestroyImmediate(gone.gameObject);
                child.parent = gone;
                Assert.IsNull(child.parent);
            }
        }

        [Test]
        public static void DetachChildrenMakesEveryChildARootWithItsWorldPose()
        {
            using (TestScene scene = new TestScene())
            {
                Transform parent = scene.Make("parent");
                parent.position = new Vector3(0f, 10f, 0f);
                parent.rotation = Near.AxisAngle(30, 1, 0, 0);
                Transform[] children = new Transform[3];
                Vector3[] positions = new Vector3[3];
                Quaternion[] rotations = new Quaternion[3];
                for (int i = 0; i < 3; i++)
                {
                    children[i] = scene.Make("child" + i, parent);
                    children[i].localPosition = new Vector3(i, 1f, 0f);
                    positions[i] = children[i].position;
                    rotations[i] = children[i].rotation;
                }

                parent.DetachChildren();
                Assert.AreEqual(0, parent.childCount);
                for (int i = 0; i < 3; i++)
                {
                    Assert.IsNull(children[i].parent, "child " + i);
                    Near.Vector(positions[i], children[i].position, "child " + i + " position");
                    Near.Rotation(rotations[i], children[i].rotation, "child " + i + " rotation");
                }
            }
        }

        [Test]
        public static void FindFollowsAPathOfChildNames()
        {
            using (TestScene scene = new TestScene())
            {
                Transform root = scene.Make("root");
                Transform arm = scene.Make("arm", root);
                Transform hand = scene.Make("hand", arm);
                Assert.AreSame(arm, root.Find("arm"));
                Assert.AreSame(hand, root.Find("arm/hand"));
                Assert.AreSame(hand, root.FindChild("arm/hand"));
                Assert.IsNull(root.Find("arm/foot"));
                Assert.IsNull(root.Find(null), "a null path is the empty path");
            }
        }

        [Test]
        public static void ADestroyedTransformRaisesNullReference()
        {
            using (TestScene scene = new TestScene())
            {
                Transform transform = scene.Make("gone");
                ZentroEngine.Object.DestroyImmediate(transform.gameObject);
                Assert.Throws<System.NullReferenceException>(() => { Vector3 unused = transform.position; });
                Assert.Throws<System.NullReferenceException>(() => transform.position = Vector3.one);
                Assert.Throws<System.NullReferenceException>(() => transform.TransformPoint(Vector3.one));
                Assert.Throws<System.NullReferenceException>(() => { int unused = transform.childCount; });
                Assert.Throws<System.NullReferenceException>(() => transform.GetChild(0));
                Assert.Throws<System.NullReferenceException>(() => transform.DetachChildren());
                Assert.Throws<System.NullReferenceException>(() => transform.LookAt(Vector3.one));
            }
        }
    }
}
