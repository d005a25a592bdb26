using System.Collections;
using ZentroEngine;

// Downloads the sample's two web-stream files from the Data folder, waits for each, and logs
// whether it is done, its error and its byte count, so that a run of the player can be checked
// from its log.
public class WebStreamProbe : MonoBehaviour
{
    public string compressedFile = "Sample.zentoweb";
    public string storedFile = "Sample.zentoraw";

    void Start()
    {
        StartCoroutine(Download(compressedFile));
        StartCoroutine(Download(storedFile));
    }

    IEnumerator Download(string file)
    {
        WWW download = new WWW("file://" + Application.dataPath + "/" + file);
        yield return download;
        string error = download.error;
        Debug.Log("WebStreamProbe: " + file + " done " + download.isDone + ", error " +
                  (error == null ? "none" : error) + ", " + download.bytes.Length + " bytes");
        download.Dispose();
    }
}
