using System;

namespace QNetSdk
{
    // A fixed-capacity first-in first-out queue of references. One slot always stays free, so that a
    // full queue (write index one behind the read index) differs from an empty one (indexes equal): it
    // holds capacity - 1 items. It has no lock: its owner guards both ends.
    public class RingQueue<T> where T : class
    {
        readonly T[] m_Items;
        int m_Read;
        int m_Write;

        public RingQueue(int capacity)
        {
            if (capacity < 2)
                throw new ArgumentOutOfRangeException("capacity", "a ring queue needs at least 2 slots, not " + capacity);
            m_Items = new T[capacity];
            Clear();
        }

        public void Clear()
        {
            m_Read = 0;
            m_Write = 0;
        }

        public int Capacity
        {
            get { return m_Items.Length; }
        }

        public int Count
        {
            get
            {
                if (m_Write > m_Read)
                    return m_Write - m_Read;
                if (m_Write < m_Read)
                    return m_Items.Length - (m_Read - m_Write);
                return 0;
            }
        }

        public bool IsFull
        {
            get { return Next(m_Write) == m_Read; }
        }

        public bool TryEnqueue(T item)
        {
            if (IsFull)
                return false;
            m_Items[m_Write] = item;
            m_Write = Next(m_Write);
            return true;
        }

        public bool TryDequeue(out T item)
        {
            if (m_Read == m_Write)
            {
                item = null;
                return false;
            }
            item = m_Items[m_Read];
            m_Items[m_Read] = null;
            m_Read = Next(m_Read);
            return true;
        }

        int Next(int index)
        {
            return index + 1 == m_Items.Length ? 0 : index + 1;
        }
    }
}
