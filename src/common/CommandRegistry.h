#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace mivora {

/// How a command uses the clipboard around its run; the dispatcher applies it, so no command reads or writes
/// the clipboard for the policy's sake itself.
enum class ClipboardUse {
    None,       ///< the command leaves the clipboard to itself (windows, menus, storage)
    ReadsText,  ///< its text becomes the working text first; the command delivers any result itself
    ReadsFiles, ///< a copied file list (or a text) is read first; the working text is written back afterwards
    WritesBack, ///< its text becomes the working text first, and the working text is written back afterwards
};

/// How a command's run went: the one outcome every command reports to the dispatcher.
enum class CommandOutcome {
    Done,          ///< ran; a command that writes back has its working text put on the clipboard
    KeepClipboard, ///< ran, and the clipboard keeps what it holds
    NotAvailable,  ///< its window or procedure cannot run here; the clipboard stays as it was
};

/// Where a command was asked for: some windows show an open instance on a hot key but not from a menu.
enum class Trigger { Menu, HotKey };

/// What a command opens besides doing its work: the dispatcher brings the main window forward before a
/// window opens, and `mivora menu` accepts only functions that open a menu.
enum class Opens { Nothing, Window, Menu };

/// What a command runs on.
struct CommandCall {
    QString& text; ///< the working text, read from the clipboard first when the command's policy says so
    Trigger trigger = Trigger::Menu;
};

/// One command of the program: every fact about it in one row, registered by the subsystem that owns it.
struct CommandRow {
    /// The menu entry's key (a System-catalog or built-in key); 0 when only a hot key reaches it.
    qint32 key = 0;
    /// The hot-key function of `systemkeys.dat` that runs it, as that file spells it; empty when none.
    QString function;
    /// The procedure name its failures are logged under.
    QString procedure;
    ClipboardUse clipboard = ClipboardUse::None;
    Opens opens = Opens::Nothing;
    std::function<CommandOutcome(CommandCall&)> run;
};

/// How a command runs when it only does its work: the action, then `outcome`.
inline std::function<CommandOutcome(CommandCall&)> doing(std::function<void()> action,
                                                         CommandOutcome outcome = CommandOutcome::Done) {
    return [action = std::move(action), outcome](CommandCall&) {
        action();
        return outcome;
    };
}
/// The same for an action on the working text or the trigger.
inline std::function<CommandOutcome(CommandCall&)> doing(std::function<void(CommandCall&)> action,
                                                         CommandOutcome outcome = CommandOutcome::Done) {
    return [action = std::move(action), outcome](CommandCall& call) {
        action(call);
        return outcome;
    };
}

/// Every command of the program, found by its menu key or its hot-key function. A key or a function belongs
/// to exactly one row: registering a second one is a programming error, reported by `add`.
class CommandRegistry {
public:
    /// Adds a row; false (and the row is not added) when its key or function is taken already or it cannot
    /// run.
    bool add(CommandRow row);
    const CommandRow* byKey(qint32 key) const;
    /// The row of a hot-key function, compared without regard to case.
    const CommandRow* byFunction(const QString& function) const;
    const std::vector<CommandRow>& rows() const { return m_rows; }

private:
    std::vector<CommandRow> m_rows;
};

/// What commands reach of the running program outside their own subsystem: the notice, the working text's
/// road to the clipboard, and the window in front.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    /// Shows a text in the notice window, which hides itself again a few seconds later.
    virtual void showNotice(const QString& text) = 0;
    /// Shows a message box with an OK button, over the window that asked.
    virtual void showMessage(const QString& text) = 0;
    /// The working text the clipboard commands share.
    virtual QString& workingText() = 0;
    /// A result a window delivers: it becomes the working text and goes to the clipboard.
    virtual void deliverText(const QString& text) = 0;
    /// Reads the clipboard's text into the working text; false (with a notice) when it holds none.
    virtual bool readClipboardText() = 0;
    /// Asks the notice window to hide its notice after its usual time.
    virtual void hideNoticeSoon() = 0;
    /// Gives a window of ours the focus, in front of the others, and keeps it above them when `onTop`.
    virtual void focusWindow(quint64 window, bool onTop = false) = 0;
};

} // namespace mivora
