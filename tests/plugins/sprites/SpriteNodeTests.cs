using ZentroEngine;
using H = ZentroTests.SpriteHost;

namespace ZentroTests
{
    public static class SpriteNodeTests
    {
        const float QuarterTurn = (float)(System.Math.PI / 2);

        [Test]
        public static void NodesMoveByTheirVelocityUnderTheirParents()
        {
            var parent = new UISpriteNode { LocalPosition = new Vector2(100, 50) };
            var child = new UISpriteNode { Velocity = new Vector2(10, 0) };
            child.Parent = parent;
            child.InheritPosition = true;
            child.Update(0.5f);
            Assert.AreEqual(new Vector2(5, 0), child.LocalPosition);
            Assert.AreEqual(new Vector2(105, 50), child.Position, "drawn at the parent's position plus its own");
            Assert.AreEqual(new Vector2(105, 50), child.WorldPosition);

            parent.LocalRotation = 1.0f;
            child.LocalRotation = 0.25f;
            Assert.AreEqual(0.25f, child.Rotation, "without InheritRotation the child keeps its own");
            child.InheritRotation = true;
            Assert.AreEqual(1.25f, child.Rotation);
            child.AngularVelocity = 2.0f;
            child.Update(0.5f);
            Assert.AreEqual(2.25f, child.WorldRotation);
        }

        [Test]
        public static void HitTestsUseTheRotationTheNodeIsDrawnWith()
        {
            var node = new UISpriteNode { Size = new Vector2(20, 10) };
            var cases = new[] {
                new { x = 10f, y = 5f, hit = true }, new { x = 10.01f, y = 0f, hit = false }, new { x = -10f, y = -5f, hit = true },
                new { x = 0f, y = 5.01f, hit = false },
            };
            foreach (var c in cases)
                Assert.AreEqual(c.hit, node.HitTest(new Vector2(c.x, c.y)), "unrotated 20 x 10 at (" + c.x + ", " + c.y + ")");

            node.LocalRotation = QuarterTurn;
            Assert.IsTrue(node.HitTest(new Vector2(0, 9)), "turned upright");
            Assert.IsFalse(node.HitTest(new Vector2(9, 0)));
            Assert.IsTrue(node.HitTestAxisAligned(new Vector2(9, 0)), "the axis-aligned test ignores the turn");

            // A child that inherits a quarter turn is drawn upright and is hit where it is drawn.
            var parent = new UISpriteNode { LocalRotation = QuarterTurn };
            var child = new UISpriteNode { Size = new Vector2(20, 4) };
            child.Parent = parent;
            child.InheritRotation = true;
            Assert.AreEqual(QuarterTurn, child.Rotation);
            Assert.IsTrue(child.HitTest(new Vector2(0, 8)), "inside the drawn quad");
            Assert.IsFalse(child.HitTest(new Vector2(8, 0)), "outside it, though inside the unturned one");
        }

