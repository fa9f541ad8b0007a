#pragma once
// Bringing in a question collection made elsewhere, a spreadsheet export
// (CSV with a question and an answer column) or a plain list of
// "question*answer" lines, as a question set of this program.
#include <QString>

class QTextStream;

struct QuestionImportRequest
{
    QString inputFile;
    QString setName;     // becomes questions/<setName>.dat
    QString programDir;
    bool replace = false;  // overwrite a set that exists
};

// Exit codes of the import.
constexpr int kImportDone = 0;
// The collection holds no entry that can be imported, or the set could not
// be written; an existing set is then left as it was.
constexpr int kImportNothing = 1;
// The request cannot be carried out as given: a refused set name, a missing
// program directory, an input file that cannot be read, or an existing set
// without `replace`.
constexpr int kImportBadArguments = 2;

// Most questions a set can hold: question numbers are 16-bit.
constexpr int kMaxSetQuestions = 32767;

// Reads the collection and writes the set in one atomic write, in UTF-8.
// Every entry left out goes to `err` with its line number and the reason,
// every other problem too; `out` gets the summary line "N questions imported
// into questions/NAME.dat, M skipped" unless the request was refused or the
// write failed. Returns the exit code.
int ImportQuestions(const QuestionImportRequest &request, QTextStream &out, QTextStream &err);
