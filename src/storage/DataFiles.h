#pragma once
// Every data file of the program and the readers the rest of the program
// uses on them, each with its own default. Nothing is cached here: each call
// reads the file at that moment, so an edit on disk counts at the next use.
#include "ScoreTable.h"

#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>
#include <optional>

// The program directory, no trailing separator: the folder of the
// executable unless start-up chose another one (--dir, or the per-user data
// folder of an installed copy) with SetProgramDirectory.
QString ProgramDirectory();
void SetProgramDirectory(const QString &dir);

// The text that means "no entry" to readers that must tell a missing entry
// from any stored value.
inline const QString kAbsent = QStringLiteral("\u00A7");

// What the top command says when config.ini has no Top template.
inline const QString kTopTemplateDefault = QStringLiteral("Top scores: *list*");

// The text a template that came after the first ones has while config.ini
// lacks its key, so that a command is not silent only because the file is
// older than it (Top, Skip, Stats, TopWeek, TopMonth, Report, NoSet,
// NoQuestions, ScoreList); empty
// for every other key.
QString TemplateDefault(const QString &key);

// One question of a set as its kind is decided: see DataFiles::questionEntries.
struct QuestionEntry
{
    QString question;    // as DataFiles::question reads it
    bool stored = false; // the set has the question's text
    QString answer;
    QString kind;        // "Kind" + number, "" without the key
};

// The rest of a round of a set with Order=shuffle, kept across a restart.
struct SavedRound
{
    int count = 0;         // questions the set had when the round was drawn
    qint16 last = 0;       // the question asked last, 0 before the first
    QList<qint16> rest;    // still to be asked, in order
};

// A whole number from -32768 to 32767 written as an optional minus sign
// and decimal digits only.
std::optional<qint16> ParseInt16(const QString &text);

// Replaces every placeholder in order, each on the result of the previous one.
using Replacements = QList<QPair<QString, QString>>;
QString FillTemplate(QString text, const Replacements &replacements);

class DataFiles
{
public:
    explicit DataFiles(QString programDir = ProgramDirectory());

    const QString &programDir() const { return m_dir; }
    QString configFile() const;
    QString commandsFile() const;
    QString scoresFile() const;
    QString awardsFile() const;
    QString statsFile() const;  // players' statistics, see PlayerStats.h
    QString reportsFile() const;  // players' reports of questions, see QuestionReports.h
    QString resumeFile() const;   // the game kept for the next start, see KeptGame.h
    // questions/<name>.dat, or an empty string for a name that could leave
    // the questions folder (such a set does not exist).
    QString questionSetFile(const QString &setName) const;
    bool questionSetExists(const QString &setName) const;
    // Every set in questions/, by name in any letter case.
    QStringList questionSetNames() const;
    // The set holds at least one question a game can ask: a count of one
    // or more, and one of its questions there (its text, or a kind).
    bool hasQuestions(const QString &setName) const;
    // The *.dat files of questions/ that cannot be read, by set name.
    QStringList unreadableQuestionSets() const;
    // questions/<name>.order beside the set, or "" as for the set.
    QString questionOrderFile(const QString &setName) const;

    // --- config.ini, "BotSettings" ---
    QString setting(const QString &key, const QString &defaultValue) const;
    QString username() const;       // "n/a"
    QString homeChannel() const;    // "n/a"
    QString server() const;         // "n/a"
    QString client() const;         // ""
    QString trigger() const;        // ""
    QString owner() const;          // ""
    int hintDelayMs() const;        // 7000 unless a whole number 1..65535
    int questionDelayMs() const;    // 15000 unless a whole number 1..65535
    // The Password key a config.ini from before the secret store may hold.
    std::optional<QString> legacyPassword() const;

    // --- config.ini, "Strings" ---
    // The template of `key` ("" when missing; "n/a" for Connect,
    // TemplateDefault for the others that have one).
    QString templateText(const QString &key) const;
    // Template with its placeholders replaced; empty means "send nothing".
    QString fillTemplate(const QString &key, const Replacements &replacements = {}) const;

