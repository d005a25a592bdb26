using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class ModeSceneTests
    {
        static ModeScene Scene(out GameObject holder)
        {
            holder = new GameObject("ModeB");
            ModeSceneB scene = holder.AddComponent<ModeSceneB>();
            for (int i = 0; i < 4; ++i)
                scene.spawnPoints.Add(new GameObject("Spawn" + i).transform);
            return scene;
        }

        [Test]
        public static void AvoidingTheOtherSideNeverPicksItsPoint()
        {
            GameObject holder;
            ModeScene scene = Scene(out holder);
            foreach (int other in new[] { 1, 3, 0, 2 })
            {
                ModeScene.OtherSideSpawn = other;
                for (int round = 0; round < 200; ++round)
                {
                    Transform picked = scene.PickSpawnPoint(true);
                    int index = scene.spawnPoints.IndexOf(picked);
                    Assert.AreNotEqual(other, index, "other side " + other);
                    Assert.AreEqual(index, scene.GetUnitTable().pickedFreeSpawn);
                }
            }
            int free = scene.GetUnitTable().pickedFreeSpawn;
            scene.PickSpawnPoint(false);
            Assert.AreEqual(free, scene.GetUnitTable().pickedFreeSpawn, "a plain pick keeps the free pick");
            foreach (Transform point in scene.spawnPoints)
                Object.DestroyImmediate(point.gameObject);
            Object.DestroyImmediate(holder);
            ModeScene.OtherSideSpawn = -1;
        }

        [Test]
        public static void AModeSceneMovesTheAnchorsAndIsTheMatchsScene()
        {
            var s = new SpawnedSoldier();
            var anchorA = new GameObject("AnchorA").AddComponent<TeamAnchorA>();
            var anchorB = new GameObject("AnchorB").AddComponent<TeamAnchorB>();
            anchorA.SendMessage("Awake", 0);
            anchorB.SendMessage("Awake", 0);
            GameObject holder;
            ModeScene scene = Scene(out holder);
            scene.SendMessage("Awake", 0);
            Assert.AreSame(scene, ModeSceneB.Instance);
            Assert.AreEqual(-1.2f, TeamAnchorA.Instance.GetPosition().y);
            Assert.AreEqual(new Vector3(23.17466f, -1.2f, -9.511402f), TeamAnchorB.Instance.GetPosition());
            s.hub.Settings.GetSettings().mode = 1;
            var state = (MatchState)s.hub.NetState;
            state.Setup(null, Vector3.zero, Quaternion.identity);
            Assert.AreSame(scene, state.Context.modeScene);
            Assert.AreSame(s.hub.GunTable, state.Context.gunValue);
            s.hub.Settings.GetSettings().mode = 0;
            foreach (Transform point in scene.spawnPoints)
                Object.DestroyImmediate(point.gameObject);
            foreach (Object made in new Object[] { holder, anchorA.gameObject, anchorB.gameObject, state.Context.character.GetView().model })
                Object.DestroyImmediate(made);
        }
    }
}
