using System;
using System.IO;
using ZentroEngine;
using ZentroTests;

// Application's native bodies in a host without build settings or player settings: no levels.
public static class ApplicationBindingTests
{
    [Test]
    public static void FixedAnswersOfThisPlayer()
    {
        Assert.AreEqual(8, Application.platform);
        Assert.IsFalse(Application.isEditor);
        Assert.IsTrue(Application.isPlayer);
        Assert.IsFalse(Application.isWebPlayer);
        Assert.IsTrue(Application.isPlaying);
        Assert.AreEqual("3.5.6f4", Application.zentroVersion);
        Assert.IsFalse(Application.webSecurityEnabled);
        Assert.AreEqual("", Application.webSecurityHostUrl);
        Assert.AreEqual(0, Application.streamedBytes);
        Assert.AreEqual("", Application.srcValue);
        Assert.AreEqual("", Application.absoluteURL);
        Assert.AreEqual(Application.absoluteURL, Application.absoluteUrl);
    }

    static int NumericVersion(string text)
    {
        return (int)Hidden.Call(typeof(Application), null, "GetNumericZentroVersion", text);
    }

    [Test]
    public static void VersionTextsPackIntoDigitFields()
    {
        Assert.AreEqual(0x03568004, NumericVersion("3.5.6f4"));
        Assert.AreEqual(NumericVersion(Application.zentroVersion), NumericVersion("3.5.6f4"));
        Assert.AreEqual(0, NumericVersion(""));
        // Without build settings the build's version is the one before loading.
        Assert.AreEqual(NumericVersion("1.6.0"), (int)Hidden.Call(typeof(Application), null, "GetBuildZentroVersion"));
    }

    [Test]
    public static void LevelQueriesWithoutLevels()
    {
        Assert.AreEqual(0, Application.levelCount);
        Assert.IsFalse(Application.CanStreamedLevelBeLoaded(-1));
        Assert.IsFalse(Application.CanStreamedLevelBeLoaded(0));
        Assert.IsFalse(Application.CanStreamedLevelBeLoaded("Menu"));
        Assert.AreEqual(0f, Application.GetStreamProgressForLevel(0));
        Assert.AreEqual(0f, Application.GetStreamProgressForLevel(-1));
        Assert.AreEqual(1f, Application.GetStreamProgressForLevel("anything"));
        Assert.IsFalse(Application.isLoadingLevel);
        Assert.AreEqual(-1, Application.loadedLevel);
        Assert.AreEqual("", Application.loadedLevelName);
    }

    [Test]
    public static void LoadingALevelTheBuildDoesNotHoldReportsItAndGivesNull()
    {
        Native.BeginReports();
        AsyncOperation byName = Application.LoadLevelAsync("Nowhere");
        AsyncOperation byIndex = Application.LoadLevelAdditiveAsync(3);
        Application.LoadLevel("Elsewhere");
        string[] reports = Native.EndReports();
        Assert.IsNull(byName);
        Assert.IsNull(byIndex);
        Assert.AreEqual(3, reports.Length);
        Assert.IsTrue(reports[0].StartsWith("0x1|0|Level 'Nowhere' (-1) couldn't be loaded"), reports[0]);
        Assert.IsTrue(reports[1].StartsWith("0x1|0|Level '' (3) couldn't be loaded"), reports[1]);
        Assert.IsTrue(reports[2].StartsWith("0x1|0|Level 'Elsewhere' (-1) couldn't be loaded"), reports[2]);
        Assert.IsTrue(reports[0].Contains("\nTo add a level to the build settings use the menu File->Build Settings..."));
    }

    [Test]
    public static void QuitThenCancelQuitKeepsThePlayerRunning()
    {
        Application.Quit();
        Assert.IsTrue(Native.QuitRequested());
        Application.CancelQuit();
        Assert.IsFalse(Native.QuitRequested());
    }

    [Test]
    public static void FoldersFollowTheBundleAndExist()
    {
        string data = Application.dataPath;
        Assert.IsTrue(data.EndsWith("/Data"), data);
        Assert.IsTrue(Directory.Exists(data), data);
        Assert.AreEqual(data + "/Raw", Application.streamingAssetsPath);
        Assert.IsTrue(Directory.Exists(Application.persistentDataPath), Application.persistentDataPath);
        Assert.IsTrue(Directory.Exists(Application.temporaryCachePath), Application.temporaryCachePath);
    }

