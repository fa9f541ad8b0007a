#pragma once
// Trigger commands typed by listed channel users ("!score", "!start trivia",
// ...): recognition, the access-level test and the replies. Every setting,
// level and template is read from its file for each line; the one thing
// held is whom the log has told about already.
#include "ChatEncoding.h"
#include "DataFiles.h"
#include "GameClock.h"
#include "LineOrigin.h"

#include <QSet>
#include <QString>

#include <optional>

class PlayerStats;

// How a vote to skip the open question went.
struct SkipVote
{
    bool counted = false;  // false: no question open, or the voter had voted
    bool passed = false;   // the question ended with this vote
    int votes = 0;
    int needed = 0;
};

// What a player's call for a hint did.
enum class HintAsked {
    Given,     // the next hint went out now
    NoneLeft,  // every hint of the question was given: say so, once
    NotNow,    // no question open, too soon after the last, or told already
};

// How a start that names a match went.
enum class Started {
    Yes,
    NoSet,       // no such question set: nothing started
    BadMatchTo,  // the match's N is no whole number in range: nothing started
};

// A player's points in the match that runs, and the points that win it.
struct MatchStanding
{
    int points = 0;
    int target = 0;
};

// What a command can do to the rest of the program. The window implements it
// (through the trivia game) so this library needs neither the game nor the
// connection.
class CommandHost
{
public:
    virtual ~CommandHost() = default;
    // False when nothing started (no such set, or no question in it).
    virtual bool StartTrivia(const QString &setName) = 0;
    // A game of the set that the first player to `matchTo` points wins.
    virtual Started StartMatch(const QString &setName, const QString &matchTo) = 0;
    virtual void StopTrivia() = 0;
    // `voter` votes to skip the open question (the owner's vote is enough).
    virtual SkipVote VoteToSkip(const QString &voter, bool owner) = 0;
    // `user` reports the question asked last; false when nothing was noted
    // (the user has reported it already, or it could not be written).
    virtual bool Report(const QString &user, const QString &text) = 0;
    // One chat line or server command to the channel: a reply to the user
    // who asked, or a moderation line.
    virtual void Send(const QString &text, const LineOrigin &origin) = 0;
    // The statistics with the answers the game has not written yet; without
    // them (nullptr), stats.ini as it is on disk.
    virtual const PlayerStats *Statistics() { return nullptr; }
    // A player calls for the open question's next hint now.
    virtual HintAsked AskHint() { return HintAsked::NotNow; }
    // A line for the operator's log, not for the channel.
    virtual void Note(const QString &text) { Q_UNUSED(text); }
    // What the lines sent go out in, when the host knows it; otherwise the
    // encoding config.ini sets for the connection.
    virtual std::optional<ChatEncoding> LineEncoding() const { return std::nullopt; }
    // `user`'s standing in the match that runs; nothing while none does.
    virtual std::optional<MatchStanding> MatchPoints(const QString &user)
    {
        Q_UNUSED(user);
        return std::nullopt;
    }
};

// Where a command was said: skip votes count only in the channel.
enum class Said { InChannel, ByWhisper };

// True when `accessValue` and `requiredLevel` are both 16-bit whole numbers
// and the first is at least the second, or when `speaker` is `owner`
// regardless of letter case.
bool PassesLevelTest(const QString &accessValue, const QString &requiredLevel,
                     const QString &speaker, const QString &owner);

// The speaker is the owner: the names are equal regardless of letter case.
bool IsOwner(const QString &speaker, const QString &owner);

// The line is one of the commands below (the trigger, a command word and,
// for the forms that take one, a blank and the rest), whoever says it.
bool IsCommandLine(const QString &text, const QString &trigger);

class CommandInterpreter
{
public:
    // The clock gives the day whose day, week, month and year "top day",
    // "top week", "top month" and "top year" show.
    CommandInterpreter(const DataFiles &files, CommandHost &host,
                       const GameClock &clock = SystemGameClock::instance());

    // `flags`, `n1` and `n2` come along from the chat and whisper events and
    // are not used.
    void ProcessCommand(const QString &speaker, quint32 flags, const QString &text,
                        quint32 n1, quint32 n2, Said said = Said::InChannel);

    // A command from a speaker the access list does not hold gets no reply;
    // the operator learns of it once per speaker (in any letter case) and
    // run: the line for the log, or an empty text when there is nothing
    // (more) to tell.
    QString NoteUnlisted(const QString &speaker, const QString &text);

    // Speakers told about at most; past that, no more are (a crowd of
    // throwaway names would otherwise grow the list without end). The same
    // bound holds for the speakers and commands refused for their level.
    static constexpr int kMaxUnlistedNoted = 1000;

    // Speakers told about, and speakers and commands refused, so far.
    int unlistedNoted() const { return int(m_unlistedNoted.size()); }
    int refusalsNoted() const { return int(m_refusalsNoted.size()); }

private:
    // The level test; a refusal goes to the log once per speaker (in any
    // letter case) and command in a run, and never to the channel.
    bool allowed(const QString &command, const QString &speaker, const QString &accessValue);
    void reply(const QString &templateKey, const Replacements &replacements, const LineOrigin &origin);
    void replyWith(const QString &templateText, const Replacements &replacements, const LineOrigin &origin);
    // The words as talk, or nothing when the server would read them as a
    // command.
    void say(const QString &speaker, const QString &words, const LineOrigin &asker);
    void score(const QString &name, const LineOrigin &asker);
    // The reply, which may share a line with other score replies as `part`
    // of the ScoreList template while [Connection] PackReplies is on. A
    // template with no place for the list keeps them apart, told once
    // while it stays so.
    LineOrigin listed(const LineOrigin &asker, const QString &part);
    void start(const QString &argument, const LineOrigin &asker);
    void top(const QString &text, const QString &lower, const LineOrigin &asker);
    void stats(const QString &name, const LineOrigin &asker);
    void target(const QString &speaker, const LineOrigin &asker);

    const DataFiles &m_files;
    CommandHost &m_host;
    const GameClock &m_clock;
    QSet<QString> m_unlistedNoted;  // folded names
    QSet<QString> m_refusalsNoted;  // folded name, a blank, the command
    bool m_listTemplateNoted = false;
};
