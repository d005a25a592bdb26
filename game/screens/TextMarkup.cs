using System;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using ZentroEngine;
using Object = ZentroEngine.Object;

// Text and binding helpers that the interface kit and the screens share: bounds of the touch
// rectangles below an object, the colour markup of bitmap-font texts, calls by method name (which
// carry a control's events to its handler), and small text and object utilities.
public static class TextMarkup
{
    // The world-space bounds of the touch rectangles (centred on each rectangle control) below the
    // root; with none, zero-size bounds at the root's position.
    public static Bounds CalculateAbsoluteBounds(Component root, bool includeInactive)
    {
        return RectangleBounds(root, Matrix4x4.identity, new Bounds(root.transform.position, Vector3.zero));
    }

    // The bounds of the touch rectangles (centred on each rectangle control) below the content,
    // in relativeTo's local space.
    public static Bounds CalculateRelativeBounds(Transform relativeTo, Component content, bool includeInactive)
    {
        return RectangleBounds(content, relativeTo.worldToLocalMatrix, new Bounds(Vector3.zero, Vector3.zero));
    }

    // The bounds of every corner of the rectangle controls below content, taken from world space
    // through toSpace; the first corner replaces the empty bounds, which stand when there is none.
    static Bounds RectangleBounds(Component content, Matrix4x4 toSpace, Bounds empty)
    {
        Bounds bounds = empty;
        bool first = true;
        foreach (QUIRectControl control in content.GetComponentsInChildren<QUIRectControl>())
        {
            Transform space = control.transform;
            float hx = control.size.x / 2, hy = control.size.y / 2;
            for (int corner = 0; corner < 4; ++corner)
            {
                float x = (corner & 2) == 0 ? -hx : hx;
                float y = (corner & 1) == 0 ? -hy : hy;
                Vector3 point = toSpace.MultiplyPoint3x4(space.TransformPoint(x, y, 0));
                if (first)
                {
                    bounds = new Bounds(point, Vector3.zero);
                    first = false;
                }
                else
                    bounds.Encapsulate(point);
            }
        }
        return bounds;
    }

    public static Bounds CalculateRelativeBounds(Transform transform, bool includeInactive)
    {
        return CalculateRelativeBounds(transform, transform, includeInactive);
    }

    public static Color ParseColor(string text, int offset)
    {
        float[] channels = new float[4];
        for (int i = 0; i < 4; ++i)
        {
            int high = QUIMath.HexDigit(text[offset + 2 * i]);
            int low = QUIMath.HexDigit(text[offset + 2 * i + 1]);
            channels[i] = (high * 16 + low) / 255f;
        }
        return new Color(channels[0], channels[1], channels[2], channels[3]);
    }

    public static string EncodeColor(Color color)
    {
        return QUIMath.PackColor(color).ToString(QUIMarkup.ColorFormat);
    }

    public static string ColorTag(Color color)
    {
        return QUIMarkup.ColorOpen + EncodeColor(color) + QUIMarkup.PlaceholderClose;
    }

    public static string Colorize(string text, Color color)
    {
        return ColorTag(color) + text + QUIMarkup.ColorEnd;
    }

    // The length of the markup symbol at index, 0 for none. An end tag pops the innermost colour
    // (never the base one); a colour tag pushes its colour with the current colour's alpha.
    public static int ParseSymbol(string text, int index, List<Color> colors)
    {
        string end = QUIMarkup.ColorEnd;
        if (index + end.Length - 1 < text.Length && string.CompareOrdinal(text, index, end, 0, end.Length) == 0)
        {
            if (colors != null && colors.Count > 1)
                colors.RemoveAt(colors.Count - 1);
            return end.Length;
        }
        string open = QUIMarkup.ColorOpen;
        int brace = index + open.Length + 8;
        if (brace < text.Length && string.CompareOrdinal(text, index, open, 0, open.Length) == 0 && text[brace] == '}')
        {
            if (colors != null)
            {
                Color color = ParseColor(text, index + open.Length);
                color.a = colors[colors.Count - 1].a;
                colors.Add(color);
            }
            return open.Length + 9;
        }
        return 0;
    }

    public static string Process(string text, bool strip)
    {
        if (text == null)
            return null;
        text = text.Replace(QUIMarkup.LineBreakEscape, QUIMarkup.LineBreak);
        if (!strip)
            return text;
        StringBuilder result = new StringBuilder(text);
        int i = 0;
        while (i < result.Length)
        {
            if (result[i] == '{')
            {
                int length = ParseSymbol(result.ToString(), i, null);
                if (length > 0)
                {
                    result.Remove(i, length);
                    continue;
                }
            }
            ++i;
        }
        return result.ToString();
    }

    public static string FormatIndexed(string text, object[] args)
    {
        if (args == null)
            throw new ArgumentNullException("args");
        for (int i = 0; i < args.Length; ++i)
        {
            string value = args[i] == null ? "" : args[i].ToString();
            text = text.Replace(QUIMarkup.PlaceholderOpen + i + QUIMarkup.PlaceholderClose, value);
        }
        return text;
    }

    // Calls the named instance method (public or not) of the target's class; every failure ends
    // as two warnings: the error's text, then the kit's text with the method's name.
    public static void InvokeByName(object target, string methodName, object[] arguments)
    {
        try
        {
            if (target == null)
                throw new ArgumentNullException("target");
            MethodInfo method = target.GetType().GetMethod(methodName,
                BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method == null)
                throw new MissingMethodException(target.GetType().Name, methodName);
            method.Invoke(target, arguments);
        }
        catch (Exception error)
        {
            Exception cause = error is TargetInvocationException && error.InnerException != null ? error.InnerException : error;
            Debug.LogWarning(cause.Message);
            Debug.LogWarning(QUIMarkup.InvokeFailed + methodName);
        }
    }

    // Delivers a control's event to the method its binding names (receiverMethod of the component
    // receiverComponent on eventReceiver); errors become warnings.
    public static void InvokeBinding(QUIControl control, object[] arguments)
    {
        try
        {
            GameObject receiver = control.eventReceiver;
            if (receiver == null)
                throw new NullReferenceException("the control " + control.name + " has no event receiver");
            Component component = receiver.GetComponent(control.receiverComponent);
            if (component == null)
                throw new MissingMemberException("the event receiver " + receiver.name + " has no component "
                                                 + control.receiverComponent);
            InvokeByName(component, control.receiverMethod, arguments);
        }
        catch (Exception error)
        {
            Debug.LogWarning(error.Message);
        }
    }

    public static string GetHierarchyPath(GameObject obj)
    {
        StringBuilder path = new StringBuilder(obj.name);
        for (Transform parent = obj.transform.parent; parent != null; parent = parent.parent)
            path.Insert(0, parent.name + QUIMarkup.PathSeparator);
        return QUIMarkup.PathQuote + path + QUIMarkup.PathQuote;
    }

    public static int[] ReversedDigits(int value)
    {
        string digits = value.ToString();
        int[] result = new int[digits.Length];
        for (int i = 0; i < digits.Length; ++i)
            result[i] = int.Parse(digits[digits.Length - 1 - i].ToString());
        return result;
    }

    public static void FillNullStrings(object target)
    {
        Type type = target.GetType();
        foreach (BindingFlags access in new BindingFlags[] { BindingFlags.Public, BindingFlags.NonPublic })
        {
            foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | access))
            {
                if (field.FieldType == typeof(string) && field.GetValue(target) == null)
                    field.SetValue(target, "");
            }
        }
    }

    public static Material CreateMaterial()
    {
        return new Material(Shader.Find(QUIConstants.SpriteShader));
    }
}
