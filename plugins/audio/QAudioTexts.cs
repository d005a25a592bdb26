// The audio rules' fixed texts in one place.
public static class QAudioTexts
{
    // QAudioPlayer: the child that holds the instantiated audio objects, the resource folder they are
    // loaded from, and what follows a path that names no audio object.
    public const string Container = "Audio";
    public const string ResourcePrefix = "AudioRules/";
    public const string MissingSuffix = " missing";

    // The group switches in the preferences: 0 = on, 1 = off; a missing key is on.
    public const string GroupAKey = "QAudioGA";
    public const string GroupBKey = "QAudioGB";

    // The manager's persistent objects.
    public const string ManagerName = "QAudioManager";
    public const string SharedSourceName = "QSharedSource";

    // What the engine appends to the names of copies.
    public const string CopyMarker = "(Clone)";

    // Keys of the per-name memories, followed by the object's name.
    public const string LastClipPrefix = "QAudioRandom.last";
    public const string LimitCountPrefix = "QAudioLimitCount::";

    // Logged when an audio object wants to play outside play (no manager).
    public const string NoManager = "no audio mgr";
}
