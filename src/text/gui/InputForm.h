#pragma once

#include "text/InputFormSettings.h"
#include "text/gui/frmInput.h"

#include <QPointer>
#include <QString>
#include <functional>

namespace mivora {

namespace platform {
class WaitEvent;
}

/// What the input form needs of the main window while it asks; the program fills it from its main window
/// and WindowFront. Every member may be left empty: it is then skipped (the wait then runs a nested event
/// loop of its own until the form closes).
struct InputFormHost {
    /// Lets the main window go back among the others and brings it to the front (PrepWindow).
    std::function<void()> prepareMainWindow;
    /// Resets the event and runs the program's events until it is set; then the main window is kept on top
    /// again (FormWait).
    std::function<void(platform::WaitEvent&)> wait;
    /// The main window's timer: whether it runs, and starting or stopping it.
    std::function<bool()> timerEnabled;
    std::function<void(bool)> setTimerEnabled;
    /// Whether the program began to end while the form was open.
    std::function<bool()> exiting;
};

/// Opens the input form and waits for it: the one way text commands ask the user for their parameters.
/// Holds the process-wide records the form works on.
class InputForm {
public:
    InputForm(platform::WaitEvent& closed, InputFormHost host);
    ~InputForm();

    /// The records of the last question asked.
    const InputFormRecords& records() const { return m_records; }

    /// Shows the form for `request` (built with its reset values and filled by the caller), waits until it
    /// closes and writes the answer back into `request`. True when the user pressed OK and the program is
    /// not ending; a caller goes on only then.
    ///
    /// While the form is open for another command (a hot key still works during the wait), the open form
    /// comes forward and this request ends as cancelled, `bOK` false, without touching the open one.
    bool ask(InputFormRecords& request, bool raiseMainWindow = true);

    /// A message with only an OK button; waits until it is closed. Unless `noRaise`, the main window comes
    /// forward first.
    void ShowInputMessage(const QString& text, bool noRaise = false);

    /// The open form, or none.
    frmInput* openForm() const { return m_form; }
    /// Closes an open form as Cancel would, so that a waiting command ends (the program's shutdown does
    /// this).
    void closeOpenForm();

private:
    platform::WaitEvent& m_closed;
    InputFormHost m_host;
    InputFormRecords m_records;
    QPointer<frmInput> m_form;
};

} // namespace mivora
