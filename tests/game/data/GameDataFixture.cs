using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The test-only internal calls of GameDataTestSupport.cpp.
    public static class GameDataNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string HomeFolder();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TimeZone();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern TextAsset MakeTextAsset(string name, string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetResources(string[] paths, Object[] objects);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string[] ScheduledNotifications();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueueAlertAnswer(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AdvanceFrame(double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AnimationClip MakeClip(string name, float length);
    }

    // The game's data prefab made in the test from the game's own record files (game/content/records),
    // each of which a test may replace, at the resource paths the game loads it from; a fresh global
    // data object and an empty Documents folder for each test that installs it.
    public class GameDataFixture
    {
        public string Guns = Read("Guns.xml");
        public string Equipment = Read("Equipment.xml");
        public string Skills = Read("Skills.xml");
        public string Players = Read("Players.xml");
        // Further resources at their paths, beside the data prefab and the character resources.
        public Dictionary<string, Object> Extra = new Dictionary<string, Object>();

        static readonly List<Object> s_Made = new List<Object>();

        public static string Read(string file)
        {
            return File.ReadAllText(GameDataTestPaths.Records + "/" + file);
        }

        public static string Documents { get { return DocumentsStore.GetDocumentsPath(); } }

        // Installs the prefab and forgets the global data object, so the next Instance loads anew.
        public void Install(bool clearDocuments = true)
        {
            foreach (Object made in s_Made)
                Object.DestroyImmediate(made);
            s_Made.Clear();
            if (clearDocuments)
                foreach (string file in Directory.GetFiles(Documents))
                    File.Delete(file);

            var prefab = new GameObject("DataPrefab");
            var guns = prefab.AddComponent<GunAssets>();
            guns.gunFile = Asset("Guns", Guns);
            var models = new GameObject[13];
            for (int i = 0; i < models.Length; ++i)
            {
                models[i] = new GameObject("GunModel" + (i + 1));
                s_Made.Add(models[i]);
            }
            guns.prefab1 = models[0]; guns.prefab2 = models[1]; guns.prefab3 = models[2]; guns.prefab4 = models[3];
            guns.prefab5 = models[4]; guns.prefab6 = models[5]; guns.prefab7 = models[6]; guns.prefab8 = models[7];
            guns.prefab9 = models[8]; guns.prefab10 = models[9]; guns.prefab11 = models[10]; guns.prefab12 = models[11];
            guns.prefab13 = models[12];
            prefab.AddComponent<EquipmentAssets>().equipmentFile = Asset("Equipment", Equipment);
            prefab.AddComponent<SkillAssets>().skillFile = Asset("Skills", Skills);
            var players = prefab.AddComponent<PlayerDataAssets>();
            players.characterText1 = Asset("Ranger", "model_ranger");
            players.characterText2 = Asset("Vandal", "model_vandal");
            players.characterText3 = Asset("Marshal", "model_marshal");
            players.characterText4 = Asset("Warden", "model_warden");
            players.playerFile = Asset("Players", Players);
            var characterResources = new GameObject("CharacterResources");
            characterResources.AddComponent<CharacterResources>();
            s_Made.Add(prefab);
            s_Made.Add(characterResources);
            var paths = new List<string> { GameDataNames.DataPrefabPath.ToLowerInvariant(), GameDataNames.CharacterResourcesPath.ToLowerInvariant() };
            var objects = new List<Object> { prefab, characterResources };
            foreach (KeyValuePair<string, Object> extra in Extra)
            {
                paths.Add(extra.Key.ToLowerInvariant());
                objects.Add(extra.Value);
            }
            GameDataNative.SetResources(paths.ToArray(), objects.ToArray());
            Forget();
        }

        public static void Forget()
        {
            typeof(GameDataHub).GetField("s_Instance", BindingFlags.NonPublic | BindingFlags.Static).SetValue(null, null);
        }

        static TextAsset Asset(string name, string text)
        {
            TextAsset asset = GameDataNative.MakeTextAsset(name, text);
            s_Made.Add(asset);
            return asset;
        }

        // The global data object over the game's own records.
        public static GameDataHub Fresh()
        {
            new GameDataFixture().Install();
            GameDataNative.TakeLog();
            return GameDataHub.Instance;
        }

        // The message of the exception the action raises (failing when it raises none).
        public static string ErrorOf(Action action)
        {
            try
            {
                action();
            }
            catch (Exception failure)
            {
                return failure.Message;
            }
            Assert.Fail("no exception");
            return null;
        }

        public static void Contains(string expected, string text, string message = null)
        {
            Assert.IsTrue(text != null && text.Contains(expected), (message != null ? message + ": " : "") + "'" + expected + "' not in '" + text + "'");
        }
    }
}
