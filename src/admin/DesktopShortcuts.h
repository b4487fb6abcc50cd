#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mivora::admin {

/// Bindings in the desktop's own shortcut settings that run `mivora menu|run FUNCTION` for every function of
/// the hot-key file: the way to hot keys where no program may take a key and the desktop offers no portal
/// to bind them.
class DesktopShortcuts {
public:
    enum class Desktop { Gnome, Sway, Hyprland, Kde };

    /// One function of the key file and what the desktop's binding runs.
    struct Binding {
        QString function;    ///< as the key file spells it
        QString combination; ///< as the key file writes it, e.g. CTRL+ALT+P
        QStringList trigger; ///< the modifiers, then the key's symbol name: {"CTRL", "ALT", "p"}
        QString command;     ///< "mivora menu PersonalKXMenu"
    };

    /// Runs a program (gsettings) and gives its standard output; false when it could not run or failed.
    using Runner = std::function<bool(const QString& program, const QStringList& arguments, QString* output)>;

    /// "gnome", "sway", "hyprland" or "kde" (any case); nothing for another word.
    static std::optional<Desktop> desktopNamed(const QString& name);
    /// The desktop XDG_CURRENT_DESKTOP names (a colon-separated list; the first one known counts).
    static std::optional<Desktop> desktopInUse();

    /// Every function of the key file at `keyFile` with a combination the desktop can bind. Throws
    /// std::runtime_error when the file cannot be read; `skipped` gets one line per entry left out and why.
    static QList<Binding> readBindings(const QString& keyFile, const QString& program, QStringList* skipped);

    DesktopShortcuts(Desktop desktop, QList<Binding> bindings, Runner runner = {});

    /// The configuration text for sway or Hyprland, between the marker lines (a final line feed included).
    QString snippet() const;
    /// The sway or Hyprland configuration file: $XDG_CONFIG_HOME/sway/config, .../hypr/hyprland.conf.
    QString configPath() const;
    /// Where KDE's entries go: $XDG_DATA_HOME/applications (else ~/.local/share/applications).
    static QString kdeFolder();

    /// Adds the bindings (replacing ours from before, so installing twice is installing once) and says
    /// what was written, a line each. Sway and Hyprland: with `appendTo` the snippet goes into that file,
    /// otherwise it is only printed. Throws std::runtime_error on a failure.
    QStringList install(const QString& appendTo = {}) const;
    /// Takes away what `install` wrote, and nothing else; the lines say what was removed.
    QStringList remove(const QString& configFile = {}) const;

private:
    QStringList installGnome() const;
    QStringList removeGnome() const;
    QStringList installKde() const;
    QStringList removeKde() const;
    QStringList gnomeList() const;
    void setGnomeList(const QStringList& paths) const;
    QString gsettings(const QStringList& arguments) const;

    Desktop m_desktop;
    QList<Binding> m_bindings;
    Runner m_run;
};

} // namespace mivora::admin
