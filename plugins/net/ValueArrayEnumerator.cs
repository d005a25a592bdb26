using System;
using System.Collections;

namespace QNetSdk
{
    // Walks a list's element data; the index is -1 before the first element.
    public class ValueArrayEnumerator : IEnumerator
    {
        readonly ValueArray m_List;
        int m_Index = -1;

        public ValueArrayEnumerator(ValueArray list)
        {
            if (list == null)
                throw new ArgumentNullException("list");
            m_List = list;
        }

        public virtual object Current
        {
            get
            {
                if (m_Index < 0 || m_Index >= m_List.Size())
                    throw new InvalidOperationException("The enumerator is at index " + m_Index + " of a list of " + m_List.Size());
                return m_List.GetElementAt(m_Index);
            }
        }

        public virtual bool MoveNext()
        {
            if (m_Index < m_List.Size())
                ++m_Index;
            return m_Index != m_List.Size();
        }

        public virtual void Reset()
        {
            m_Index = -1;
        }
    }
}