    [Test]
    public static void TargetFrameRateAndBackgroundPriorityRoundTrip()
    {
        int rate = Application.targetFrameRate;
        Application.targetFrameRate = 24;
        Assert.AreEqual(24, Application.targetFrameRate);
        Application.targetFrameRate = rate;

        int priority = Application.backgroundLoadingPriority;
        Application.backgroundLoadingPriority = 4;
        Assert.AreEqual(4, Application.backgroundLoadingPriority);
        Application.backgroundLoadingPriority = priority;
    }

    [Test]
    public static void LanguageAndReachabilityAreInRange()
    {
        int language = Application.systemLanguage;
        Assert.IsTrue(language >= 0 && language <= 40, language.ToString());
        int reachability = Application.internetReachability;
        Assert.IsTrue(reachability >= 0 && reachability <= 2, reachability.ToString());
    }

    [Test]
    public static void KeepingNullOrADestroyedObjectAcrossLevelsIsQuiet()
    {
        ZentroEngine.Object asset = Native.MakeTextAsset(new byte[] { 1 });
        Native.DestroyNative(asset);
        Native.BeginReports();
        Application.DontDestroyOnLoad(null);
        Application.DontDestroyOnLoad(asset);
        Assert.AreEqual(0, Native.EndReports().Length);
    }

    [Test]
    public static void ExternalCallsAreOnlyLogged()
    {
        Native.BeginReports();
        Application.ExternalCall("f");
        Application.ExternalEvaluate("alert(1)");
        string[] reports = Native.EndReports();
        Assert.AreEqual("0x4|0|External Call: f();", reports[0]);
        Assert.AreEqual("0x4|0|External Call: alert(1);", reports[1]);
    }

    [Test]
    public static void FatalErrorModeReportsAndGoesOn()
    {
        Native.BeginReports();
        Hidden.Call(typeof(Application), null, "CommitSuicide", 1);
        Hidden.Call(typeof(Application), null, "CommitSuicide", 99);
        string[] reports = Native.EndReports();
        Assert.AreEqual(1, reports.Length);
        Assert.AreEqual("0x8011|0|Intentionally caused fatal error", reports[0]);
    }
}

public static class UserAuthorizationBindingTests
{
    static void Reply(bool granted)
    {
        Hidden.CallWithTypes(typeof(Application), null, "ReplyToUserAuthorizationRequest",
                             new Type[] { typeof(bool), typeof(bool) }, granted, false);
    }

    static int RequestedMode()
    {
        return (int)Hidden.Call(typeof(Application), null, "GetUserAuthorizationRequestMode_Internal");
    }

    [Test]
    public static void GrantedModesAnswerAtOnce()
    {
        Native.ResetAuthorization();
        Assert.IsTrue(Application.HasUserAuthorization(0));
        Assert.IsTrue(Application.HasUserAuthorization(3));
        AsyncOperation operation = Application.RequestUserAuthorization(1);
        Assert.IsNotNull(operation);
        Assert.AreEqual(1, Native.OperationState(operation));
        Assert.AreEqual(0, RequestedMode());
    }

    [Test]
    public static void AnOpenRequestWaitsForTheReplyAndRefusesASecondOne()
    {
        Native.ResetAuthorization();
        Native.SetGrantedAuthorizationModes(0);
        Assert.IsFalse(Application.HasUserAuthorization(2));
        Assert.IsTrue(Application.HasUserAuthorization(0));

        AsyncOperation pending = Application.RequestUserAuthorization(2);
        Assert.AreEqual(0, Native.OperationState(pending));
        Assert.AreEqual(2, Native.OperationReferenceCount(pending), "the handle's and the manager's");
        Assert.AreEqual(2, RequestedMode());

        Native.BeginReports();
        AsyncOperation second = Application.RequestUserAuthorization(1);
        string[] reports = Native.EndReports();
        Assert.AreEqual(1, Native.OperationState(second));
        Assert.AreEqual(1, reports.Length);
        Assert.AreEqual("0x1|0|A RequestUserAuthorization is already pending.", reports[0]);

        Reply(true);
        Assert.AreEqual(1, Native.OperationState(pending));
        Assert.AreEqual(1, Native.OperationReferenceCount(pending), "the handle's only");
        Assert.AreEqual(0, RequestedMode());
        Assert.IsTrue(Application.HasUserAuthorization(2));
        Assert.IsFalse(Application.HasUserAuthorization(1));
        Native.ResetAuthorization();
    }

