#include "ProgramFolder.h"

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
    const QString installed = installedData(QCoreApplication::applicationDirPath()) + QStringLiteral("/samples");
    return QFileInfo(installed + QStringLiteral("/config.ini")).isFile() ? QDir::cleanPath(installed) : kSeed;
}

bool NeedsSeeding(const QString &dir)
{
    return !QFileInfo::exists(dir + QStringLiteral("/config.ini"));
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

int SeedProgramFolder(const QString &dir, const QString &samples)
{
    int placed = 0;
    QDirIterator it(samples, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = dir + source.mid(samples.size());
        if (QFileInfo::exists(target))
            continue;
        QFile in(source);
        QDir().mkpath(QFileInfo(target).path());
        // Whole or not at all: a start that is cut short must not leave a
        // half sample that a later start would then keep.
        QSaveFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            continue;
        out.write(in.readAll());
        if (out.commit())
            ++placed;
    }
    return placed;
}