        [Test]
        public static void WorldShapesScaleByTheHalfSizeAndCollisionsNeedShapesAndBounds()
        {
            var node = new UISpriteNode { Size = new Vector2(20, 10), LocalPosition = new Vector2(3, 4) };
            Assert.AreEqual(0, node.WorldShapeKind);
            Assert.IsNull(node.WorldShape);
            node.ShapeKind = 1;
            node.ShapeParams = new[] { 0f, 0f, 1f };
            Assert.AreEqual(1, node.WorldShapeKind);
            Assert.AreEqual("3,4,5", string.Join(",", System.Array.ConvertAll(node.WorldShape, f => f.ToString())),
                            "circle at the centre, radius 1 x min(10, 5)");
            node.ShapeKind = 2;
            node.ShapeParams = new[] { -1f, -1f, 1f, 1f };
            Assert.AreEqual("-7,-1,13,9", string.Join(",", System.Array.ConvertAll(node.WorldShape, f => f.ToString())));
            node.LocalRotation = QuarterTurn;
            Assert.AreEqual(8, node.WorldShape.Length, "a turned box is four corners");

            var other = new UISpriteNode { Size = new Vector2(20, 10), LocalPosition = new Vector2(5, 4), ShapeKind = 1,
                                           ShapeParams = new[] { 0f, 0f, 1f } };
            var plain = new UISpriteNode { Size = new Vector2(20, 10), LocalPosition = new Vector2(5, 4) };
            var far = new UISpriteNode { Size = new Vector2(20, 10), LocalPosition = new Vector2(500, 4), ShapeKind = 1,
                                         ShapeParams = new[] { 0f, 0f, 1f } };
            Assert.IsFalse(UISpriteCollision.Test(node, plain), "a node without a shape never touches");
            Assert.IsFalse(UISpriteCollision.Test(node, far), "bounds apart");
            Assert.IsFalse(UISpriteCollision.Test(node, other), "the kit's shape-pair tests report no contact");

            // Missing or short parameters: no shape, and a warning that names the node and the count.
            var cases = new[] {
                new { kind = 1, parameters = (float[])null, given = 0, needed = 3 },
                new { kind = 2, parameters = new[] { 0f, 0f, 1f }, given = 3, needed = 4 },
                new { kind = 3, parameters = new[] { 0f }, given = 1, needed = 2 },
            };
            foreach (var c in cases)
            {
                PluginHost.TakeLog();
                var bad = new UISpriteNode { Size = new Vector2(20, 10), LocalPosition = new Vector2(7, 8), ShapeKind = c.kind,
                                             ShapeParams = c.parameters };
                Assert.AreEqual(0, bad.WorldShapeKind, "kind " + c.kind + " with " + c.given + " parameters");
                Assert.IsNull(bad.WorldShape);
                Assert.IsFalse(UISpriteCollision.Test(bad, other));
                string expected = "UISpriteNode at (7.0, 8.0): shape kind " + c.kind + " needs " + c.needed + " parameters, has " +
                                  c.given + "; the node has no shape";
                string log = PluginHost.TakeLog();
                Assert.IsTrue(log.Contains(expected), "warned: " + log);
            }
        }

        [Test]
        public static void AnimationsStepByFramesPerSecondAndHoldOrLoop()
        {
            Material atlas = H.Atlas(128, 32);
            var frames = new UIFrameSprite.Frame[4];
            for (int i = 0; i < 4; ++i)
                frames[i] = new UIFrameSprite.Frame(atlas, new Rect(i * 32, 0, 32, 32));
            var sprite = new UIAnimatedSprite();
            sprite.AddAnimation("loop", new UIAnimatedSprite.Animation { Frames = frames, FramesPerSecond = 10, Loop = true });
            sprite.AddAnimation("once", new UIAnimatedSprite.Animation { Frames = frames, FramesPerSecond = 10, Loop = false });
            // animation, elapsed seconds, frame shown
            var cases = new[] {
                new { name = "loop", t = 0.0f, frame = 0 }, new { name = "loop", t = 0.39f, frame = 3 },
                new { name = "loop", t = 0.45f, frame = 0 }, new { name = "once", t = 0.45f, frame = 3 },
                new { name = "once", t = 0.15f, frame = 1 }, new { name = "loop", t = -0.2f, frame = 0 },
            };
            foreach (var c in cases)
            {
                sprite.Play(c.name);
                sprite.Update(c.t);
                Assert.AreEqual(c.frame * 32.0f, sprite.UVRect.x, c.name + " after " + c.t + " s");
                Assert.AreSame(atlas, sprite.Material);
            }
            sprite.Play("loop");
            sprite.Advance(0.25f);
            sprite.Play("loop");
            Assert.AreEqual(0.0f, sprite.UVRect.x, "playing it again restarts it");
            UIAnimatedSprite.Animation playing = sprite.Current;
            sprite.Play("none such");
            Assert.AreSame(playing, sprite.Current, "an unknown name changes nothing");
            sprite.Advance(0.25f);
            sprite.Stop();
            sprite.Advance(1.0f);
            Assert.AreEqual(64.0f, sprite.UVRect.x, "stopped, it keeps its frame");
        }
    }
}
