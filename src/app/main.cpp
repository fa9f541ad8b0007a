#include "DataFiles.h"
#include "InstanceLock.h"
#include "QuestionImport.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstring>
#include <optional>

namespace {

// `brainwick --import FILE --set NAME [--dir DIR] [--replace]` writes a
// question set and ends, with neither a window nor a display. Returns the
// exit code, or nothing when the command line asks for no import.
std::optional<int> runImport(int argc, char **argv)
{
    bool asked = false;
    for (int i = 1; i < argc && !asked; ++i)
        for (const char *name : {"--import", "--set", "--replace"})
            asked = asked || std::strcmp(argv[i], name) == 0
                    || (std::strncmp(argv[i], name, std::strlen(name)) == 0 && argv[i][std::strlen(name)] == '=');
    if (!asked)
        return std::nullopt;

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const QCommandLineOption import(QStringLiteral("import"),
                                    QStringLiteral("Question collection to import (CSV or question*answer lines)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Name of the question set to write."),
                                 QStringLiteral("NAME"));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Program directory to use."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption replace(QStringLiteral("replace"), QStringLiteral("Overwrite a set that exists."));
    parser.addOptions({import, set, dir, replace});

    const QString usage = QStringLiteral("usage: brainwick --import FILE --set NAME [--dir DIR] [--replace]\n");
    if (!parser.parse(app.arguments())) {
        err << "brainwick: " << parser.errorText() << "\n" << usage;
        return kImportBadArguments;
    }
    if (!parser.isSet(import) || !parser.isSet(set) || !parser.positionalArguments().isEmpty()) {
        err << usage;
        return kImportBadArguments;
    }
    return ImportQuestions({parser.value(import), parser.value(set),
                            parser.isSet(dir) ? parser.value(dir) : ProgramDirectory(), parser.isSet(replace)},
                           out, err);
}

} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> code = runImport(argc, argv))
        return *code;

    QApplication app(argc, argv);

    // A second start from the same folder ends here, before any window exists.
    InstanceLock instance(ProgramDirectory());
    if (!instance.tryAcquire())
        return 0;

    frmMain window;
    window.show();
    return app.exec();
}
