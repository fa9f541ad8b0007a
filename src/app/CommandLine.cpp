/*
 * Turns the program's arguments into one filled CommandLine without printing, ending the program
 * or touching a file. The options are declared and registered, the list is parsed, and then a
 * chain of checks runs in which the first that applies returns. Help and version come first, then
 * the values shared by every mode, then the HTML export, the plain run and the import. Errors from
 * all stages leave through one lambda, so the caller only has to look at the outcome and, for text
 * to show, the message.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#ifndef BRAINWICK_VERSION
// Used only when the build defines no version of its own. It has to be a string literal, because
// the version text below joins it to its neighbours at compile time.
#define BRAINWICK_VERSION "1.5"
#endif

namespace {
const QString kProgram = QStringLiteral("brainwick");

// Also what --help prints after the options.
const QString kExitCodes = QStringLiteral(
    "Exit codes:\n"
    "  0  ended normally (Exit, window closed, SIGTERM or SIGINT; also --help,\n"
    "     --version, and a start in a program directory another instance uses);\n"
    "     --import: the set was written; --export-html: the page was written\n"
    "  1  could not start: no display for the window (see --headless), or\n"
    "     no program directory could be made; --import: nothing could be\n"
    "     imported, or the set could not be written\n"
    "  2  bad command line: unknown option, missing value, a --dir that cannot\n"
    "     be created or written, a --password-file that is refused; --import:\n"
    "     a refused set name, an unreadable file, a missing --dir folder, a set\n"
    "     that exists without --replace; --export-html: a missing --dir\n"
    "     folder, a DIR that cannot be written\n"
    "  3  --headless: cannot log on, and trying again would not help: the\n"
    "     server refused the logon (password, account, version or key), the\n"
    "     Client or Server setting is unusable, or there is no password\n"
    "  4  --headless: the connection ended (or an attempt failed) and\n"
    "     [Connection] Reconnect=no in config.ini says not to try again\n");
} // namespace

// The first element is skipped as the program's name, so a list without it would lose its first
// real argument unseen. Whatever mode is returned, the options that do not belong to it have been
// turned down rather than ignored.
CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brainwick: a trivia bot for one Battle.net chat channel."));

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Keep every file in DIR (created if missing). One running "
                                                "instance per directory."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption connect(QStringLiteral("connect"),
                                     QStringLiteral("Connect at start, as Main > Connect does."));
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Show no window and need no display; write the chat log to "
                                                     "standard output. SIGTERM or SIGINT ends the program."));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Log on with the password in FILE (its first line), "
                                                         "read once at start. Only its owner may read it."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption passwordOrigin(
        QStringLiteral("password-file-origin"),
        QStringLiteral("The file the --password-file is a copy of (a systemd credential's source), "
                       "named in its place in what the bot says."),
        QStringLiteral("FILE"));
    const QCommandLineOption import(QStringLiteral("import"),
                                    QStringLiteral("Import the question collection in FILE (CSV, or question*answer "
                                                   "and KAOS: lines) as a question set, then end. Needs --set."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption set(QStringLiteral("set"),
                                 QStringLiteral("Name of the question set --import writes (questions/NAME.dat)."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption as(QStringLiteral("as"),
                                QStringLiteral("Read the --import FILE as KIND. scramble: a word list, one word a "
                                               "line; each word of 5 to 10 letters a to z becomes a word to "
                                               "unscramble."),
                                QStringLiteral("KIND"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Let --import overwrite a question set that exists."));
    const QCommandLineOption exportHtml(QStringLiteral("export-html"),
                                        QStringLiteral("Write the leaderboard page DIR/index.html from the scores "
                                                       "of the program directory, then end."),
                                        QStringLiteral("DIR"));
    // An option declared above but left out of this list is unknown to the parser, and using it
    // fails as a bad command line. The help text lists the options in this order.
    for (const QCommandLineOption &option :
         {help, version, dir, connect, headless, passwordFile, passwordOrigin, import, set, as, replace, exportHtml})
        parser.addOption(option);

    // Starts with the outcome Run, which stays unless a branch below sets another.
    CommandLine result;
    // Captures by reference and returns a copy of the result, so fields filled before the failure
    // are still set in it; with Outcome::Error only the message counts. A missing import file, for
    // example, gives "--import needs a file. (see brainwick --help)".
    auto fail = [&](const QString &why) {
        result.outcome = CommandLine::Outcome::Error;
        result.message = why + QStringLiteral(" (see ") + kProgram + QStringLiteral(" --help)");
        return result;
    };
    // parse() only reports failure, where process() would print the error and end the program
    // itself.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Every input has its own option, so a bare word is a mistake, such as a file name given
    // without --import. Only the first one is named. This comes before help, so --help with a
    // stray word is an error too.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '") + parser.positionalArguments().constFirst()
                    + QStringLiteral("'."));

    if (parser.isSet(help)) {
        // Qt names the program by how it was started; the help should read
        // the same however that was.
        QString text = parser.helpText();
        // Replaces the first line up to its line break, which stays, so the option list below it
        // is untouched.
        text.replace(0, text.indexOf(QLatin1Char('\n')), QStringLiteral("Usage: ") + kProgram
                                                              + QStringLiteral(" [options]"));
        result.outcome = CommandLine::Outcome::Help;
        result.message = text + QLatin1Char('\n') + kExitCodes;
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = CommandLine::Outcome::Version;
        result.message = kProgram + QStringLiteral(" " BRAINWICK_VERSION "\n");
        return result;
    }

    result.programDir = parser.value(dir);
    // value() is empty both for an absent option and for one given as "--dir=", so isSet() tells
    // them apart. Without this check an empty value would pass for the default directory.
    if (parser.isSet(dir) && result.programDir.isEmpty())
        return fail(QStringLiteral("--dir needs a directory."));
    result.passwordFile = parser.value(passwordFile);
    if (parser.isSet(passwordFile) && result.passwordFile.isEmpty())
        return fail(QStringLiteral("--password-file needs a file."));
    result.passwordOrigin = parser.value(passwordOrigin);
    if (parser.isSet(passwordOrigin) && result.passwordOrigin.isEmpty())
        return fail(QStringLiteral("--password-file-origin needs a file."));
    // From here on a non-empty passwordFile means the option was given, and an origin implies a
    // password file. The export and import checks below therefore test passwordFile alone and
    // still turn down both options.
    if (parser.isSet(passwordOrigin) && result.passwordFile.isEmpty())
        return fail(QStringLiteral("--password-file-origin goes with --password-file."));
    result.connect = parser.isSet(connect);
    result.headless = parser.isSet(headless);

    // Tested before --import, so giving both is answered with the export's message. programDir is
    // already filled, as the scores are read from there.
    if (parser.isSet(exportHtml)) {
        // The page is written and the program ends: nothing else of a run applies.
        if (result.connect || result.headless || !result.passwordFile.isEmpty() || parser.isSet(import)
            || parser.isSet(set) || parser.isSet(as) || parser.isSet(replace))
            return fail(QStringLiteral("--export-html takes only --dir."));
        result.exportDir = parser.value(exportHtml);
        if (result.exportDir.isEmpty())
            return fail(QStringLiteral("--export-html needs a directory."));
        result.outcome = CommandLine::Outcome::ExportHtml;
        return result;
    }

    // No import means an ordinary run, with a window or without. Options that only shape an import
    // are refused here, so a forgotten --import does not quietly start the bot.
    if (!parser.isSet(import)) {
        if (parser.isSet(set) || parser.isSet(as) || parser.isSet(replace))
            return fail(QStringLiteral("--set, --as and --replace go with --import."));
        return result;
    }
    // An import writes one file and ends: nothing else of a run applies.
    if (result.connect || result.headless || !result.passwordFile.isEmpty())
        return fail(QStringLiteral("--import takes only --set, --as, --replace and --dir."));
    result.importFile = parser.value(import);
    result.setName = parser.value(set);
    result.replace = parser.isSet(replace);
    if (result.importFile.isEmpty())
        return fail(QStringLiteral("--import needs a file."));
    if (!parser.isSet(set))
        return fail(QStringLiteral("--import needs --set NAME."));
    if (parser.isSet(as)) {
        // Letter case does not matter: "Scramble" is taken like "scramble". Without --as the field
        // keeps its default, ImportAs::Questions.
        if (parser.value(as).compare(QLatin1String("scramble"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("--as takes scramble, not '") + parser.value(as) + QStringLiteral("'."));
        result.importAs = ImportAs::Scramble;
    }
    // Set last, so an Import outcome always comes with a file name that is not empty and with
    // --set given.
    result.outcome = CommandLine::Outcome::Import;
    return result;
}
