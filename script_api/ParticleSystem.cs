using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The module-based particle system.
    public sealed class ParticleSystem : Component
    {
        // Whether the emission module emits.
        public extern bool enableEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Removes the particles of this system; with withChildren, also those of the systems below
        // it, reached through children that have a system of their own.
        public void Clear(bool withChildren)
        {
            if (!withChildren)
            {
                Internal_Clear();
                return;
            }
            ParticleSystem[] systems = GetParticleSystems(this);
            if (systems == null)
                return;
            for (int i = 0; i < systems.Length; ++i)
                systems[i].Internal_Clear();
        }

        // The root and the systems collected below it; null for a null or destroyed root.
        private static ParticleSystem[] GetParticleSystems(ParticleSystem root)
        {
            if (root == null)
                return null;
            List<ParticleSystem> systems = new List<ParticleSystem>();
            systems.Add(root);
            CollectChildSystems(root.transform, systems);
            return systems.ToArray();
        }

        // Every child with a particle system, and recursively its children; a child without one
        // ends the search on that branch.
        private static void CollectChildSystems(Transform transform, List<ParticleSystem> systems)
        {
            for (int i = 0; i < transform.childCount; ++i)
            {
                Transform child = transform.GetChild(i);
                ParticleSystem system = child.gameObject.GetComponent<ParticleSystem>();
                if (system != null)
                {
                    systems.Add(system);
                    CollectChildSystems(child, systems);
                }
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Internal_Clear();
    }
}
