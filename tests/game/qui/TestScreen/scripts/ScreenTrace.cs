using System.Globalization;
using ZentroEngine;

// The QUI test screen's handler: every control event that the relay delivers becomes one log line,
// "[qui-screen] frame F: CONTROL CODE VALUE1 VALUE2 | STATE", the state naming what the event
// changed (the toggle's and the radio items' flags, the knob's total turn, the stick's knob).
public class ScreenTrace : MonoBehaviour
{
    public QUIToggleButton toggle;
    public QUIRadioButton[] radios;
    public QUIKnob knob;
    public QUIJoystick joystick;

    float knobTurn;

    static string Number(float value)
    {
        return value.ToString("0.###", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        Debug.Log("[qui-screen] frame " + Time.frameCount + ": ready " + Screen.width + "x" + Screen.height +
                  " high " + QUIScreenRoot.IsHighResScreen() + " density " + Number(QUICamera.PixelDensity()));

    }

    void OnControl(QUIControl sender, int code, float value1, float value2, object data)
    {
        string state = "";
        if (sender == toggle)
            state = "on " + toggle.pressed;
        else if (sender is QUIRadioButton)
        {
            foreach (QUIRadioButton radio in radios)
                state += (state.Length == 0 ? "" : " ") + radio.name + "=" + (radio.IsOn() ? "on" : "off");
        }
        else if (sender == knob)
        {
            if (code == 1)
                knobTurn = 0;
            else if (code == 2)
                knobTurn += value1;
            state = "turn " + Number(knobTurn * 57.29578f) + " z " + Number(knob.transform.localEulerAngles.z);
        }
        else if (sender == joystick && joystick.knob != null)
        {
            Vector3 at = joystick.knob.transform.localPosition;
            state = "knob " + Number(at.x) + " " + Number(at.y);
        }
        Debug.Log("[qui-screen] frame " + Time.frameCount + ": " + sender.name + " " + code + " " + Number(value1) + " " +
                  Number(value2) + " | " + state);
    }
}
