#pragma once
// The program's command line: every option is declared in CommandLine.cpp,
// in one place, and comes back here as a plain struct. Parsing needs no
// QApplication, because --headless must be known before one is made.
#include "QuestionImport.h"

#include <QString>
#include <QStringList>

// What the program ends with; --help lists them too.
enum ExitCode : int {
    kExitOk = 0,           // ended normally: Exit, the window closed, SIGTERM or SIGINT; --help, --version
    kExitStartFailed = 1,  // could not start: no display for the window, or no program directory
    kExitUsage = 2,        // bad command line: unknown option, missing value, unusable --dir or --password-file
    kExitRefused = 3,      // --headless: cannot log on, and trying again would not help
    kExitNoReconnect = 4,  // --headless: the connection ended, and Reconnect=no says not to try again
};

struct CommandLine
{
    enum class Outcome { Run, Import, ExportHtml, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    // The help or version text to print, or the one-line error.
    QString message;

    QString programDir;    // --dir; empty: the default
    bool connect = false;  // --connect
    bool headless = false; // --headless
    QString passwordFile;  // --password-file; empty: none
    // --password-file-origin: the file the password file was copied from,
    // named in place of it; empty: the password file names itself.
    QString passwordOrigin;

    // --import FILE --set NAME [--as KIND] [--replace]: write a question set
    // and end.
    QString importFile;
    QString setName;
    bool replace = false;
    ImportAs importAs = ImportAs::Questions;

    // --export-html DIR: write the leaderboard page DIR/index.html and end.
    QString exportDir;
};

// `arguments` as the program got them, the program's own name first.
CommandLine ParseCommandLine(const QStringList &arguments);
