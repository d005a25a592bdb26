using System;
using System.Collections.Generic;
using ZentroEngine;

// A play-rate rule over the names of its targets: Slots lets at most slotCount of them sound at
// once, Interrupt lets a new one cut the sounding one only within leadMs of its end, Queue keeps
// one sounding and one waiting. A target that carries a rule of its own stands for its targets.
public class QAudioRuleMaxTime : QAudioRule
{
    public enum RuleMode
    {
        Slots = 0,
        Interrupt = 1,
        Queue = 2,
    }

    public class Orbit
    {
        public GameObject audioObject;
        public float endTime = float.MaxValue;
        public int order = int.MaxValue;

        public bool IsFree { get { return audioObject == null; } }

        public void Take(GameObject taker, float end)
        {
            audioObject = taker;
            endTime = end;
        }

        public void Free()
        {
            audioObject = null;
            endTime = float.MaxValue;
        }
    }

    public GameObject[] targets = new GameObject[0];
    public RuleMode mode = RuleMode.Slots;
    public int slotCount = 1;
    public float leadMs;
    public float graceMs;
    public bool ordered;

    Orbit[] slots = new Orbit[0];
    readonly Dictionary<string, int> nameOrder = new Dictionary<string, int>();
    bool dirty;
    int nextOrder;

    public static int CompareEnd(Orbit a, Orbit b)
    {
        return a.endTime.CompareTo(b.endTime);
    }

    // From here on leadMs and graceMs hold seconds.
    void Awake()
    {
        int count = mode == RuleMode.Interrupt ? 1 : mode == RuleMode.Queue ? 2 : slotCount;
        slots = new Orbit[Math.Max(count, 0)];
        for (int i = 0; i < slots.Length; ++i)
            slots[i] = new Orbit();
        leadMs /= 1000.0f;
        graceMs /= 1000.0f;
    }

    void Start()
    {
        RegisterWith(this);
    }

    public void RegisterWith(QAudioRule rule)
    {
        foreach (GameObject target in targets)
        {
            if (target == null)
                continue;
            var group = target.GetComponent<QAudioRuleMaxTime>();
            if (group != null)
            {
                group.RegisterWith(rule);
                continue;
            }
            var maxTime = rule as QAudioRuleMaxTime;
            if (maxTime != null && maxTime.mode == RuleMode.Interrupt && maxTime.ordered)
                maxTime.AddNameOrder(target.name);
            QAudioManager.GetInstance().RegisterRule(target.name, rule);
        }
    }

    // Each name takes the first number it was given.
    public void AddNameOrder(string name)
    {
        if (nameOrder.ContainsKey(name))
            return;
        nameOrder.Add(name, nextOrder++);
    }

    public int GetNameOrder(string name)
    {
        int order;
        return nameOrder.TryGetValue(name, out order) ? order : int.MaxValue;
    }

    public void Idle()
    {
    }

    public override bool CanPlay(string name, GameObject audioObject, float endTime)
    {
        switch (mode)
        {
        case RuleMode.Slots:
            return TakeSlot(audioObject, endTime);
        case RuleMode.Interrupt:
            return TakeInterrupt(name, audioObject, endTime);
        case RuleMode.Queue:
            return TakeQueue(audioObject, endTime);
        default:
            return true;
        }
    }

    public override void OnStop(GameObject audioObject)
    {
        switch (mode)
        {
        case RuleMode.Slots:
            foreach (Orbit slot in slots)
                if (slot.audioObject == audioObject && audioObject != null)
                {
                    slot.Free();
                    dirty = true;
                    break;
                }
            break;
        case RuleMode.Interrupt:
            if (slots[0].audioObject == audioObject)
                slots[0].Free();
            break;
        case RuleMode.Queue:
            if (slots[0].audioObject == audioObject)
            {
                slots[0].Free();
                slots[1].Free();
            }
            break;
        }
    }

    void Update()
    {
        if (mode == RuleMode.Slots)
            KeepSlots();
        else if (mode == RuleMode.Queue)
            KeepQueue();
    }

    bool TakeSlot(GameObject audioObject, float endTime)
    {
        for (int i = slots.Length - 1; i >= 0; --i)
            if (slots[i].IsFree)
            {
                slots[i].Take(audioObject, endTime);
                dirty = true;
                return true;
            }
        return false;
    }

    // Sorted by end time (free slots last); slots past their end plus the grace time are freed.
    void KeepSlots()
    {
        if (dirty)
        {
            Array.Sort(slots, CompareEnd);
            dirty = false;
        }
        float now = Time.realtimeSinceStartup;
        foreach (Orbit slot in slots)
        {
            if (now < slot.endTime + graceMs)
                break;
            slot.Free();
            dirty = true;
        }
    }

    bool TakeInterrupt(string name, GameObject audioObject, float endTime)
    {
        Orbit slot = slots[0];
        float now = Time.realtimeSinceStartup;
        int order = ordered ? GetNameOrder(name) : 0;
        if (!slot.IsFree)
        {
            if (ordered && slot.order < order && now < slot.endTime + graceMs)
                return false;
            if (slot.endTime - leadMs >= now)
                return false;
            var sounding = slot.audioObject.GetComponent<QAudioObject>();
            if (sounding != null)
                sounding.Stop();
        }
        slot.Take(audioObject, endTime);
        slot.order = order;
        return true;
    }

    bool TakeQueue(GameObject audioObject, float endTime)
    {
        float now = Time.realtimeSinceStartup;
        if (slots[0].IsFree)
        {
            slots[0].Take(audioObject, endTime);
            return true;
        }
        if (slots[1].IsFree)
        {
            if (now >= slots[0].endTime - leadMs)
                slots[1].Take(audioObject, endTime);
            return false;
        }
        if (slots[1].audioObject == audioObject)
        {
            if (slots[0].endTime + graceMs >= now)
                return false;
            slots[0].Take(audioObject, endTime);
            slots[1].Free();
            return true;
        }
        return false;
    }

    // Once the sounding one has ended, the waiting one is started again until it takes the slot.
    void KeepQueue()
    {
        if (slots[0].IsFree || slots[0].endTime >= Time.realtimeSinceStartup)
            return;
        if (slots[1].IsFree)
        {
            slots[0].Free();
            return;
        }
        var waiting = slots[1].audioObject.GetComponent<QAudioObject>();
        if (waiting != null)
        {
            waiting.Stop();
            waiting.Play();
        }
    }
}
