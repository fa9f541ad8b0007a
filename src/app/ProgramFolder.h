#pragma once
// Which folder is the program directory, and making it ready before the
// window opens.
#include "ChatLogFile.h"

#include <QString>
#include <QStringList>

struct ProgramFolder
{
    QString path;
    // The per-user data folder of an installed copy: seeded with the
    // readme and sample files at every start, like a --dir folder.
    bool perUser = false;
};

// Without --dir: the executable's folder when the program runs where it was
// built or unpacked; the per-user data folder when it is an installed copy
// or its folder cannot be written.
ProgramFolder DefaultProgramFolder();

// Creates `dir` and its parents if missing and makes sure a file can be
// written there. On success `absolute` is the clean absolute path; else
// `error` says why in one line.
bool PrepareProgramFolder(const QString &dir, QString *absolute, QString *error);

// Where the sample files come from: the samples folder an installed copy
// has beside its shared data, else the one the build puts beside the
// program, else the copy built into the program.
QString SampleFolder();

// Where the operator finds the samples, for the lines that tell what to
// copy from them: the sample folder, or, when the program carries the only
// copy, how to have them written out.
QString SamplesPlace();

// What a start placed in the program directory, and what it could not.
struct SeedResult
{
    QStringList placed;  // relative paths, e.g. "questions/trivia.dat"
    QStringList failed;  // one line each: the file and why
};

// Places every sample file (readme.txt, config.ini, commands.ini,
// awards.ini, questions/trivia.dat, questions/mixed.dat) that `dir` does not hold, file by file,
// at every start: one the operator deleted comes back, and one that is
// there, even empty, is never touched.
SeedResult SeedProgramFolder(const QString &dir, const QString &samples = SampleFolder());

// The chat log of the program directory `dir`: the folder of its files, and
// the days it keeps as [Logging] Days of config.ini says when asked.
QString LogFolder(const QString &dir);
ChatLogFile::KeepDays LogDaysSetting(const QString &dir);
