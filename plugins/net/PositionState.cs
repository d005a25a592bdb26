using System;
using ZentroEngine;

namespace QNetSdk
{
    // A snapshot of an object's placement for the network: position, local Euler angles (degrees),
    // a time (the estimated server clock in milliseconds) and a round trip (milliseconds). Time and
    // round trip travel as int64, rounded to the nearest integer with halves to even.
    public class PositionState
    {
        public const string PoseKey = "pose";
        public const string PositionXKey = "posX";
        public const string PositionYKey = "posY";
        public const string PositionZKey = "posZ";
        public const string AngleXKey = "angX";
        public const string AngleYKey = "angY";
        public const string AngleZKey = "angZ";
        public const string TimeKey = "time";
        public const string RoundTripKey = "roundTrip";

        Vector3 m_Position;
        Vector3 m_Angles;
        double m_Time;
        double m_RoundTrip;

        public PositionState()
        {
        }

        public PositionState(PositionState other)
        {
            if (other == null)
                throw new ArgumentNullException("other");
            m_Position = other.m_Position;
            m_Angles = other.m_Angles;
            m_Time = other.m_Time;
            m_RoundTrip = other.m_RoundTrip;
        }

        public PositionState Clone()
        {
            return new PositionState(this);
        }

        public Vector3 Position
        {
            get { return m_Position; }
        }

        public Vector3 Angles
        {
            get { return m_Angles; }
        }

        public double Time
        {
            get { return m_Time; }
            set { m_Time = value; }
        }

        public double RoundTrip
        {
            get { return m_RoundTrip; }
            set { m_RoundTrip = value; }
        }

        public Vector3 YawVector
        {
            get { return new Vector3(0f, m_Angles.y, 0f); }
        }

        public Quaternion YawRotation
        {
            get { return Quaternion.Euler(YawVector); }
        }

        // Angles compare as plain vectors: 359 and 1 degrees are 358 apart.
        public bool HasMovedFrom(Transform transform, float threshold)
        {
            if (Vector3.Distance(m_Position, transform.position) > threshold)
                return true;
            return Vector3.Distance(m_Angles, transform.localEulerAngles) > threshold;
        }

        public void ApplyTo(Transform transform)
        {
            transform.position = m_Position;
            transform.localEulerAngles = m_Angles;
        }

        public static PositionState FromTransform(Transform transform)
        {
            var state = new PositionState();
            state.m_Position = transform.position;
            state.m_Angles = transform.localEulerAngles;
            return state;
        }

        public void WriteTo(QNetObject target)
        {
            var pose = new QNetObject();
            pose.PutFloat(PositionXKey, m_Position.x);
            pose.PutFloat(PositionYKey, m_Position.y);
            pose.PutFloat(PositionZKey, m_Position.z);
            pose.PutFloat(AngleXKey, m_Angles.x);
            pose.PutFloat(AngleYKey, m_Angles.y);
            pose.PutFloat(AngleZKey, m_Angles.z);
            pose.PutLong(TimeKey, Convert.ToInt64(m_Time));
            pose.PutLong(RoundTripKey, Convert.ToInt64(m_RoundTrip));
            target.PutObject(PoseKey, pose);
        }

        // Entries read as the getters read them: a missing float is 0, as are a missing time and round
        // trip. An object without the record is refused with an error naming the key.
        public static PositionState FromObject(QNetObject source)
        {
            QNetObject pose = source.GetObject(PoseKey);
            if (pose == null)
                throw new ArgumentException("The object has no position record under \"" + PoseKey + "\"", "source");
            var state = new PositionState();
            state.m_Position = new Vector3(Float(pose, PositionXKey), Float(pose, PositionYKey), Float(pose, PositionZKey));
            state.m_Angles = new Vector3(Float(pose, AngleXKey), Float(pose, AngleYKey), Float(pose, AngleZKey));
            state.m_Time = pose.ContainsKey(TimeKey) ? pose.GetLong(TimeKey) : 0;
            state.m_RoundTrip = pose.ContainsKey(RoundTripKey) ? pose.GetLong(RoundTripKey) : 0;
            return state;
        }

        static float Float(QNetObject pose, string key)
        {
            return pose.GetFloat(key);
        }

        public ValueArray ToValueArray()
        {
            var list = new ValueArray();
            list.AddFloat(m_Position.x);
            list.AddFloat(m_Position.y);
            list.AddFloat(m_Position.z);
            list.AddFloat(m_Angles.x);
            list.AddFloat(m_Angles.y);
            list.AddFloat(m_Angles.z);
            list.AddLong(Convert.ToInt64(m_Time));
            list.AddLong(Convert.ToInt64(m_RoundTrip));
            return list;
        }

        public static PositionState FromValueArray(ValueArray list)
        {
            var state = new PositionState();
            state.m_Position = new Vector3(list.GetFloat(0), list.GetFloat(1), list.GetFloat(2));
            state.m_Angles = new Vector3(list.GetFloat(3), list.GetFloat(4), list.GetFloat(5));
            state.m_Time = list.GetLong(6);
            state.m_RoundTrip = list.GetLong(7);
            return state;
        }
    }
}