    // --- commands.ini ---
    QString accessValue(const QString &user, const QString &defaultValue) const;
    bool isListed(const QString &user) const;   // any UserAccess entry but "§"
    bool isBanned(const QString &user) const;   // exactly "-1"
    // [Defaults] Unlisted: the access level of every user [UserAccess] does
    // not hold, a whole number from 0 to 32767 (a negative one would ban
    // every stranger); nothing when the key is absent or not such a number.
    std::optional<qint16> unlistedLevel() const;
    // The value as stored, kAbsent when there is none.
    QString unlistedValue() const;
    // The access value a user's commands are judged by: the listed one, or
    // the unlisted level; kAbsent when the user gives no commands at all.
    QString commandAccess(const QString &user) const;
    bool givesCommands(const QString &user) const { return commandAccess(user) != kAbsent; }
    QString commandLevel(const QString &command) const;  // "n/a"
    void setAccess(const QString &user, const QString &value) const;

    // --- userscores.ini ---
    QString score(const QString &user, const QString &defaultValue = QStringLiteral("0")) const;
    // True when the file now holds the value (a full disk, say, keeps it out).
    bool setScore(const QString &user, const QString &value) const;
    // The leaderboard, ranked again only when the file has changed.
    QList<ScoreEntry> topScores(int count) const;

    // --- question sets ---
    int questionCount(const QString &setName) const;  // 0 when not a number; at most 32767
    QString question(const QString &setName, int number) const;  // "Error: Question not founnd."
    // Every question an ask may draw, from 1 to the count (1 alone for a
    // count of 0), each as question() reads it.
    QStringList questions(const QString &setName) const;
    QString answer(const QString &setName, int number) const;    // ""
    // "Question" + number as stored: "" without the key.
    QString storedQuestion(const QString &setName, int number) const;
    // "Kind" + number, how the question is played (QuestionKind.h): "".
    QString questionKind(const QString &setName, int number) const;
    // questions() with each question's answer and kind, in the same pass.
    QList<QuestionEntry> questionEntries(const QString &setName) const;
    bool hintsEnabled(const QString &setName) const;             // "UserHints" default "no"
    bool shuffled(const QString &setName) const;                 // "Order" is "shuffle", any case
    // Answers tested leniently (AnswerMatch.h): the set's own "Match" when
    // it has the key, else "Match" of section "Game" in config.ini; either
    // is lenient when it is "lenient" in any letter case.
    bool lenientAnswers(const QString &setName) const;
    // [Game] PauseWhenAlone of config.ini is "yes" (any letter case): a
    // new question waits while nobody but the bot is in the channel.
    bool pauseWhenAlone() const;
    // [Game] Resume=yes (any letter case): the game that runs when the
    // program ends starts again after its next logon.
    bool resumeGames() const;
    // [Game] Hints=balanced (any letter case): hints by a share of the
    // answer; anything else, or none, the hints of old.
    bool balancedHints() const;
    // [Game] DayAndYearTops=yes (any letter case): answers count in tops of
    // the day and of the year as well as of the week and the month.
    bool dayAndYearTops() const;
    // [Game] Points and [Game] MatchTo as written, "" when missing; the
    // game reads what they mean (Points.h, Match.h).
    QString pointsSetting() const;
    QString matchToSetting() const;
    // The round kept for the set; nothing when there is none or the file is
    // not one. Whether it still fits the set is the reader's question.
    std::optional<SavedRound> savedRound(const QString &setName) const;
    // Replaces the kept round, atomically.
    bool saveRound(const QString &setName, const SavedRound &round) const;

    // --- awards.ini ---
    QString scoreAward(const QString &score) const;  // kAbsent when none
    QString rowAward(const QString &row) const;      // kAbsent when none

private:
    QString m_dir;
};