    [Test]
    public static void ARefusalKeepsTheGrantedModesAndStillFinishes()
    {
        Native.ResetAuthorization();
        Native.SetGrantedAuthorizationModes(1);
        AsyncOperation pending = Application.RequestUserAuthorization(3);
        Reply(false);
        Assert.AreEqual(1, Native.OperationState(pending));
        Assert.IsFalse(Application.HasUserAuthorization(2));
        Assert.IsTrue(Application.HasUserAuthorization(1));
        Native.ResetAuthorization();
    }

    [Test]
    public static void ReleasingTheHandleDropsItsReferenceOnce()
    {
        Native.ResetAuthorization();
        Native.SetGrantedAuthorizationModes(0);
        AsyncOperation pending = Application.RequestUserAuthorization(2);
        Assert.AreEqual(2, Native.OperationReferenceCount(pending));
        Hidden.Call(typeof(AsyncOperation), pending, "InternalDestroy");
        Assert.AreEqual(-1, Native.OperationState(pending), "the handle's field is cleared");
        Hidden.Call(typeof(AsyncOperation), pending, "InternalDestroy");
        // The manager's reference keeps the operation until the reply.
        Reply(true);
        Assert.AreEqual(0, RequestedMode());
        Native.ResetAuthorization();
    }
}

// The script that draws the authorization question; the engine adds it by this class name.
public class UserAuthorizationDialog : MonoBehaviour
{
}

public static class UserAuthorizationDialogTests
{
    // The player finds the dialog's script asset among the built-in resources; here adding the
    // class by type once registers one.
    static void EnsureDialogScript()
    {
        GameObject probe = new GameObject("probe");
        probe.AddComponent(typeof(UserAuthorizationDialog));
        ZentroEngine.Object.DestroyImmediate(probe);
    }

    [Test]
    public static void AnOpenRequestHasOneHiddenDialogUntilTheReply()
    {
        EnsureDialogScript();
        Native.ResetAuthorization();
        Assert.IsNull(Native.AuthorizationDialog(), "no request is open");

        Native.SetGrantedAuthorizationModes(0);
        Application.RequestUserAuthorization(2);
        Component dialog = Native.AuthorizationDialog();
        Assert.IsTrue(dialog is UserAuthorizationDialog);
        GameObject holder = dialog.gameObject;
        Assert.AreEqual("", holder.name);
        Assert.AreEqual(1, Native.HideFlags(holder));
        Assert.IsNotNull(holder.GetComponent(typeof(Transform)));
        Assert.AreSame(dialog, Native.AuthorizationDialog(), "made once");

        Hidden.CallWithTypes(typeof(Application), null, "ReplyToUserAuthorizationRequest",
                             new Type[] { typeof(bool), typeof(bool) }, true, false);
        Assert.IsTrue(holder == null, "the reply destroys the dialog");
        Assert.IsNull(Native.AuthorizationDialog());
        Native.ResetAuthorization();
    }

    [Test]
    public static void ADestroyedDialogIsMadeAgain()
    {
        EnsureDialogScript();
        Native.ResetAuthorization();
        Native.SetGrantedAuthorizationModes(0);
        Application.RequestUserAuthorization(1);
        Component first = Native.AuthorizationDialog();
        ZentroEngine.Object.DestroyImmediate(first.gameObject);
        Component second = Native.AuthorizationDialog();
        Assert.IsTrue(second != null);
        Assert.AreNotEqual(first.GetInstanceID(), second.GetInstanceID());
        Native.ResetAuthorization();
        Hidden.CallWithTypes(typeof(Application), null, "ReplyToUserAuthorizationRequest",
                             new Type[] { typeof(bool), typeof(bool) }, false, false);
    }
}
