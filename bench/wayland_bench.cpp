// A key bound in the compositor to `mivora menu PersonalKXMenu`, pressed with a virtual keyboard, until the
// menu is mapped: the real program on the headless sway of the test command, run as the compositor's
// unprivileged user with a data folder of its own. The times are taken from sway's own IPC event stream (no
// polling): the binding event says when sway ran the command for the key, the window event when the menu's
// surface was mapped. A second benchmark times `mivora menu` alone, started to exited, to split the figure.
// Needs MIVORA_WAYLAND_USER, MIVORA_WAYLAND_RUNTIME, MIVORA_WAYLAND_DISPLAY and MIVORA_SWAYSOCK.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/// A connection to sway's IPC socket subscribed to window and binding events, each stamped when read.
class SwayEvents {
public:
    static constexpr quint32 kWindow = 0x80000003u;
    static constexpr quint32 kBinding = 0x80000005u;

    struct Event {
        quint32 type = 0;
        QJsonObject body;
        Clock::time_point at;
    };

    ~SwayEvents() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connectTo(const QByteArray& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd < 0 || path.size() >= int(sizeof(address.sun_path)))
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            return false;
        const QByteArray subscribe = R"(["window","binding"])";
        QByteArray message("i3-ipc");
        const quint32 header[2] = {quint32(subscribe.size()), 2u};
        message.append(reinterpret_cast<const char*>(header), sizeof(header));
        message.append(subscribe);
        if (::write(m_fd, message.constData(), size_t(message.size())) != message.size())
            return false;
        const auto reply = next(Clock::now() + std::chrono::seconds(5));
        return reply && reply->type == 2 && reply->body.value("success").toBool();
    }

    /// The next message, or nothing when none came before the deadline.
    std::optional<Event> next(Clock::time_point deadline) {
        const int headerSize = 6 + 8;
        while (true) {
            if (m_buffer.size() >= headerSize) {
                quint32 header[2];
                std::memcpy(header, m_buffer.constData() + 6, sizeof(header));
                if (m_buffer.size() >= headerSize + int(header[0])) {
                    Event event{header[1],
                                QJsonDocument::fromJson(m_buffer.mid(headerSize, int(header[0]))).object(),
                                m_readAt};
                    m_buffer.remove(0, headerSize + int(header[0]));
                    return event;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd descriptor{m_fd, POLLIN, 0};
            if (left.count() < 0 || ::poll(&descriptor, 1, int(left.count()) + 1) <= 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t read = ::read(m_fd, chunk, sizeof(chunk));
            if (read <= 0)
                return std::nullopt;
            m_readAt = Clock::now();
            m_buffer.append(chunk, int(read));
        }
    }

    /// The first event for which `match` holds, before the deadline.
    std::optional<Event> waitFor(const std::function<bool(const Event&)>& match, Clock::time_point deadline) {
        while (auto event = next(deadline)) {
            if (match(*event))
                return event;
        }
        return std::nullopt;
    }

    void drain() {
        while (next(Clock::now())) {
        }
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
    Clock::time_point m_readAt;
};

bool isProgramWindow(const SwayEvents::Event& event, const char* change) {
    return event.type == SwayEvents::kWindow &&
           event.body.value("change").toString() == QLatin1String(change) &&
           event.body.value("container").toObject().value("app_id").toString() ==
               QLatin1String("mivora-program");
}

qint64 windowId(const SwayEvents::Event& event) {
    return qint64(event.body.value("container").toObject().value("id").toDouble());
}

/// The real program on the compositor, run as its user, logged in, with a key bound to its personal menu.
class ProgramOnSway {
public:
    static constexpr const char* kKey = "ctrl+alt+p";

    ~ProgramOnSway() {
        if (!m_bound.isEmpty())
            asUser("swaymsg", {"unbindsym", m_bound});
        if (m_program.state() != QProcess::NotRunning) {
            asUser(mivora(), {"quit"});
            if (!m_program.waitForFinished(10000)) {
                // runuser passes no kill on: the program is ended by its own id, runuser's only child.
                QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(m_program.processId()));
                if (children.open(QIODevice::ReadOnly))
                    if (const pid_t child = pid_t(children.readAll().trimmed().toLongLong()); child > 0)
                        ::kill(child, SIGKILL);
                m_program.waitForFinished(5000);
            }
        }
    }

    /// Whether a compositor was given; the reason when not.
    bool findCompositor(QString* reason) {
        m_user = qEnvironmentVariable("MIVORA_WAYLAND_USER");
        m_runtime = qEnvironmentVariable("MIVORA_WAYLAND_RUNTIME");
        m_display = qEnvironmentVariable("MIVORA_WAYLAND_DISPLAY");
        m_swaySocket = qEnvironmentVariable("MIVORA_SWAYSOCK");
        if (m_user.isEmpty() || m_runtime.isEmpty() || m_display.isEmpty() || m_swaySocket.isEmpty()) {
            *reason = "no Wayland compositor: MIVORA_WAYLAND_USER, MIVORA_WAYLAND_RUNTIME, "
                      "MIVORA_WAYLAND_DISPLAY and MIVORA_SWAYSOCK name a running sway (tools/lib/sway.sh)";
            return false;
        }
        const passwd* account = ::getpwnam(m_user.toLocal8Bit().constData());
        if (!account) {
            *reason = "no user " + m_user;
            return false;
        }
        m_uid = account->pw_uid;
        m_gid = account->pw_gid;
        return true;
    }

    /// Installs the program with two items in its personal menu, starts it, logs in and binds the key.
    bool start(QString* failure) {
        if (!install()) {
            *failure = "the installation failed";
            return false;
        }
        if (!events.connectTo(m_swaySocket.toLocal8Bit())) {
            *failure = "sway's IPC socket did not answer";
            return false;
        }
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start("runuser", QStringList{"-u", m_user, "--", "env"} + environmentPairs() +
                                       QStringList{m_home.path() + "/program/mivora"});
        if (!m_program.waitForStarted(10000) || !logIn()) {
            *failure = "the login did not go through: " + m_loginFailure;
            return false;
        }
        if (asUser("swaymsg", {"bindsym", kKey, "exec", command({"menu", "PersonalKXMenu"})}) != 0) {
            *failure = "sway did not take the binding";
            return false;
        }
        m_bound = kKey;
        return true;
    }

    /// Starts a process as the compositor's user with the program's environment, without a login shell or
    /// runuser in between, so that its own start-up is all that is timed.
    void startAsUser(QProcess& process, const QString& program, const QStringList& arguments) const {
        QProcessEnvironment environment;
        for (const QString& pair : environmentPairs())
            environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        environment.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        environment.insert("USER", m_user);
        environment.insert("LOGNAME", m_user);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_home.path());
        const uid_t uid = m_uid;
        const gid_t gid = m_gid;
        process.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
        process.start(program, arguments);
    }

    int asUser(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        startAsUser(process, program, arguments);
        const bool done = process.waitForFinished(30000);
        if (output)
            *output = process.readAllStandardOutput();
        return done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString mivora() const { return m_home.path() + "/program/mivora"; }

    /// Presses a key as a person would: a virtual keyboard of another client (wtype).
    int press(const QString& key) const {
        QProcess process;
        process.start("runuser", QStringList{"-u", m_user, "--", "env"} + environmentPairs() +
                                     QStringList{"wtype", "-k", key});
        return process.waitForFinished(30000) ? process.exitCode() : -1;
    }

    SwayEvents events;

private:
    QStringList environmentPairs() const {
        return {"HOME=" + m_home.path(),
                "USERPROFILE=" + m_home.path() + "/profile",
                "XDG_CONFIG_HOME=" + m_home.path() + "/config",
                "XDG_RUNTIME_DIR=" + m_home.path() + "/runtime",
                "MIVORA_HOME=" + m_home.path() + "/program",
                "WAYLAND_DISPLAY=" + m_runtime + '/' + m_display,
                "SWAYSOCK=" + m_swaySocket,
                "LANG=C.UTF-8"};
    }

    /// The command line sway runs for the key: the program's environment spelled out, as sway runs the
    /// binding in its own.
    QString command(const QStringList& arguments) const {
        QStringList words{"env"};
        for (const QString& word : environmentPairs() + QStringList{mivora()} + arguments)
            words << "'" + word + "'";
        return words.join(' ');
    }

    static int run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) ? process.exitCode() : -1;
    }

    bool install() {
        if (!m_home.isValid())
            return false;
        const QString bin = QFileInfo(QStringLiteral(MIVORA_BINARY)).absolutePath();
        for (const char* folder : {"program", "profile", "config/Mivora", "runtime"})
            QDir(m_home.path()).mkpath(folder);
        for (const char* file : {"mivora", "mivora-program", "mivora-admin"})
            if (!QFile::copy(bin + '/' + file, m_home.path() + "/program/" + file))
                return false;
        if (run("cp", {"-r", bin + "/images", bin + "/icons", m_home.path() + "/program/"}) != 0)
            return false;
        if (run("chmod", {"-R", "u+rwX,go-rwx", m_home.path()}) != 0 ||
            run("chown", {"-R", m_user + ':', m_home.path()}) != 0 ||
            asUser(m_home.path() + "/program/mivora-admin", {"init"}) != 0)
            return false;
        const QString sql =
            "insert into ClipboardItems (lclipkey,bmenustyle,lparentkey,smenutext,ilevel,icategory,"
            "CreatedDateTime,LastUpdateDateTime,versionnumber,CreatedUserID,LastUserId,itemencrypted) values "
            "(1001,0,5,'Greeting',1,15,datetime('now'),datetime('now'),1,'b','b',0),"
            "(1002,0,5,'Farewell',1,15,datetime('now'),datetime('now'),1,'b','b',0); "
            "insert into ClipboardMemo (lmemokey,musertext,versionnumber) values "
            "(1001,'Hello from the knowledge base',1),(1002,'Goodbye',1);";
        if (asUser("sqlite3", {m_home.path() + "/profile/My Documents/mivora/database/Personal.mdb", sql}) !=
            0)
            return false;
        {
            // The start-up notice fades on a fast clock; the login keeps its usual one.
            QSettings settings(m_home.path() + "/config/Mivora/Mivora.ini", QSettings::IniFormat);
            settings.setValue("frmMainForm./Timer Master", "100");
        }
        return run("chown", {"-R", m_user + ':', m_home.path() + "/config"}) == 0;
    }

    /// Return whenever a floating window of the program has the keyboard (the login, then the dialog of keys
    /// the desktop would not give), until the program answers its command line; the start-up notice (tiled)
    /// fades by itself while no key is pressed, and keeps the program from answering until then.
    bool logIn() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        QByteArray answer;
        while (asUser(mivora(), {"run", "NoSuchFunction"}, &answer), !answer.contains("Unknown function")) {
            if (Clock::now() > deadline) {
                m_loginFailure = "the program did not answer after the login: " + answer.trimmed();
                return false;
            }
            QByteArray tree;
            asUser("swaymsg", {"-t", "get_tree"}, &tree);
            if (focusedProgramWindow(tree))
                press("Return");
            QThread::msleep(300);
        }
        // A notice still up after a while is closed as a person would close it; the figures count only the
        // menus' own windows either way.
        const auto fade = Clock::now() + std::chrono::seconds(15);
        while (programWindowShown() && Clock::now() < fade)
            QThread::msleep(200);
        if (programWindowShown()) {
            press("Escape");
            QThread::msleep(2000);
        }
        events.drain();
        return true;
    }

    static bool focusedProgramWindow(const QByteArray& tree) {
        std::function<bool(const QJsonObject&)> walk = [&](const QJsonObject& node) {
            if (node.value("app_id").toString() == QLatin1String("mivora-program") &&
                node.value("focused").toBool())
                return true;
            for (const char* key : {"nodes", "floating_nodes"})
                for (const QJsonValue& child : node.value(key).toArray())
                    if (walk(child.toObject()))
                        return true;
            return false;
        };
        return walk(QJsonDocument::fromJson(tree).object());
    }

    bool programWindowShown() const {
        QByteArray tree;
        return asUser("swaymsg", {"-t", "get_tree"}, &tree) != 0 || tree.contains("\"mivora-program\"");
    }

    QTemporaryDir m_home;
    QString m_loginFailure;
    QString m_user, m_runtime, m_display, m_swaySocket, m_bound;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QProcess m_program;
};

