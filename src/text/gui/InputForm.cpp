#include "text/gui/InputForm.h"

#include "platform/WaitEvent.h"
#include "platform/gui/WindowHome.h"
#include "text/gui/frmInput.h"

#include <QEventLoop>

namespace mivora {

InputForm::InputForm(platform::WaitEvent& closed, InputFormHost host)
    : m_closed(closed), m_host(std::move(host)) {
}

InputForm::~InputForm() {
    delete m_form.data();
}

bool InputForm::ask(InputFormRecords& request, bool raiseMainWindow) {
    if (m_form) {
        // The open form's records belong to the command that waits for it.
        platform::bringToFront(*m_form);
        request.InputForm.bOK = false;
        return false;
    }

    m_records = request;
    if (raiseMainWindow && m_host.prepareMainWindow)
        m_host.prepareMainWindow();

    auto* form = new frmInput(m_records, m_closed);
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_form = form;
    form->load();
    // The main window is hidden, so nothing of the program has the focus that the form could inherit.
    platform::bringToFront(*form);

    const bool timerWasOn = m_host.timerEnabled && m_host.timerEnabled();
    if (m_host.setTimerEnabled)
        m_host.setTimerEnabled(false);

    if (m_host.wait) {
        m_host.wait(m_closed);
    } else {
        m_closed.reset();
        QEventLoop loop;
        QObject::connect(&m_closed, &platform::WaitEvent::signalled, &loop, &QEventLoop::quit);
        if (m_form)
            loop.exec();
    }

    // The closed form deletes itself later; until then it must not count as open.
    m_form.clear();
    if (m_host.setTimerEnabled)
        m_host.setTimerEnabled(timerWasOn);

    request = m_records;
    if (m_host.exiting && m_host.exiting())
        request.InputForm.bOK = false;
    return request.InputForm.bOK;
}

void InputForm::ShowInputMessage(const QString& text, bool noRaise) {
    InputFormRecords request;
    request.InputForm.sPrompt = text;
    request.InputForm.bShowCancel = false;
    ask(request, !noRaise);
}

void InputForm::closeOpenForm() {
    if (m_form)
        m_form->cancel();
}

} // namespace mivora
