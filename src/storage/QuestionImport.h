#pragma once
// Bringing in a question collection made elsewhere, a spreadsheet export
// (CSV with a question and an answer column) or a plain list of
// "question*answer" lines, as a question set of this program. A plain list
// may hold KAOS questions, "KAOS: question*answer*answer...", each answer
// with its own "|" alternatives. A word list, one word a line (such as
// /usr/share/dict/words), becomes a set of words to unscramble.
#include <QString>

class QTextStream;

// What the input file is read as.
enum class ImportAs {
    Questions,  // CSV or a plain list, told apart by their lines
    Scramble,   // a word list
};

struct QuestionImportRequest
{
    QString inputFile;
    QString setName;     // becomes questions/<setName>.dat
    QString programDir;
    bool replace = false;  // overwrite a set that exists
    ImportAs as = ImportAs::Questions;
};

// The words a scramble set takes: lower-case ASCII letters only, as many as
// these. Shorter words scramble into too few orders to be a puzzle, longer
// ones into too many to be solved in a question's time.
constexpr int kShortestScrambleWord = 5;
constexpr int kLongestScrambleWord = 10;
// What every question of a scramble set asks; the game shows the letters.
inline const QString kScrambleClue = QStringLiteral("Unscramble this word");

// Most answers of a KAOS question: more could not be told in one line.
constexpr int kMostKaosAnswers = 20;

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

// Reads the collection and writes the set in one atomic write, in UTF-8
// with the system's line ends. Every entry left out goes to `err` with its
// line number and the reason (from a word list, whose lines are mostly
// words that do not fit, one line for each reason with the count and the
// first line), every other problem too; `out` gets the summary line "N questions imported
// into questions/NAME.dat, M skipped" unless the request was refused or the
// write failed. Returns the exit code.
int ImportQuestions(const QuestionImportRequest &request, QTextStream &out, QTextStream &err);
