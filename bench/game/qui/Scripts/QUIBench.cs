using ZentroEngine;

// The managed workloads of the QUI kit's benchmark, called from the native benchmark loop: a
// control tree of buttons and its frames of input, and sprites of their own texture rebuilt; each
// with its plain baseline over the same data.
namespace QUIBench
{
    public static class Workloads
    {
        const float Width = 40, Height = 30, Pitch = 50;
        static QUIControlRoot s_Root;
        // The buttons' transforms in dispatch order (nearest first).
        static Transform[] s_Buttons;
        // One frame: a finger down and up again on the control offered the input last.
        static QUIInput[] s_Frame;
        static QUISprite[] s_Sprites;

        // A control root over count buttons in rows of 25, each a little deeper than the one
        // before, so that the last one made is offered each record last. Returns count.
        public static int MakeControls(int count)
        {
            GameObject rootObject = new GameObject("Bench root");
            s_Root = rootObject.AddComponent<QUIControlRoot>();
            s_Buttons = new Transform[count];
            for (int i = 0; i < count; ++i)
            {
                GameObject button = new GameObject("Button " + i);
                button.transform.parent = rootObject.transform;
                float x = (i % 25) * Pitch, y = (i / 25) * Pitch;
                button.transform.localPosition = new Vector3(x, y, i * 0.01f);
                button.AddComponent<QUIButton>().size = new Vector2(Width, Height);
                s_Buttons[i] = button.transform;
            }
            float lastX = ((count - 1) % 25) * Pitch, lastY = ((count - 1) / 25) * Pitch;
            s_Frame = new QUIInput[] {
                new QUIInput(0, QUIInput.Began, new Vector2(lastX + 1, lastY + 1)),
                new QUIInput(0, QUIInput.Ended, new Vector2(lastX + 1, lastY + 1)),
            };
            return count;
        }

        // The frame's records through the tree, as the screen root hands them on; the number taken.
        public static int DispatchFrame(int times)
        {
            int taken = 0;
            for (int t = 0; t < times; ++t)
                for (int i = 0; i < s_Frame.Length; ++i)
                    if (s_Root.HandleInput(s_Frame[i]))
                        ++taken;
            return taken;
        }

        // The live buttons of one record in the order they are offered it, and their world depths.
        static Transform[] s_Offered;
        static float[] s_Depths;

        // The same offer written plainly: for each record, the root's children walked for their
        // buttons, active and enabled, with their world depths (nearest first, sorted when they are
        // not already in order), as the tree must be read again for every record (scripts change
        // it between records); then the buttons nearest first, each one's rectangle corners through
        // its transform's matrix and tested for the point (crossing parity along the four edges),
        // until one holds it; the number of records that hit one.
        public static int PlainHitTests(int times)
        {
            int taken = 0;
            const float hx = Width / 2, hy = Height / 2;
            if (s_Offered == null || s_Offered.Length < s_Buttons.Length)
            {
                s_Offered = new Transform[s_Buttons.Length];
                s_Depths = new float[s_Buttons.Length];
            }
            for (int t = 0; t < times; ++t)
                for (int i = 0; i < s_Frame.Length; ++i)
                {
                    Vector2 p = s_Frame[i].position;
                    int offered = OfferedButtons();
                    for (int k = 0; k < offered; ++k)
                    {
                        Matrix4x4 m = s_Offered[k].localToWorldMatrix;
                        float x0 = m.m00 * -hx + m.m01 * hy + m.m03, y0 = m.m10 * -hx + m.m11 * hy + m.m13;
                        float x1 = m.m00 * hx + m.m01 * hy + m.m03, y1 = m.m10 * hx + m.m11 * hy + m.m13;
                        float x2 = m.m00 * hx + m.m01 * -hy + m.m03, y2 = m.m10 * hx + m.m11 * -hy + m.m13;
                        float x3 = m.m00 * -hx + m.m01 * -hy + m.m03, y3 = m.m10 * -hx + m.m11 * -hy + m.m13;
                        bool inside = Crosses(p, x0, y0, x1, y1) ^ Crosses(p, x1, y1, x2, y2) ^ Crosses(p, x2, y2, x3, y3) ^
                                      Crosses(p, x3, y3, x0, y0);
                        if (inside)
                        {
                            ++taken;
                            break;
                        }
                    }
                }
            return taken;
        }

