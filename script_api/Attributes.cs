using System;

namespace ZentroEngine
{
    // Names up to three component types that a script's game object must have.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }
    }

    public sealed class AddComponentMenu : Attribute
    {
        internal string m_AddComponentMenu;

        public AddComponentMenu(string menuName)
        {
            m_AddComponentMenu = menuName;
        }
    }

    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class ContextMenu : Attribute
    {
        internal string m_ItemName;

        public ContextMenu(string name)
        {
            m_ItemName = name;
        }
    }

    // A private script field that is serialized all the same.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    // Marks a script class as one that runs in edit mode.
    public sealed class EditModeAttribute : Attribute
    {
    }

    public sealed class TextValueAttribute : Attribute
    {
        private string m_Text;

        public TextValueAttribute(string text)
        {
            m_Text = text;
        }

        public TextValueAttribute(object enumValue)
        {
            m_Text = enumValue.ToString();
        }

        public override string ToString()
        {
            return m_Text;
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute
    {
    }

    // On a script class: its private fields are serialized too.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    // On a script's image-filter method.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute
    {
    }
}
