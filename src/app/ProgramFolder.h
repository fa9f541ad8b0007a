#pragma once
// Which folder is the program directory, and making it ready before the
// window opens.
#include <QString>

struct ProgramFolder
{
    QString path;
    // The per-user data folder of an installed copy: filled with the
    // readme and sample files on its first start.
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
// has beside its shared data, else the copy built into the program.
QString SampleFolder();

// Places every sample file (readme.txt, config.ini, commands.ini,
// awards.ini, questions/trivia.dat) that `dir` does not hold yet; an
// existing file is never touched. Returns how many were placed.
int SeedProgramFolder(const QString &dir, const QString &samples = SampleFolder());

// A folder named with --dir is new to the program when it holds no
// config.ini: it is seeded like the per-user folder. One that has one is
// the operator's, and is left as it is.
bool NeedsSeeding(const QString &dir);
