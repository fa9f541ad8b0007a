/*
 * Holds the table of message templates and answers lookups in it. The table is built through two
 * row makers, one for templates without a built-in text and one for those with it. FindTemplateKey
 * scans that table, and TemplatePlaceholders and TemplateDefault go through it, turning an unknown
 * key into an empty result.
 */
#include "TemplateKeys.h"

namespace {

// Wraps each name in asterisks: {"user", "score"} becomes "*user*" and "*score*". The rows
// therefore list bare names, while the built-in texts spell the asterisks out.
QStringList marks(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QLatin1Char('*') + QLatin1String(name) + QLatin1Char('*');
    return list;
}

TemplateKey first(const char *key, const char *caption, std::initializer_list<const char *> placeholders)
{
    // std::nullopt is what makes TemplateDefault answer with an empty text for these rows.
    return {QLatin1String(key), QLatin1String(caption), marks(placeholders), std::nullopt};
}

// A placeholder used in `builtIn` has to be listed in `placeholders` too; nothing here checks that
// the two agree.
TemplateKey newer(const char *key, const char *caption, std::initializer_list<const char *> placeholders,
                  const char *builtIn)
{
    // Key and caption are read as Latin-1 and have to stay plain ASCII, but the built-in text is
    // read as UTF-8 and may hold other characters.
    return {QLatin1String(key), QLatin1String(caption), marks(placeholders), QString::fromUtf8(builtIn)};
}

} // namespace

const QList<TemplateKey> &TemplateKeys()
{
    // Built once, on the first call, and constant from then on, so references to the list and
    // pointers to its rows stay valid until the program's static objects are destroyed.
    static const QList<TemplateKey> keys = {
        first("Connect", "Connect:", {}),
        first("Start", "Start Trivia:", {}),
        first("Stop", "Stop Trivia:", {}),
        first("Score", "Check Score:", {"user", "score"}),
        first("Question", "Question:", {"question"}),
        first("Hint", "Hint:", {"hint"}),
        first("TimeUp", "Time Up:", {"answer"}),
        first("UserAnswer", "User Answered:", {"user", "answer", "score", "points"}),
        first("Ban", "User Banned:", {"user"}),
        first("Kick", "User Kicked:", {"user"}),
        first("Whois", "User Whois:", {"user", "access"}),
        first("AwardScore", "Award, Score:", {"user", "score", "award"}),
        first("AwardRow", "Award, Row:", {"user", "row", "award"}),
        newer("Top", "Top Scores:", {"list"}, "Top scores: *list*"),
        newer("TopWeek", "Top of the Week:", {"list"}, "Top this week: *list*"),
        newer("TopMonth", "Top of the Month:", {"list"}, "Top this month: *list*"),
        newer("TopDay", "Top of the Day:", {"list"}, "Top today: *list*"),
        newer("TopYear", "Top of the Year:", {"list"}, "Top this year: *list*"),
        newer("Stats", "Player Stats:", {"user", "score", "answers", "row", "fastest", "rank"},
              "*user*: *score* points, rank *rank*, *answers* answers, best run *row*, fastest *fastest* s"),
        newer("Skip", "Skip Vote:", {"votes", "needed"}, "*votes* of *needed* votes to skip"),
        newer("Report", "Report Noted:", {"user"}, "Thanks *user*, noted."),
        newer("NoSet", "No Such Set:", {"set"}, "There is no question set *set*."),
        newer("NoQuestions", "Set Without Questions:", {"set"}, "The set *set* has no questions."),
        newer("StartUsage", "Start Usage:", {"sets"}, "Start a game with a set's name, one of: *sets*"),
        newer("NoHintLeft", "No Hint Left:", {}, "Every hint is out: the answer is yours to find."),
        newer("Target", "Next Target:", {"user", "points", "name", "rank"},
              "*user*: *points* more to pass *name*, rank *rank*."),
        newer("TargetLeader", "Target, Leader:", {"user", "score"}, "*user* leads the table with *score* points."),
        newer("KaosQuestion", "KAOS Question:", {"question", "count"}, "KAOS! *question*: *count* answers to find."),
        newer("KaosFound", "KAOS Answer Found:", {"user", "answer", "score", "left"},
              "*user* found *answer*! Score: *score*. *left* still to find."),
        newer("KaosMissed", "KAOS Answers Missed:", {"answer"}, "Time is up! Nobody found *answer*."),
        newer("Scramble", "Scramble:", {"scramble", "question"}, "Unscramble *scramble* (*question*)"),
        newer("MatchStart", "Match Started:", {"target"}, "This game is a match: the first to *target* points wins!"),
        newer("MatchWon", "Match Won:", {"user", "points", "target", "top"},
              "*user* wins the match to *target* with *points* points! Top 3: *top*"),
        newer("MatchScore", "Match Score:", {"user", "points", "target", "score"},
              "*user*: *points* of *target* in this match, *score* points in all."),
        newer("MatchUsage", "Match Usage:", {}, "A match is the set's name and then its points, a whole number from 1 to 1000."),
        newer("ScoreList", "Scores, Listed:", {"list"}, "Scores: *list*"),
    };
    return keys;
}

// The pointer leads into the shared table: callers must not delete it. The comparison is exact, so
// "top" finds nothing although "Top" is a row, unlike names in the INI files, which match in any
// letter case. If two rows had the same key, the first would win.
const TemplateKey *FindTemplateKey(const QString &key)
{
    for (const TemplateKey &t : TemplateKeys())
        if (t.key == key)
            return &t;
    return nullptr;
}

QStringList TemplatePlaceholders(const QString &key)
{
    const TemplateKey *t = FindTemplateKey(key);
    return t ? t->placeholders : QStringList();
}

// An empty result does not tell an unknown key from a template without a built-in text; a caller
// that needs the difference has to use FindTemplateKey. For example, "Top" gives "Top scores:
// *list*", while "Connect" gives an empty text.
QString TemplateDefault(const QString &key)
{
    const TemplateKey *t = FindTemplateKey(key);
    // Both checks come before the dereference: the row may be missing, and a row that exists may
    // hold no text.
    return t && t->builtIn ? *t->builtIn : QString();
}
