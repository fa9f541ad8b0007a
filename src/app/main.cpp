#include "ChatColours.h"
#include "ChatLogFile.h"
#include "ChatConnection.h"
#include "CommandLine.h"
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "InstanceLock.h"
#include "LeaderboardPage.h"
#include "PasswordFile.h"
#include "QuestionImport.h"
#include "ProgramFolder.h"
#include "QtMessageFilter.h"
#include "TerminationSignals.h"
#include "frmMain.h"
#include "modAddChat.h"
#include "modINI.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {
void printLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + (text.endsWith(QLatin1Char('\n')) ? "" : "\n");
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int refuse(int code, const QString &why)
{
    printLine(stderr, QStringLiteral("brainwick: ") + why);
    return code;
}

// Qt would abort without a word an operator can act on; on X11 and Wayland
// desktops the session tells whether there is a display at all.
bool DisplayAvailable()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// Without --dir: the executable's folder, or the per-user data folder of an
// installed copy, made ready for use (the application must exist, and be
// named, for either to be known). False, with `error`, when it cannot be.
bool DefaultFolder(ProgramFolder *folder, QString *error)
{
    QCoreApplication::setApplicationName(QStringLiteral("brainwick"));
    *folder = DefaultProgramFolder();
    return !folder->perUser || PrepareProgramFolder(folder->path, &folder->path, error);
}

// Writes a question set and ends, with neither a window nor a display. The
// import's own exit codes agree with the program's: 2 for a request that
// must be changed.
static_assert(kImportDone == kExitOk && kImportNothing == kExitStartFailed && kImportBadArguments == kExitUsage);

// The program directory of a run that does one thing and ends: --dir, or
// the default folder made ready; nothing, once its one line is written,
// when that cannot be made.
std::optional<QString> OneShotFolder(const CommandLine &options)
{
    if (!options.programDir.isEmpty())
        return options.programDir;
    ProgramFolder folder;
    QString error;
    if (!DefaultFolder(&folder, &error)) {
        refuse(kExitStartFailed, error);
        return std::nullopt;
    }
    return folder.path;
}

int runImport(int argc, char **argv, const CommandLine &options)
{
    QCoreApplication app(argc, argv);
    const std::optional<QString> dir = OneShotFolder(options);
    if (!dir)
        return kExitStartFailed;
    QTextStream out(stdout);
    QTextStream err(stderr);
    return ImportQuestions({options.importFile, options.setName, *dir, options.replace, options.importAs}, out, err);
}

// Writes the leaderboard page and ends, with neither a window nor a display.
int runExport(int argc, char **argv, const CommandLine &options)
{
    QCoreApplication app(argc, argv);
    const std::optional<QString> dir = OneShotFolder(options);
    if (!dir)
        return kExitStartFailed;
    if (!QFileInfo(*dir).isDir())
        return refuse(kExitUsage, QStringLiteral("no program folder ") + QDir::toNativeSeparators(*dir));
    QString error;
    if (!ExportLeaderboard(DataFiles(*dir), options.exportDir, QDateTime::currentDateTime(), &error))
        return refuse(kExitUsage, error);
    printLine(stdout, QDir::toNativeSeparators(QDir(options.exportDir).absoluteFilePath(QStringLiteral("index.html")))
                          + QStringLiteral(" written"));
    return kExitOk;
}
} // namespace

