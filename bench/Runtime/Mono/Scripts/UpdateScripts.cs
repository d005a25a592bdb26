using ZentroEngine;

// The script of the Update benchmark: an Update that does a little work on its own fields, so
// that the cost measured is the call's.
namespace Bench
{
    public class Spinner : MonoBehaviour
    {
        public int frames;
        public float angle;

        void Update()
        {
            frames++;
            angle += 1.5f;
            if (angle >= 360.0f)
                angle -= 360.0f;
        }
    }
}