std::unique_ptr<ProgramOnSway> g_program;

ProgramOnSway* programOrSkip(benchmark::State& state) {
    static QString failure;
    if (!g_program) {
        g_program = std::make_unique<ProgramOnSway>();
        if (!g_program->findCompositor(&failure) || !g_program->start(&failure))
            failure.prepend("skipped: ");
    }
    if (!failure.isEmpty()) {
        static std::string message;
        message = failure.toStdString();
        state.SkipWithError(message.c_str());
        return nullptr;
    }
    return g_program.get();
}

/// Escape once the menu has the keyboard, until its window is gone, then a pause as a person makes.
bool closeMenu(ProgramOnSway& program, qint64 menu) {
    // The menu takes the keyboard only after it is mapped; an Escape in between would be lost.
    QThread::msleep(150);
    program.press("Escape");
    const bool closed = program.events
                            .waitFor(
                                [menu](const auto& event) {
                                    return isProgramWindow(event, "close") && windowId(event) == menu;
                                },
                                Clock::now() + std::chrono::seconds(5))
                            .has_value();
    QThread::msleep(300);
    program.events.drain();
    return closed;
}

double median(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void report(benchmark::State& state, const char* name, const std::vector<double>& samples) {
    if (samples.empty())
        return;
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    state.counters[std::string(name) + "_median_ms"] = median(samples);
    state.counters[std::string(name) + "_min_ms"] = *low;
    state.counters[std::string(name) + "_max_ms"] = *high;
}

void BM_SwayBindingToMenuMapped(benchmark::State& state) {
    ProgramOnSway* program = programOrSkip(state);
    if (!program)
        return;
    // From the binding sway ran (the key arrived in the compositor) to the menu mapped: the figure. Beside
    // it, from wtype started to the menu mapped, which adds wtype's own connection and keymap.
    std::vector<double> bindingToMapped, wtypeToMapped, wtypeToBinding;
    for (auto _ : state) {
        program->events.drain();
        const auto start = Clock::now();
        QProcess wtype;
        program->startAsUser(wtype, "wtype",
                             {"-M", "ctrl", "-M", "alt", "-k", "p", "-m", "alt", "-m", "ctrl"});
        const auto deadline = start + std::chrono::seconds(5);
        const auto binding = program->events.waitFor(
            [](const auto& event) { return event.type == SwayEvents::kBinding; }, deadline);
        const auto mapped = program->events.waitFor(
            [](const auto& event) { return isProgramWindow(event, "new"); }, deadline);
        wtype.waitForFinished(5000);
        if (!binding || !mapped) {
            static std::string message;
            message = std::string(binding ? "no menu was mapped" : "sway ran no binding") + " at press " +
                      std::to_string(bindingToMapped.size() + 1);
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(msSince(binding->at, mapped->at) / 1000);
        bindingToMapped.push_back(msSince(binding->at, mapped->at));
        wtypeToMapped.push_back(msSince(start, mapped->at));
        wtypeToBinding.push_back(msSince(start, binding->at));
        if (!closeMenu(*program, windowId(*mapped))) {
            state.SkipWithError("the menu did not close on Escape");
            return;
        }
    }
    report(state, "binding_to_mapped", bindingToMapped);
    report(state, "wtype_to_mapped", wtypeToMapped);
    report(state, "wtype_to_binding", wtypeToBinding);
}

// `mivora menu PersonalKXMenu` alone: the client started to its exit (the program has taken the request and
// answered). A menu that maps is timed as well and closed; one that does not map within two seconds is
// counted, since the client's success then says nothing of the menu (sway showed none at every second
// request made this way, while the bound key showed one every time).
void BM_MenuCommandRoundTrip(benchmark::State& state) {
    ProgramOnSway* program = programOrSkip(state);
    if (!program)
        return;
    std::vector<double> toExit, toMapped;
    int noMenu = 0;
    for (auto _ : state) {
        program->events.drain();
        const auto start = Clock::now();
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        program->startAsUser(client, program->mivora(), {"menu", "PersonalKXMenu"});
        const bool exited = client.waitForFinished(5000) && client.exitCode() == 0;
        const auto end = Clock::now();
        if (!exited) {
            static std::string message;
            message = "mivora menu failed at run " + std::to_string(toExit.size() + 1) + ": " +
                      client.readAll().trimmed().toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(msSince(start, end) / 1000);
        toExit.push_back(msSince(start, end));
        const auto mapped = program->events.waitFor(
            [](const auto& event) { return isProgramWindow(event, "new"); }, start + std::chrono::seconds(2));
        if (!mapped) {
            // The program holds a menu the compositor never showed; Escape lets it go as for a shown one.
            ++noMenu;
            program->press("Escape");
            QThread::msleep(500);
            continue;
        }
        toMapped.push_back(msSince(start, mapped->at));
        if (!closeMenu(*program, windowId(*mapped))) {
            state.SkipWithError("the menu did not close on Escape");
            return;
        }
    }
    report(state, "started_to_exit", toExit);
    report(state, "started_to_mapped", toMapped);
    state.counters["no_menu"] = noMenu;
}

} // namespace

BENCHMARK(BM_SwayBindingToMenuMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_MenuCommandRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The program ends before the application object that its process belongs to.
    g_program.reset();
    benchmark::Shutdown();
    return 0;
}
