/*
 * Builds the paths of the program's data files from one program directory and reads or writes
 * their ini keys through ReadINI, WriteINI and modINI, giving each key its default and checking
 * its form. A DataFiles holds just that directory, taken when it is constructed, so
 * SetProgramDirectory has to run before an object is made with the default argument. Set names go
 * through questionSetFile, whose empty result stands for a set that cannot exist; the readers of a
 * set test for it before they open anything. Where a missing key must differ from a stored one,
 * kAbsent is passed as the default and compared afterwards.
 */
#include "DataFiles.h"
#include "modINI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {
const QString kBotSettings = QStringLiteral("BotSettings");
const QString kStrings = QStringLiteral("Strings");
const QString kUserAccess = QStringLiteral("UserAccess");
const QString kCommands = QStringLiteral("Commands");
const QString kUserScores = QStringLiteral("UserScores");
const QString kQuestions = QStringLiteral("Questions");
// Returned in place of a question's text, so the text alone does not tell a caller that the key is
// missing. questionEntries adds the stored flag for that, and storedQuestion gives an empty string
// instead.
const QString kQuestionNotFound = QStringLiteral("Error: Question not founnd.");
const QString kNotSet = QStringLiteral("n/a");

// The default goes into the read as text, so a missing key takes the same path through the checks
// as a written one.
int delaySetting(const DataFiles &files, const QString &key, int defaultMs)
{
    // The question timer wants a positive interval; anything else (the "n/a"
    // a settings save can leave, a negative or huge number) means the default.
    const QString text = files.setting(key, QString::number(defaultMs));
    bool ok = false;
    const int value = text.toInt(&ok);
    // Both ends are allowed: 65535 is kept, while 65536 gives the default and is not cut down to
    // the limit.
    if (!ok || value < 1 || value > 65535)
        return defaultMs;
    // toInt also takes a leading plus sign and surrounding spaces, so "+500" comes this far with
    // the value 500; this test sends it to the default.
    for (QChar c : text)
        if (!c.isDigit())
            return defaultMs;
    return value;
}
} // namespace

namespace {
// The one string that ProgramDirectory and SetProgramDirectory share. As a static inside a
// function it is built at first use, so a static initialiser in another source file cannot meet it
// unconstructed.
QString &chosenProgramDirectory()
{
    static QString dir;
    return dir;
}
} // namespace

QString ProgramDirectory()
{
    // Decided anew at each call: an empty choice means the executable's folder, so setting an
    // empty directory goes back to it. applicationDirPath needs the QCoreApplication object to
    // exist already.
    const QString &chosen = chosenProgramDirectory();
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

void SetProgramDirectory(const QString &dir)
{
    chosenProgramDirectory() = dir;
}

// Reads the digits by hand so that just the plain form passes: "+5", " 5" and digits of other
// scripts are refused, while leading zeros are accepted, "007" giving 7.
std::optional<qint16> ParseInt16(const QString &text)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(u'-');
    if (negative)
        i = 1;
    // Refuses an empty text and a lone minus sign. The limit of 12 digits keeps the sum below far
    // inside qint64, so it cannot overflow before the range is tested; it also refuses a small
    // number padded with zeros to 13 digits.
    if (i >= text.size() || text.size() - i > 12)
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (negative)
        value = -value;
    // Tested after the sign is applied, because the range is not symmetric: "-32768" passes and
    // "32768" does not.
    if (value < -32768 || value > 32767)
        return std::nullopt;
    return static_cast<qint16>(value);
}

QString FillTemplate(QString text, const Replacements &replacements)
{
    // The order of the pairs matters, since a later one also searches the text an earlier one put
    // in: with *a* replaced by "*b*" and then *b* by "x", the template "*a*" ends as "x".
    for (const auto &r : replacements)
        text.replace(r.first, r.second, Qt::CaseSensitive);
    return text;
}

DataFiles::DataFiles(QString programDir) : m_dir(std::move(programDir)) {}

QString DataFiles::configFile() const { return m_dir + QStringLiteral("/config.ini"); }
QString DataFiles::commandsFile() const { return m_dir + QStringLiteral("/commands.ini"); }
QString DataFiles::scoresFile() const { return m_dir + QStringLiteral("/userscores.ini"); }
QString DataFiles::awardsFile() const { return m_dir + QStringLiteral("/awards.ini"); }
QString DataFiles::statsFile() const { return m_dir + QStringLiteral("/stats.ini"); }
QString DataFiles::reportsFile() const { return m_dir + QStringLiteral("/reports.txt"); }
QString DataFiles::resumeFile() const { return m_dir + QStringLiteral("/resume.ini"); }

