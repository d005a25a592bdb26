using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class FollowCameraTests
    {
        // A camera rig following the spawned soldier.
        static FollowCamera Rig(SpawnedSoldier s)
        {
            var rig = new GameObject("CameraRig");
            rig.AddComponent<Camera>();
            FollowCamera follow = rig.AddComponent<FollowCamera>();
            ((MatchState)s.hub.NetState).Context.followCamera = follow;
            follow.SendMessage("Awake", 0);
            follow.StartUp();
            return follow;
        }

        [Test]
        public static void TheMapBoundsClampTheFollowedPosition()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = Rig(s);
            GameSettings settings = s.hub.Settings.GetSettings();
            var cases = new[]
            {
                new KeyValuePair<int, float[]>(0, new[] { 50f, 0f, 29f, 0f }), new KeyValuePair<int, float[]>(0, new[] { -30f, 30f, -19f, 11.65f }),
                new KeyValuePair<int, float[]>(1, new[] { 0f, -50f, 0f, -40.35f }), new KeyValuePair<int, float[]>(2, new[] { 60f, -10f, 46f, -10f }), new KeyValuePair<int, float[]>(5, new[] { 0.5f, 0f, -4f, -5f }),
            };
            foreach (KeyValuePair<int, float[]> c in cases)
            {
                settings.mode = c.Key;
                Vector3 clamped = follow.Clamp(new Vector3(c.Value[0], 3, c.Value[1]));
                Assert.AreEqual(new Vector3(c.Value[2], 3, c.Value[3]), clamped, "map " + c.Key + " at " + c.Value[0] + ", " + c.Value[1]);
            }
            settings.mode = 0;
            Object.DestroyImmediate(follow.gameObject);
        }

        // On each map a soldier starting at either team's anchor, or at a spawn point around it, has
        // the camera over it from the match's first frame: the set-up puts it there and the bounds
        // keep it there. (Map 0's anchor B and map 2's anchor B lay past narrower bounds: the soldier
        // stood below the screen's edge or under the HUD's buttons.)
        // Where the HUD leaves the view clear, in the interface's units from the screen's middle:
        // between the two pads' inner edges, above the Roll button and below the band of texts
        // and buttons along the top. The interface's 480 x 320 units fill the 480 x 320 screen,
        // and fill a 960 x 640 box in the middle of the 1024 x 768 one.
        const float ClearHalfWidth = 114.0f, ClearBelow = 113.0f, ClearAbove = 92.0f;
        // How far from the player's soldier another one stands on the screen, clear of the HUD.
        const float SeenRange = 5.5f;

        // The soldiers around the followed one, at its feet and at head height in every direction
        // out to SeenRange, as the camera shows them on each screen shape.
        static void ARingAroundIsInTheClear(FollowCamera follow, Vector3 soldier, string where)
        {
            var shapes = new[] { new float[] { 480, 320, 1 }, new float[] { 1024, 768, 2 } };
            // The match levels' main camera has view A's field of view.
            follow.camera.fieldOfView = follow.viewAFieldOfView;
            foreach (float[] shape in shapes)
            {
                follow.camera.aspect = shape[0] / shape[1];
                float halfWidth = ClearHalfWidth * shape[2] / shape[0], below = ClearBelow * shape[2] / shape[1];
                float above = ClearAbove * shape[2] / shape[1];
                for (int step = 0; step < 16; ++step)
                    foreach (float height in new[] { 0.0f, 1.8f })
                    {
                        float angle = step * (float)System.Math.PI / 8.0f;
                        Vector3 other = soldier + new Vector3(SeenRange * Mathf.Sin(angle), height, SeenRange * Mathf.Cos(angle));
                        Vector3 seen = follow.camera.WorldToViewportPoint(other);
                        string at = where + ", " + shape[0] + " x " + shape[1] + ", a soldier at " + other + " seen at " + seen;
                        Assert.IsTrue(seen.z > 0.0f && Mathf.Abs(seen.x - 0.5f) <= halfWidth, at);
                        Assert.IsTrue(seen.y >= 0.5f - below && seen.y <= 0.5f + above, at);
                    }
            }
        }

        [Test]
        public static void EveryTeamStartHasTheCameraOverTheSoldier()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = Rig(s);
            var anchorA = new GameObject("AnchorA").AddComponent<TeamAnchorA>();
            var anchorB = new GameObject("AnchorB").AddComponent<TeamAnchorB>();
            anchorA.SendMessage("Awake", 0);
            anchorB.SendMessage("Awake", 0);
            GameSettings settings = s.hub.Settings.GetSettings();
            var state = (MatchState)s.hub.NetState;
            var scenes = new System.Type[] { typeof(ModeSceneA), typeof(ModeSceneB), typeof(ModeSceneC) };
            for (int mode = 0; mode < scenes.Length; ++mode)
            {
                var holder = new GameObject("Scene" + mode);
                holder.AddComponent(scenes[mode]).SendMessage("Awake", 0);
                settings.mode = mode;
                foreach (Vector3 anchor in new[] { TeamAnchorA.Instance.GetPosition(), TeamAnchorB.Instance.GetPosition() })
                {
                    GameObject earlier = state.Context.character.GetView().model;
                    state.Setup(null, anchor, Quaternion.identity);
                    Object.DestroyImmediate(earlier);
                    Vector3 soldier = state.Context.character.GetView().modelTransform.position;
                    Assert.AreEqual(soldier + follow.viewAOffset, follow.CameraTransform.position, "map " + mode + ", start at " + anchor);
                    ARingAroundIsInTheClear(follow, soldier, "map " + mode + ", start at " + anchor);
                    foreach (float x in new[] { -3f, 0f, 3f })
                        foreach (float z in new[] { -3f, 0f, 3f })
                        {
                            Vector3 over = anchor + new Vector3(x, 0, z) + follow.viewAOffset;
                            Assert.AreEqual(over, follow.Clamp(over), "map " + mode + ", spawn point " + x + ", " + z + " from " + anchor);
                        }
                }
                Object.DestroyImmediate(holder);
            }
            settings.mode = 0;
            Object.DestroyImmediate(anchorA.gameObject);
            Object.DestroyImmediate(anchorB.gameObject);
            Object.DestroyImmediate(follow.gameObject);
        }

        // Where a soldier can walk on each map: west x, east x, south z and north z, the inner faces
        // of the walls round its edge (game/content/match_levels.py's arenas).
        static readonly float[][] Arenas =
        {
            new[] { -19f, 29f, -29f, 30f }, new[] { -29f, 31f, -22f, 20f }, new[] { -44f, 46f, -14f, 20f },
        };

        // Wherever a soldier can walk the bounds leave the follow over it, so that it stands at the
        // screen's middle with the soldiers around it clear of the HUD: every point of a half-unit
        // grid over each map's arena and its edges. (Map 2's bounds stopped the view 2.5 units
        // south of the start: a soldier walking down left the screen.)
        [Test]
        public static void EveryPointASoldierCanReachHasTheCameraOverIt()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = Rig(s);
            GameSettings settings = s.hub.Settings.GetSettings();
            for (int mode = 0; mode < Arenas.Length; ++mode)
            {
                settings.mode = mode;
                float[] arena = Arenas[mode];
                for (float x = arena[0]; x <= arena[1]; x += 0.5f)
                    for (float z = arena[2]; z <= arena[3]; z += 0.5f)
                    {
                        Vector3 over = new Vector3(x, 0.5f, z) + follow.viewAOffset;
                        Assert.AreEqual(over, follow.Clamp(over), "map " + mode + ", a soldier at " + x + ", " + z);
                    }
                foreach (float x in new[] { arena[0], arena[1] })
                    foreach (float z in new[] { arena[2], arena[3] })
                    {
                        var soldier = new Vector3(x, 0.5f, z);
                        follow.CameraTransform.position = follow.Clamp(soldier + follow.viewAOffset);
                        ARingAroundIsInTheClear(follow, soldier, "map " + mode + ", a corner at " + x + ", " + z);
                    }
            }
            settings.mode = 0;
            Object.DestroyImmediate(follow.gameObject);
        }

        [Test]
        public static void AShakeEndsBackOnThePlayerAndViewBIsReachedAtOnce()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = Rig(s);
            Assert.AreSame(s.player, follow.player);
            follow.shaking = true;
            int frames = 0;
            while (follow.shaking && frames < 20)
            {
                GameDataNative.AdvanceFrame(0.05);
                follow.Follow(Time.deltaTime);
                ++frames;
            }
            Assert.AreEqual(7, frames, "0.35 s of frames");
            Assert.AreEqual(0f, follow.shakeTime);
            Assert.AreEqual(follow.Clamp(s.player.GetView().modelTransform.position + follow.currentOffset), follow.desiredPosition);
            follow.BlendToViewB(0.2f);
            Assert.AreEqual(follow.viewBOffset, follow.currentOffset);
            Assert.AreNear(22.0, follow.camera.fieldOfView, 1e-4);
            Object.DestroyImmediate(follow.gameObject);
        }

        // The hit overlay shows its two children while its clip plays (at half speed, 1.2 s of a 0.6 s
        // clip) and hides them after: left shown, they covered the player's soldier in the middle of
        // the screen for the rest of the match.
        [Test]
        public static void AHitsOverlayGoesOnceItsClipHasPlayed()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = Rig(s);
            var children = new List<GameObject>();
            foreach (string name in new[] { FollowCamera.EffectChildA, FollowCamera.EffectChildB })
            {
                var child = new GameObject(name);
                child.transform.parent = follow.CameraTransform;
                children.Add(child);
            }
            Animation clips = follow.gameObject.AddComponent<Animation>();
            clips.AddClip(GameDataNative.MakeClip(FollowCamera.EffectClip, 0.6f), FollowCamera.EffectClip);
            follow.StartUp();
            Assert.IsFalse(children[0].active, "hidden at the start");
            follow.PlayEffect();
            var shown = new List<bool>();
            for (int frame = 0; frame < 8; ++frame)
            {
                follow.SendMessage("LateUpdate", 0);
                shown.Add(children[0].active && children[1].active);
                GameDataNative.AdvanceFrame(0.25);
            }
            Assert.AreEqual("True True True True True False False False", string.Join(" ", shown.ConvertAll(b => b.ToString()).ToArray()));
            Object.DestroyImmediate(follow.gameObject);
        }

        [Test]
        public static void ADeathFocusesTheCameraOnTheFollowedActorAndRespawnReturnsIt()
        {
            var s = new SpawnedSoldier();
            FollowCamera follow = Rig(s);
            var other = (CharacterActor)s.hub.PlayerData.GetCharacter(GameDataNames.CharacterA);
            var otherModel = new GameObject("Followed");
            other.GetView().modelTransform = otherModel.transform;
            s.controller.currentActor = other;
            s.player.Vitals.ApplyDamage(10000);
            Assert.AreEqual(1, follow.focusMode);
            Assert.AreSame(otherModel.transform, follow.focusTarget);
            Assert.AreEqual(1, s.controller.deathReports);
            Assert.AreEqual(s.hub.Settings.GetSettings().matchCountB, s.controller.lastDeathCount);
            s.RunUntil(() => s.Status.PrimaryStateCode == 1);
            Assert.AreEqual(0, follow.focusMode, "respawned");
            Object.DestroyImmediate(otherModel);
            Object.DestroyImmediate(follow.gameObject);
        }
    }
}
