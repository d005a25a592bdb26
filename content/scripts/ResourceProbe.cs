using ZentroEngine;

// Loads the sample resources by path at its start and logs what it found, so that a run of the
// player can be checked from its log: a text, a texture, a prefab and its child (by its root and by
// its Transform, the path written in other letter cases) and the path that holds two assets.
public class ResourceProbe : MonoBehaviour
{
    void Start()
    {
        TextAsset greeting = Resources.Load("greeting") as TextAsset;
        Debug.Log("The sample resources: greeting " + (greeting == null ? "missing" : "\"" + greeting.text + "\""));

        Texture2D checker = Resources.Load("textures/checker", typeof(Texture2D)) as Texture2D;
        Debug.Log("The sample resources: textures/checker " +
                  (checker == null ? "missing" : checker.name + " " + checker.width + "x" + checker.height));

        GameObject crate = Resources.Load("props/crate") as GameObject;
        Transform crateTransform = Resources.Load("Props/CRATE", typeof(Transform)) as Transform;
        if (crate == null || crateTransform == null)
            Debug.Log("The sample resources: props/crate missing");
        else
            Debug.Log("The sample resources: props/crate " + crate.name + " with " + crateTransform.childCount +
                      " child " + crateTransform.GetChild(0).name + ", same transform " +
                      (crateTransform == crate.transform));

        // A primitive takes its mesh and material from the built-in resources; made far below the
        // level and destroyed at once, so that no frame draws it.
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.transform.position = new Vector3(0f, -1000f, 0f);
        Mesh cubeMesh = cube.GetComponent<MeshFilter>().sharedMesh;
        Material cubeMaterial = cube.GetComponent<Renderer>().sharedMaterial;
        Debug.Log("The sample resources: a primitive cube with mesh " +
                  (cubeMesh == null ? "none" : cubeMesh.name + " of " + cubeMesh.vertexCount + " vertices") +
                  ", material " + (cubeMaterial == null ? "none" : cubeMaterial.name));
        Destroy(cube);

        ZentroEngine.Object first = Resources.Load("twin");
        ZentroEngine.Object texture = Resources.Load("twin", typeof(Texture2D));
        Debug.Log("The sample resources: twin " + Describe(first) + ", as a texture " + Describe(texture));
    }

    static string Describe(ZentroEngine.Object found)
    {
        return found == null ? "missing" : found.name + " (" + found.GetType().Name + ")";
    }
}