int main(int argc, char **argv)
{
    InstallQtMessageFilter();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine options = ParseCommandLine(arguments);
    switch (options.outcome) {
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
        printLine(stdout, options.message);
        return kExitOk;
    case CommandLine::Outcome::Error:
        return refuse(kExitUsage, options.message);
    case CommandLine::Outcome::Import:
        return runImport(argc, argv, options);
    case CommandLine::Outcome::ExportHtml:
        return runExport(argc, argv, options);
    case CommandLine::Outcome::Run:
        break;
    }

    // Everything the command line names is checked before the application
    // exists, so a mistake gets its one line even where no window could open.
    QString dir, error;
    // Read once, and only here: the text stays in memory, never in a log.
    std::optional<QString> password;
    if (!options.passwordFile.isEmpty()) {
        password = ReadPasswordFile(options.passwordFile, &error, options.passwordOrigin);
        if (!password)
            return refuse(kExitUsage, error);
    }
    if (!options.programDir.isEmpty() && !PrepareProgramFolder(options.programDir, &dir, &error))
        return refuse(kExitUsage, error);

    // The platform is chosen when the application is made.
    if (options.headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else if (!DisplayAvailable())
        return refuse(kExitStartFailed, QStringLiteral("no display to show the window on; "
                                                       "--headless runs the bot without one"));
    QApplication app(argc, argv);
    // From here on a signal waits for the event loop, whenever it comes.
    TerminationSignals termination;

    // A folder named with --dir, like the per-user folder, gets at every
    // start each sample file it lacks; the portable folder of the program
    // is left as it is.
    bool seed = !dir.isEmpty();
    if (dir.isEmpty()) {
        ProgramFolder folder;
        if (!DefaultFolder(&folder, &error))
            return refuse(kExitStartFailed, error);
        dir = folder.path;
        seed = folder.perUser;
    }

    // A second start from the same folder ends here, before any window exists.
    InstanceLock instance(dir);
    if (!instance.tryAcquire())
        return refuse(kExitOk, QStringLiteral("another instance already runs in ") + dir);
    SetProgramDirectory(dir);
    const SeedResult seeded = seed ? SeedProgramFolder(dir) : SeedResult{};

    // Before the window, whose first log line is written as it is made.
    if (options.headless)
        SetChatEcho([](const QString &line) { printLine(stdout, line); });
    ChatLogFile logFile(LogFolder(dir), LogDaysSetting(dir));
    SetChatRecord([&logFile](const QString &text) { logFile.write(text); });
    frmMain window;
    logFile.setReport([&window](const QString &why) {
        AddChat(window.rtbChat, why, ChatColour::kOrange, QStringLiteral("\r\n"), ChatColour::kBlack);
    });
    for (const QString &line : seeded.failed)
        AddChat(window.rtbChat, line, ChatColour::kOrange, QStringLiteral("\r\n"), ChatColour::kBlack);
    window.setHeadless(options.headless);
    if (password)
        window.setPasswordFromFile(*password, QDir::toNativeSeparators(options.passwordOrigin.isEmpty()
                                                                           ? options.passwordFile
                                                                           : options.passwordOrigin));

    // Without a window nobody can mend what keeps the bot offline for good:
    // a service manager learns it from the exit code, and does not start
    // the bot again only to be refused again.
    if (options.headless) {
        auto end = [&window](const QString &why, const QString &outcome, int code) {
            QString text = why.trimmed();
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            printLine(stderr, QStringLiteral("brainwick: not connecting: ") + text + QLatin1Char(' ') + outcome);
            // Ended as at a signal: a game under way is kept for the next
            // start, and the files are closed with what they still owe.
            window.endRun([code] { QCoreApplication::exit(code); });
        };
        QObject::connect(&window.connectionPolicy(), &ConnectionPolicy::gaveUp, &window, [end](const QString &why) {
            end(why, QStringLiteral("Trying again would not help; ending with exit code 3."), kExitRefused);
        });
        // Told not to reconnect, a bot without a window has nothing left to do.
        QObject::connect(&window.connectionPolicy(), &ConnectionPolicy::stoppedAfterDrop, &window,
                         [end](const QString &why) {
                             end(why, QStringLiteral("Reconnect=no; ending with exit code 4."), kExitNoReconnect);
                         });
    }

    // Ended from outside: a running game says its Stop line and is kept for
    // the next start, the bot says goodbye to the server, then the loop
    // ends; every file write has finished by the time the signal is seen
    // here. A second signal ends it at once.
    QObject::connect(&termination, &TerminationSignals::received, &window, [&window] {
        window.endRun([] { QCoreApplication::quit(); });
    });

    if (!options.headless) {
        window.restoreWindowPlacement();
        window.show();
    }
    if (options.connect)
        QTimer::singleShot(0, &window, &frmMain::mnuConnectItem_Click);
    else if (options.headless)
        // Nothing but --connect makes a bot without a window log on.
        printLine(stderr, QStringLiteral("brainwick: not connecting without --connect; start it with --headless "
                                         "--connect to log on with the account in config.ini."));
    const int code = app.exec();
    if (!options.headless)
        window.saveWindowPlacement();
    SetChatEcho({});
    SetChatRecord({});
    return code;
}
