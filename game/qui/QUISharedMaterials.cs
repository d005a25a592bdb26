using System.Collections.Generic;
using ZentroEngine;

// Materials that draw a source material's main texture with another of the kit's shaders, one for
// each source and shader, shared by every element that asks for the pair. Elements of one atlas
// page or font then draw with one material, which lets the renderer draw them together: what
// differs per element (tint, fade) travels in its vertex colours, never in the material.
public static class QUISharedMaterials
{
    struct Entry
    {
        public Material source;
        public string shaderName;
        public Material made;
    }

    static readonly List<Entry> entries = new List<Entry>();

    // The shared material drawing source's main texture with the named shader, its other values the
    // shader's defaults (a white tint); null when source is null or no shader has the name.
    public static Material Get(Material source, string shaderName)
    {
        if (source == null)
            return null;
        for (int i = entries.Count - 1; i >= 0; --i)
        {
            Entry entry = entries[i];
            if (entry.source == null || entry.made == null)
            {
                // A destroyed source takes its material along; a destroyed material is made again.
                if (entry.made != null)
                    Object.DestroyImmediate(entry.made);
                entries.RemoveAt(i);
                continue;
            }
            if (entry.source == source && entry.shaderName == shaderName)
            {
                Texture main = source.mainTexture;
                if (entry.made.mainTexture != main)
                    entry.made.mainTexture = main;
                return entry.made;
            }
        }
        Shader shader = Shader.Find(shaderName);
        if (shader == null)
            return null;
        Material made = new Material(shader);
        made.mainTexture = source.mainTexture;
        entries.Add(new Entry { source = source, shaderName = shaderName, made = made });
        return made;
    }
}
