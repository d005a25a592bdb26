using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The gun records as the soldiers use them: every record's clip holds its shots, its reload
    // takes a time with no shot meanwhile, the shotgun's pellets fan out from the facing and hit
    // what they meet, and the pads' screen angles reach the ground as the camera draws it.
    public static class GunRecordTests
    {
        const float Radian = 3.14159265f / 180.0f;
        const float Degree = 180.0f / 3.14159265f;

        // How far apart two angles are (degrees), the short way round.
        static float Apart(float a, float b)
        {
            float d = (a - b) % 360.0f;
            if (d < -180.0f)
                d += 360.0f;
            if (d > 180.0f)
                d -= 360.0f;
            return d;
        }

        // Every gun of the records, held and emptied with the fire pad held: the reload lasts its
        // clip's length or a second without one (also when another clip stops the reload's clip at
        // once), no shot leaves meanwhile, and the first shot after it comes from a full clip.
        [Test]
        public static void EveryGunsClipHoldsItsShotAndItsReloadTakesATimeWithoutShots()
        {
            var s = new SpawnedSoldier();
            foreach (GunParameters record in s.hub.GunTable.Guns)
            {
                GunBehaviour weapon = s.Hold((int)record.gunType);
                GunState state = weapon.GetState();
                string gun = record.key + " (" + record.textA + ")";
                Assert.IsTrue(state.capacity >= state.roundsPerShot,
                              gun + ": a clip of " + state.capacity + " holds a shot of " + state.roundsPerShot);
                state.rounds = 0;
                s.Status.SecondaryStateCode = 2;
                s.Step();
                var reload = s.player.GetCurrentSecondary() as ReloadState;
                Assert.IsNotNull(reload, gun + " reloads when told");
                float started = Time.time - SpawnedSoldier.Frame;
                float duration = ReloadState.Duration(s.player, reload.clip);
                Assert.IsTrue(duration >= 1.0f, gun + ": a reload of " + duration + " s");
                s.player.Stop(reload.clip);
                s.Status.SecondaryStateCode = 1;
                float lastShot = state.lastShotTime;
                int frames = s.RunUntil(() => !(s.player.GetCurrentSecondary() is ReloadState), 40);
                Assert.IsTrue(frames > 0, gun + " finished its reload");
                Assert.IsTrue(Time.time - started >= duration, gun + ": reloaded after " + (Time.time - started) + " s of " + duration);
                Assert.IsTrue(s.player.GetCurrentSecondary() is FireState, gun + " fires once reloaded");
                Assert.AreEqual(state.capacity - state.roundsPerShot, state.rounds, gun + ": refilled, then one shot");
                Assert.IsTrue(state.lastShotTime > lastShot && state.lastShotTime - started >= duration, gun + ": no shot before the reload's end");
                s.Status.SecondaryStateCode = 0;
                s.RunUntil(() => s.player.GetCurrentSecondary() is AimState, 10);
            }
        }

        // The pellets of a blast leave the shot's place each its own way, evenly over the fan about
        // the facing, level, and fly along it at the gun's speed (the spread's clip moves none).
        [Test]
        public static void AShotgunBlastFansItsPelletsFromTheFacingAtTheGunsSpeed()
        {
            var s = new SpawnedSoldier();
            GunBehaviour shotgun = s.Hold(31);
            Transform model = s.player.GetView().modelTransform;
            model.rotation = Quaternion.AngleAxis(90.0f, Vector3.up);
            Vector3 facing = model.forward;
            shotgun.Fire();
            var pool = (EffectPool)shotgun.GetRig().shotPool;
            BulletShot[] pellets = pool.Copies.Find(copy => copy.active).GetComponentsInChildren<BulletShot>(true);
            Assert.AreEqual(8, pellets.Length);
            float widest = 0.0f;
            for (int i = 0; i < pellets.Length; ++i)
            {
                Vector3 way = (pellets[i].endPoint - pellets[i].startPoint).normalized;
                Assert.AreNear(0.0, way.y, 1e-5, "level");
                float turn = Vector3.Angle(facing, way);
                Assert.AreNear(Mathf.Abs(GunBehaviour5.PelletAngle(i, 8)), turn, 0.01, "pellet " + i);
                widest = Mathf.Max(widest, turn);
                Assert.AreEqual(shotgun.GetState().shotSpeed, pellets[i].speed);
            }
            Assert.AreNear(GunBehaviour5.PelletFan / 2, widest, 0.01, "the fan's edges");
            Vector3[] from = System.Array.ConvertAll(pellets, pellet => pellet.transform.position);
            GameDataNative.AdvanceFrame(1.0 / 16.0);
            for (int i = 0; i < pellets.Length; ++i)
            {
                pellets[i].gameObject.SendMessage("Update");
                Vector3 moved = pellets[i].transform.position - from[i];
                Assert.AreNear(shotgun.GetState().shotSpeed / 16.0f, moved.magnitude, 1e-3, "pellet " + i + " flew at the gun's speed");
                Assert.AreNear(0.0, (moved.normalized - (pellets[i].endPoint - pellets[i].startPoint).normalized).magnitude, 1e-3,
                               "pellet " + i + " along its way");
            }
        }

        // A blast meets what stands between the muzzle and where its pellets start (some two units
        // ahead): a soldier close in front is hit, and a wall there stops every pellet. Up close the
        // pellets started past the soldier and flew on, and a blast at a wall passed through it.
        [Test]
        public static void AShotgunBlastHitsASoldierCloseInFrontAndStopsAtAWallThere()
        {
            // layer, how far ahead of the muzzle the box's middle stands (units), whether it is a soldier
            foreach (object[] c in new[] { new object[] { 8, 0.9f, true }, new object[] { 8, 1.6f, true },
                                           new object[] { 8, 4.0f, true }, new object[] { 10, 1.2f, false } })
            {
                var s = new SpawnedSoldier();
                GunBehaviour shotgun = s.Hold(31);
                Vector3 facing = s.player.GetView().modelTransform.forward;
                Vector3 muzzle = shotgun.GetRig().muzzlePoint.position;
                GameObject box = SpawnedSoldier.Made((bool)c[2] ? CombatNames.CharacterPrefix + "_Other" : "Wall");
                box.layer = (int)c[0];
                box.transform.position = muzzle + facing * (float)c[1];
                box.transform.rotation = Quaternion.LookRotation(facing);
                box.AddComponent("BoxCollider");
                var receiver = box.AddComponent<HitReceiver>();
                shotgun.Fire();
                var pool = (EffectPool)shotgun.GetRig().shotPool;
                BulletShot[] pellets = pool.Copies.Find(copy => copy.active).GetComponentsInChildren<BulletShot>(true);
                GameDataNative.AdvanceFrame(1.0 / 16.0);
                foreach (BulletShot pellet in pellets)
                    pellet.gameObject.SendMessage("Update");
                string at = (bool)c[2] ? "a soldier " + c[1] + " ahead" : "a wall " + c[1] + " ahead";
                if ((bool)c[2])
                    Assert.IsTrue(receiver.hits.Count > 0, at + " is hit");
                foreach (BulletShot pellet in pellets)
                {
                    float reached = Vector3.Dot(pellet.transform.position - muzzle, facing);
                    if (!pellet.gameObject.active)
                        Assert.IsTrue(reached <= (float)c[1] + 0.5f + 1e-3f, at + ": a pellet stopped beyond it, at " + reached);
                    else
                        Assert.IsTrue((bool)c[2], at + ": a pellet flew on through it, to " + reached);
                }
                Object.DestroyImmediate(box);
            }
        }

        // A saved copy from before the shotguns' clips held their blasts (6 rounds, 8 a blast)
        // leaves the clip of the base file; a saved clip that holds a shot stands.
        [Test]
        public static void ASavedClipSmallerThanItsShotTakesTheBaseFilesAgain()
        {
            var fixture = new GameDataFixture();
            fixture.Install();
            string xml = "<savedGuns>" + SavedGun("gun31", 6) + SavedGun("gun32", 40) + SavedGun("gun25", 6) + "</savedGuns>";
            File.WriteAllText(GameDataFixture.Documents + "/" + GameDataNames.GunSavedFile, TextCipher.EncryptToBase64(xml, GameDataHub.SaveTextKey));
            GameDataNative.TakeLog();
            GunTable guns = GameDataHub.Instance.GunTable;
            string log = GameDataNative.TakeLog();
            Assert.AreEqual(16, guns.GetGun("gun31").capacity, "the base file's clip");
            GameDataFixture.Contains("the saved clip of gun31 (6 rounds) is smaller than its shot of 8: its clip is 16 again", log);
            Assert.AreEqual(40, guns.GetGun("gun32").capacity, "a clip of whole blasts stands");
            Assert.AreEqual(6, guns.GetGun("gun25").capacity, "a clip of single shots stands");
        }

        static string SavedGun(string key, int capacity)
        {
            return "<item key=\"" + key + "\" equipped=\"0\" gunOwned=\"1\" ownerLevel=\"3\" fireInterval=\"0.9\" capacity=\"" + capacity +
                   "\" int84=\"0\" headerA=\"\" headerB=\"\" int96=\"0\" int100=\"0\"/>";
        }

        // The match camera's framing: a ground way the pad's screen angle maps to is drawn along that
        // angle, at every angle; the straight ways stay, the diagonals turn toward the depth, which
        // the tilt draws shorter.
        [Test]
        public static void APadsScreenAngleReachesTheGroundWayTheCameraDrawsAlongIt()
        {
            var rig = SpawnedSoldier.Made("GroundCamera");
            Camera view = rig.AddComponent<Camera>();
            view.fieldOfView = 38.0f;
            view.aspect = 1.5f;
            var soldier = new Vector3(4.0f, 0.5f, -6.0f);
            rig.transform.position = soldier + new Vector3(0.0f, 26.21f, -18.35f);
            rig.transform.rotation = Quaternion.AngleAxis(55.0f, Vector3.right);
            Vector3 centre = view.WorldToViewportPoint(soldier);
            for (int step = 0; step < 8; ++step)
            {
                float screen = step * 45.0f * Radian;
                float ground = FollowCamera.GroundAngle(view, soldier, screen);
                Vector3 drawn = view.WorldToViewportPoint(soldier + new Vector3(Mathf.Cos(ground), 0.0f, Mathf.Sin(ground)) * 7.0f);
                float seen = Mathf.Atan2(drawn.y - centre.y, (drawn.x - centre.x) * 1.5f);
                float apart = Mathf.Abs(Apart(seen * Degree, screen * Degree));
                Assert.IsTrue(apart < 0.2f, "screen angle " + step * 45 + ": the ground way is drawn at " + seen * Degree);
                float turned = Mathf.Abs(Apart(ground * Degree, screen * Degree));
                if (step % 2 == 0)
                    Assert.IsTrue(turned < 0.2f, "a straight way stays: " + step * 45 + " to " + ground * Degree);
                else
                    Assert.IsTrue(turned > 3.0f, "a diagonal turns toward the depth: " + step * 45 + " to " + ground * Degree);
            }
            Assert.AreEqual(1.0f, FollowCamera.GroundAngle(null, soldier, 1.0f), "no camera: the screen angle");
        }
    }
}
