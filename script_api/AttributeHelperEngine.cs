using System;
using System.Collections.Generic;

namespace ZentroEngine
{
    // Called by the engine by name to learn about script classes.
    internal static class AttributeHelperEngine
    {
        // The component types that the class and its bases up to MonoBehaviour require, or null.
        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> collected = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                object[] attributes = klass.GetCustomAttributes(typeof(RequireComponent), false);
                Type baseType = klass.BaseType;
                foreach (object attribute in attributes)
                {
                    RequireComponent required = (RequireComponent)attribute;
                    if (collected == null && attributes.Length == 1 && baseType == typeof(MonoBehaviour))
                        return new Type[] { required.m_Type0, required.m_Type1, required.m_Type2 };
                    if (collected == null)
                        collected = new List<Type>();
                    if (required.m_Type0 != null)
                        collected.Add(required.m_Type0);
                    if (required.m_Type1 != null)
                        collected.Add(required.m_Type1);
                    if (required.m_Type2 != null)
                        collected.Add(required.m_Type2);
                }
                klass = baseType;
            }
            return collected == null ? null : collected.ToArray();
        }

        public static bool CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                if (klass.GetCustomAttributes(typeof(EditModeAttribute), false).Length != 0)
                    return true;
                klass = klass.BaseType;
            }
            return false;
        }
    }
}
