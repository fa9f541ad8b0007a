#include "ProgramFolder.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifndef BRAINWICK_INSTALLED_DATA
#define BRAINWICK_INSTALLED_DATA "../share/brainwick"
#endif

namespace {
// The sample files, kept in the executable so an installed copy can seed a
// folder wherever its data files ended up.
const QString kSeed = QStringLiteral(":/seed");

bool canWriteIn(const QString &dir)
{
    // Tried, not judged from the mode bits: those say nothing for root, a
    // read-only mount or an access-control list.
    QTemporaryFile probe(dir + QStringLiteral("/.brainwick-write-test-XXXXXX"));
    return probe.open();
}

QString installedData(const QString &exeDir)
{
    return exeDir + QStringLiteral("/" BRAINWICK_INSTALLED_DATA);
}

// Installed beside its shared data (bin/ next to share/brainwick/): such a
// copy keeps its files per user even where it could write into bin/, as
// root or with a user-owned prefix can.
bool isInstalledCopy(const QString &exeDir)
{
    return QFileInfo(installedData(exeDir)).isDir();
}
} // namespace

QString SampleFolder()
{
    // In a folder of their own: with a prefix of ~/.local the shared data
    // folder is the per-user program folder too, and an install must never
    // write over the operator's files.
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString &folder :
         {installedData(exeDir) + QStringLiteral("/samples"), exeDir + QStringLiteral("/samples")})
        if (QFileInfo(folder + QStringLiteral("/config.ini")).isFile())
            return QDir::cleanPath(folder);
    return kSeed;
}

QString SamplesPlace()
{
    const QString folder = SampleFolder();
    return folder == kSeed ? QStringLiteral("a new folder: brainwick --dir NEWFOLDER writes them there")
                           : QDir::toNativeSeparators(folder);
}

ProgramFolder DefaultProgramFolder()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!isInstalledCopy(exeDir) && canWriteIn(exeDir))
        return {exeDir, false};
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), true};
}

bool PrepareProgramFolder(const QString &dir, QString *absolute, QString *error)
{
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    if (!QDir().mkpath(path)) {
        *error = QStringLiteral("cannot create the program directory ") + path;
        return false;
    }
    if (!canWriteIn(path)) {
        *error = QStringLiteral("cannot write in the program directory ") + path;
        return false;
    }
    *absolute = path;
    return true;
}

SeedResult SeedProgramFolder(const QString &dir, const QString &samples)
{
    SeedResult result;
    QDirIterator it(samples, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString name = source.mid(samples.size() + 1);
        const QString target = dir + u'/' + name;
        // Any entry of that name is the operator's: an empty file, a
        // folder, a link, even one that leads nowhere.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile in(source);
        // Whole or not at all: a start that is cut short must not leave a
        // half sample that a later start would then keep.
        QSaveFile out(target);
        QString why;
        if (!QDir().mkpath(QFileInfo(target).path()))
            why = QStringLiteral("cannot create its folder");
        else if (!in.open(QIODevice::ReadOnly))
            why = in.errorString();
        else if (!out.open(QIODevice::WriteOnly))
            why = out.errorString();
        else if (out.write(in.readAll()) < 0 || !out.commit())
            why = out.errorString();
        if (why.isEmpty())
            result.placed << name;
        else
            result.failed << QStringLiteral("Cannot copy the sample %1 into %2 (%3); the bot goes on without it.")
                                 .arg(name, QDir::toNativeSeparators(dir), why);
    }
    return result;
}

QString LogFolder(const QString &dir)
{
    return dir + QStringLiteral("/logs");
}

ChatLogFile::KeepDays LogDaysSetting(const QString &dir)
{
    return [config = DataFiles(dir).configFile()] {
        return ChatLogFile::parseDays(ReadINI(QStringLiteral("Logging"), QStringLiteral("Days"),
                                              QString::number(ChatLogFile::kDefaultDays), config));
    };
}
