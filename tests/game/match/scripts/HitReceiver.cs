using ZentroEngine;

// On the harness's target dummy: writes each hit message it receives to the log.
public class HitReceiver : MonoBehaviour
{
    public int hits;
    public int damage;

    void OnHit(HitRecord record)
    {
        ++hits;
        damage += record.damage;
        Debug.Log("trace: hit " + gameObject.name + " damage " + record.damage + " attacker " + record.attackerId +
                  " total " + damage);
    }
}
