#pragma once
// A modal alert with a title, a message and one or more buttons, as the handheld's alert view
// shows one. In a window it is an SDL message box over the window, and the call blocks until a
// button is pressed; it services nothing else meanwhile (no frame of the player runs inside it).
// Headless, the answer is scripted: the oldest answer queued with QueueAlertAnswer, else 0 (the
// first button, as when the alert goes away without a press). Every alert writes one journal line
// (Host::AppendJournalLine): "Alert <title> | <message> | <button>, <button>... -> <answer>".
// Main thread only.

#include <string>
#include <vector>

namespace Host
{
// Shows the alert and returns the index of the pressed button (0 for the first). An empty button
// list is shown as the one button "OK".
int ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons);
// The next headless alert answers with this index (queued in order; an index outside the buttons
// counts as 0).
void QueueAlertAnswer(int index);
}