        // The root's live buttons into s_Offered, nearest first, and their number.
        static int OfferedButtons()
        {
            Transform root = s_Root.transform;
            int count = root.childCount, offered = 0;
            bool ascending = true;
            for (int i = 0; i < count; ++i)
            {
                Transform child = root.GetChild(i);
                QUIButton button = child.GetComponent<QUIButton>();
                if ((object)button == null || !button.active || !button.enabled)
                    continue;
                float z = child.position.z;
                if (offered > 0 && !(s_Depths[offered - 1] < z))
                    ascending = false;
                s_Offered[offered] = child;
                s_Depths[offered] = z;
                ++offered;
            }
            if (!ascending)
                System.Array.Sort(s_Depths, s_Offered, 0, offered);
            return offered;
        }

        // Whether the ray from p towards smaller y crosses the edge from (ax, ay) to (bx, by).
        static bool Crosses(Vector2 p, float ax, float ay, float bx, float by)
        {
            if ((p.y < ay && p.y < by) || (p.x >= ax && p.x >= bx))
                return false;
            float t = (p.x - ax) / (bx - ax);
            return p.y >= t * (by - ay) + ay && t >= 0 && t <= 1;
        }

        // count sprites of a 64 x 64 texture of their own, each showing its top-left 32 x 32 pixels.
        public static int MakeSprites(int count)
        {
            Texture2D texture = new Texture2D(64, 64);
            s_Sprites = new QUISprite[count];
            for (int i = 0; i < count; ++i)
            {
                GameObject made = new GameObject("Sprite " + i);
                made.AddComponent<MeshFilter>();
                made.AddComponent<MeshRenderer>();
                made.transform.localPosition = new Vector3((i % 20) * 20, (i / 20) * 20, 0);
                QUISprite sprite = made.AddComponent<QUISprite>();
                sprite.useOwnTexture = true;
                sprite.texture = texture;
                sprite.textureRect = new Rect(0, 0, 32, 32);
                sprite.color = new Color(1, 0.5f, 0.25f, 1);
                sprite.Setup();
                s_Sprites[i] = sprite;
            }
            return count;
        }

        // Every sprite rebuilt; the number of vertices made.
        public static int RebuildSprites(int times)
        {
            int vertices = 0;
            for (int t = 0; t < times; ++t)
                for (int i = 0; i < s_Sprites.Length; ++i)
                {
                    s_Sprites[i].RebuildNow();
                    vertices += s_Sprites[i].meshFilter.sharedMesh.vertexCount;
                }
            return vertices;
        }

        static readonly int[] s_Triangles = { 0, 1, 2, 0, 2, 3 };

        // The same arrays a rebuild gives each sprite's mesh (a 16 x 16 rectangle over the top-left
        // quarter of the texture) filled and set directly; the number of vertices set.
        public static int FillSpriteArrays(int times)
        {
            int vertices = 0;
            for (int t = 0; t < times; ++t)
                for (int i = 0; i < s_Sprites.Length; ++i)
                {
                    QUISprite sprite = s_Sprites[i];
                    Mesh mesh = sprite.meshFilter.sharedMesh;
                    Color c = sprite.color;
                    Vector3[] positions = {
                        new Vector3(-8, 8, 0), new Vector3(8, 8, 0), new Vector3(8, -8, 0), new Vector3(-8, -8, 0),
                    };
                    Vector2[] uv = { new Vector2(0, 1), new Vector2(0.5f, 1), new Vector2(0.5f, 0.5f), new Vector2(0, 0.5f) };
                    Color[] colors = { c, c, c, c };
                    mesh.Clear();
                    mesh.vertices = positions;
                    mesh.uv = uv;
                    mesh.colors = colors;
                    mesh.triangles = s_Triangles;
                    vertices += mesh.vertexCount;
                }
            return vertices;
        }
    }
}