QString DataFiles::questionSetFile(const QString &setName) const
{
    // The name comes from chat: it must never reach outside questions/.
    if (setName.isEmpty() || setName.contains(u'/') || setName.contains(u'\\')
        || setName.contains(QStringLiteral("..")) || setName.contains(QChar(0))
        || setName.contains(u'\r') || setName.contains(u'\n'))
        return QString();
    return m_dir + QStringLiteral("/questions/") + setName + QStringLiteral(".dat");
}

QString DataFiles::questionOrderFile(const QString &setName) const
{
    QString path = questionSetFile(setName);
    // Swaps the last four characters, the ".dat" that questionSetFile appended. Replacing by
    // position leaves a ".dat" inside the name alone: set "a.dat" has the file "a.dat.dat" and the
    // order file "a.dat.order".
    if (!path.isEmpty())
        path.replace(path.size() - 4, 4, QStringLiteral(".order"));
    return path;
}

bool DataFiles::questionSetExists(const QString &setName) const
{
    const QString path = questionSetFile(setName);
    // isFile refuses a folder that happens to be named like a set.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QStringList DataFiles::questionSetNames() const
{
    QStringList names;
    const QStringList files = QDir(m_dir + QStringLiteral("/questions"))
                                  .entryList({QStringLiteral("*.dat")}, QDir::Files | QDir::Readable);
    for (const QString &file : files) {
        const QString name = file.chopped(4);
        // The filter "*.dat" matches in any letter case, and a file name may hold ".." which
        // questionSetFile refuses. Asking again by name keeps out entries the other methods could
        // not open, such as "X.DAT" where the file system tells it from "X.dat".
        if (questionSetExists(name))
            names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        // Names that differ only in case compare equal here, and std::sort does not keep the order
        // of equals; the exact comparison settles it, so "Maps" comes before "maps" each time.
        const int byName = QString::compare(a, b, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a < b;
    });
    return names;
}

bool DataFiles::hasQuestions(const QString &setName) const
{
    // The count has to be tested first: questionEntries returns one entry even for a count of 0,
    // so a Question1 without a usable count would otherwise pass.
    if (!questionSetExists(setName) || questionCount(setName) < 1)
        return false;
    // A question's text, or a kind that asks without one (a scramble).
    const QList<QuestionEntry> all = questionEntries(setName);
    return std::any_of(all.begin(), all.end(), [](const QuestionEntry &q) { return q.stored || !q.kind.isEmpty(); });
}

QStringList DataFiles::unreadableQuestionSets() const
{
    QStringList names;
    // Listed without QDir::Readable, unlike in questionSetNames, since that flag would drop the
    // very files wanted here.
    const QFileInfoList files =
        QDir(m_dir + QStringLiteral("/questions")).entryInfoList({QStringLiteral("*.dat")}, QDir::Files);
    for (const QFileInfo &file : files)
        if (!file.isReadable())
            names << file.completeBaseName();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString DataFiles::setting(const QString &key, const QString &defaultValue) const
{
    return ReadINI(kBotSettings, key, defaultValue, configFile());
}

QString DataFiles::username() const { return setting(QStringLiteral("Username"), kNotSet); }
QString DataFiles::homeChannel() const { return setting(QStringLiteral("HomeChannel"), kNotSet); }
QString DataFiles::server() const { return setting(QStringLiteral("Server"), kNotSet); }
QString DataFiles::client() const { return setting(QStringLiteral("Client"), QString()); }
QString DataFiles::trigger() const { return setting(QStringLiteral("Trigger"), QString()); }
QString DataFiles::owner() const { return setting(QStringLiteral("Owner"), QString()); }
int DataFiles::hintDelayMs() const { return delaySetting(*this, QStringLiteral("HintDelay"), 7000); }
int DataFiles::questionDelayMs() const { return delaySetting(*this, QStringLiteral("QuestionDelay"), 15000); }

std::optional<QString> DataFiles::legacyPassword() const
{
    const QString value = setting(QStringLiteral("Password"), kAbsent);
    // Whatever else the read returns, an empty string included, comes back as a value; only
    // kAbsent means there is no key.
    if (value == kAbsent)
        return std::nullopt;
    return value;
}

QString TemplateDefault(const QString &key)
{
    // Built once, at the first call. Keys must match in letter case here, although ReadINI finds
    // them in any case, so callers should use the spelling of this table or lose the default.
    static const QHash<QString, QString> defaults{
        {QStringLiteral("Top"), kTopTemplateDefault},
        {QStringLiteral("ScoreList"), QStringLiteral("Scores: *list*")},
        {QStringLiteral("Skip"), QStringLiteral("*votes* of *needed* votes to skip")},
        {QStringLiteral("Stats"),
         QStringLiteral("*user*: *score* points, rank *rank*, *answers* answers, best run *row*, fastest *fastest* s")},
        {QStringLiteral("TopWeek"), QStringLiteral("Top this week: *list*")},
        {QStringLiteral("TopMonth"), QStringLiteral("Top this month: *list*")},
        {QStringLiteral("Report"), QStringLiteral("Thanks *user*, noted.")},
        {QStringLiteral("NoSet"), QStringLiteral("There is no question set *set*.")},
        {QStringLiteral("NoQuestions"), QStringLiteral("The set *set* has no questions.")},
    };
    return defaults.value(key);
}

QString DataFiles::templateText(const QString &key) const
{
    const QString defaultValue = key == QLatin1String("Connect") ? kNotSet : TemplateDefault(key);
    return ReadINI(kStrings, key, defaultValue, configFile());
}

QString DataFiles::fillTemplate(const QString &key, const Replacements &replacements) const
{
    return FillTemplate(templateText(key), replacements);
}

QString DataFiles::accessValue(const QString &user, const QString &defaultValue) const
{
    return ReadINI(kUserAccess, user, defaultValue, commandsFile());
}

bool DataFiles::isListed(const QString &user) const { return accessValue(user, kAbsent) != kAbsent; }
// Compared as text, not as a number: "-2" or "-01" is no ban.
bool DataFiles::isBanned(const QString &user) const { return accessValue(user, QString()) == QLatin1String("-1"); }

QString DataFiles::unlistedValue() const
{
    return ReadINI(QStringLiteral("Defaults"), QStringLiteral("Unlisted"), kAbsent, commandsFile());
}

std::optional<qint16> DataFiles::unlistedLevel() const
{
    // An absent key needs no test of its own: kAbsent is not a number, so ParseInt16 refuses it
    // like any malformed value.
    const std::optional<qint16> level = ParseInt16(unlistedValue());
    if (!level || *level < 0)
        return std::nullopt;
    return level;
}

QString DataFiles::commandAccess(const QString &user) const
{
    // A listed value is returned as it stands, whatever it is, before the unlisted level is looked
    // at. So a user listed with "-1" stays at "-1" even when Unlisted is 20.
    const QString listed = accessValue(user, kAbsent);
    if (listed != kAbsent)
        return listed;
    const std::optional<qint16> unlisted = unlistedLevel();
    // Written back from the number, so an Unlisted of "007" is judged as "7".
    return unlisted ? QString::number(*unlisted) : kAbsent;
}

QString DataFiles::commandLevel(const QString &command) const
{
    return ReadINI(kCommands, command, kNotSet, commandsFile());
}

void DataFiles::setAccess(const QString &user, const QString &value) const
{
    WriteINI(kUserAccess, user, value, commandsFile());
}

QString DataFiles::score(const QString &user, const QString &defaultValue) const
{
    return ReadINI(kUserScores, user, defaultValue, scoresFile());
}

bool DataFiles::setScore(const QString &user, const QString &value) const
{
    return modINI::writeChecked(kUserScores, user, value, scoresFile());
}

QList<ScoreEntry> DataFiles::topScores(int count) const
{
    return TopScores(scoresFile(), count);
}

int DataFiles::questionCount(const QString &setName) const
{
    const QString path = questionSetFile(setName);
    if (path.isEmpty())
        return 0;
    const QString text = ReadINI(kQuestions, QStringLiteral("Questions"), QStringLiteral("0"), path);
    // Question numbers are 16-bit: a larger count is taken as the largest.
    qint64 value = 0;
    if (text.isEmpty())
        return 0;
    // Any character but a digit makes the whole count 0, a minus sign included. The limit is
    // applied at each digit, so no length of text can overflow: "99999" goes 9, 99, 999, 9999 and
    // then 32767, where further digits leave it.
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        value = qMin<qint64>(value * 10 + (c.unicode() - u'0'), 32767);
    }
    return int(value);
}

QString DataFiles::question(const QString &setName, int number) const
{
    const QString path = questionSetFile(setName);
    if (path.isEmpty())
        return kQuestionNotFound;
    // The number is not held against the set's count; a question stored beyond the count can still
    // be read this way.
    return ReadINI(kQuestions, QStringLiteral("Question") + QString::number(number), kQuestionNotFound, path);
}

namespace {
// One pass over a set, however many questions it holds, by key case-folded:
// keys are found in any letter case, as ReadINI finds them.
QHash<QString, QString> questionKeys(const QString &path)
{
    QHash<QString, QString> byKey;
    // An empty path leaves the map empty, so callers fall back to their defaults for each
    // question. If a key comes twice, differing in case or not, the value visited last stays.
    if (!path.isEmpty())
        modINI::forEachKey(kQuestions, path,
                           [&byKey](const QString &key, const QString &value) { byKey.insert(key.toCaseFolded(), value); });
    return byKey;
}
} // namespace

QStringList DataFiles::questions(const QString &setName) const
{
    const int count = qMax(1, questionCount(setName));
    const QHash<QString, QString> byKey = questionKeys(questionSetFile(setName));
    QStringList all;
    all.reserve(count);
    // The keys were case-folded, so the name looked up must be lower case. A gap in the numbering
    // keeps its place with the not-found text, so index i is always question i + 1.
    for (int number = 1; number <= count; ++number)
        all << byKey.value(QStringLiteral("question") + QString::number(number), kQuestionNotFound);
    return all;
}

QString DataFiles::answer(const QString &setName, int number) const
{
    const QString path = questionSetFile(setName);
    if (path.isEmpty())
        return QString();
    return ReadINI(kQuestions, QStringLiteral("Answer") + QString::number(number), QString(), path);
}

QString DataFiles::storedQuestion(const QString &setName, int number) const
{
    const QString path = questionSetFile(setName);
    if (path.isEmpty())
        return QString();
    return ReadINI(kQuestions, QStringLiteral("Question") + QString::number(number), QString(), path);
}

QString DataFiles::questionKind(const QString &setName, int number) const
{
    const QString path = questionSetFile(setName);
    if (path.isEmpty())
        return QString();
    return ReadINI(kQuestions, QStringLiteral("Kind") + QString::number(number), QString(), path);
}

QList<QuestionEntry> DataFiles::questionEntries(const QString &setName) const
{
    const int count = qMax(1, questionCount(setName));
    const QHash<QString, QString> byKey = questionKeys(questionSetFile(setName));
    QList<QuestionEntry> all;
    all.reserve(count);
    for (int number = 1; number <= count; ++number) {
        const QString n = QString::number(number);
        const auto question = byKey.constFind(QStringLiteral("question") + n);
        // Goes by the presence of the key, not by its text, so a question stored with an empty
        // text still counts as stored.
        const bool stored = question != byKey.cend();
        all.append({stored ? *question : kQuestionNotFound, stored, byKey.value(QStringLiteral("answer") + n),
                    byKey.value(QStringLiteral("kind") + n)});
    }
    return all;
}

bool DataFiles::hintsEnabled(const QString &setName) const
{
    const QString path = questionSetFile(setName);
    const QString value = path.isEmpty()
        ? QStringLiteral("no")
        : ReadINI(kQuestions, QStringLiteral("UserHints"), QStringLiteral("no"), path);
    // Any value but "no" turns hints on, "1" as well as "yes"; a set name that gives no path
    // counts as "no".
    return value.toLower() != QLatin1String("no");
}

bool DataFiles::shuffled(const QString &setName) const
{
    const QString path = questionSetFile(setName);
    return !path.isEmpty()
           && ReadINI(kQuestions, QStringLiteral("Order"), QString(), path).toLower() == QLatin1String("shuffle");
}

bool DataFiles::lenientAnswers(const QString &setName) const
{
    const QString match = QStringLiteral("Match");
    const QString path = questionSetFile(setName);
    QString value = path.isEmpty() ? kAbsent : ReadINI(kQuestions, match, kAbsent, path);
    // Only a missing key falls through to config.ini. A set with Match=exact is therefore strict
    // even when [Game] has Match=lenient.
    if (value == kAbsent)
        value = ReadINI(QStringLiteral("Game"), match, QString(), configFile());
    return value.toLower() == QLatin1String("lenient");
}

bool DataFiles::balancedHints() const
{
    return ReadINI(QStringLiteral("Game"), QStringLiteral("Hints"), QString(), configFile()).trimmed().toLower()
           == QLatin1String("balanced");
}

bool DataFiles::resumeGames() const
{
    return ReadINI(QStringLiteral("Game"), QStringLiteral("Resume"), QString(), configFile()).trimmed().toLower()
           == QLatin1String("yes");
}

bool DataFiles::dayAndYearTops() const
{
    return ReadINI(QStringLiteral("Game"), QStringLiteral("DayAndYearTops"), QString(), configFile()).toLower()
           == QLatin1String("yes");
}

bool DataFiles::pauseWhenAlone() const
{
    return ReadINI(QStringLiteral("Game"), QStringLiteral("PauseWhenAlone"), QString(), configFile()).toLower()
           == QLatin1String("yes");
}

QString DataFiles::pointsSetting() const
{
    return ReadINI(QStringLiteral("Game"), QStringLiteral("Points"), QString(), configFile());
}

QString DataFiles::matchToSetting() const
{
    return ReadINI(QStringLiteral("Game"), QStringLiteral("MatchTo"), QString(), configFile());
}

namespace {
const QString kRound = QStringLiteral("Round");
const QString kRest = QStringLiteral("Rest");

// A number as the round file holds it: decimal digits, 1 to 32767 (0 too
// where `zero` allows).
std::optional<qint16> roundNumber(const QString &text, bool zero = false)
{
    const std::optional<qint16> n = ParseInt16(text);
    // The test for the minus sign is there for "-0", which parses as 0 and would pass where zero
    // is allowed.
    if (!n || *n < (zero ? 0 : 1) || text.startsWith(u'-'))
        return std::nullopt;
    return n;
}
} // namespace

std::optional<SavedRound> DataFiles::savedRound(const QString &setName) const
{
    // [Round] Questions and Last, and [Rest] with the questions still to
    // come keyed by their place, from 1: a round can be longer than one
    // value may be.
    const QString path = questionOrderFile(setName);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    const auto count = roundNumber(ReadINI(kRound, QStringLiteral("Questions"), QString(), path));
    const auto last = roundNumber(ReadINI(kRound, QStringLiteral("Last"), QString(), path), true);
    if (!count || !last)
        return std::nullopt;
    // Gathered by place first, because the round must follow the numbers of the keys and not the
    // order of the lines in the file.
    QHash<int, qint16> byPlace;
    bool wellFormed = true;
    modINI::forEachKey(kRest, path, [&](const QString &place, const QString &number) {
        const auto p = roundNumber(place);
        const auto n = roundNumber(number);
        // Places are compared as numbers, so "1" and "01" are the same place and spoil the file. A
        // bad entry only lowers the flag; the pass over the section runs on, and the result is
        // dropped at the end.
        if (!p || !n || byPlace.contains(*p))
            wellFormed = false;
        else
            byPlace.insert(*p, *n);
    });
    SavedRound round{*count, *last, {}};
    // The map holds distinct places from 1 up, so finding each of 1 to its size proves there is no
    // gap: places 1, 2 and 4 make a size of 3, place 3 is missing, and the round is refused. An
    // empty [Rest] is well formed and gives a round with nothing left to ask.
    for (int place = 1; wellFormed && place <= byPlace.size(); ++place) {
        const auto it = byPlace.constFind(place);
        if (it == byPlace.constEnd())
            wellFormed = false;
        else
            round.rest << *it;
    }
    if (!wellFormed)
        return std::nullopt;
    return round;
}

bool DataFiles::saveRound(const QString &setName, const SavedRound &round) const
{
    const QString path = questionOrderFile(setName);
    if (path.isEmpty())
        return false;
    modINI::Section rest{kRest, {}};
    rest.entries.reserve(round.rest.size());
    // Keys count from 1, as savedRound expects: a rest of 5, 2, 9 is written as 1=5, 2=2, 3=9 and
    // read back in that order.
    for (qsizetype i = 0; i < round.rest.size(); ++i)
        rest.entries.append({QString::number(i + 1), QString::number(round.rest[i])});
    return modINI::writeFile({{kRound,
                               {{QStringLiteral("Questions"), QString::number(round.count)},
                                {QStringLiteral("Last"), QString::number(round.last)}}},
                              rest},
                             path);
}

QString DataFiles::scoreAward(const QString &score) const
{
    // The score is itself the key, so an award is found for that number alone: an entry for 100
    // says nothing about 101. rowAward looks up its section in the same way.
    return ReadINI(QStringLiteral("Score"), score, kAbsent, awardsFile());
}

QString DataFiles::rowAward(const QString &row) const
{
    return ReadINI(QStringLiteral("Row"), row, kAbsent, awardsFile());
}
