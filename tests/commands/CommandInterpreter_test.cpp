/*
 * Gives chat lines to the command interpreter and checks what it asks of its host, what it notes
 * for the operator and what it writes to the access list. The fixture writes ini files into a
 * program directory, DataFiles reads them, and a recording host turns requests into strings such
 * as "start:quiz" or "send:Bob has 12". A test sets the files and the host's answers, gives a line
 * and compares the whole record, so silence is checked as strictly as a reply. The record grows
 * until a test clears it. Tests also rewrite the files midway and expect the next command to
 * follow them.
 */
#include "CommandInterpreter.h"
#include "DataFiles.h"
#include "FakeGameClock.h"
#include "ProgramDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Records everything the interpreter asks of its host, in order.
class RecordingHost : public CommandHost
{
public:
    // Accepts "quiz" in any letter case and "trivia" as written, and refuses other names whatever
    // files exist. A refusal is what makes the interpreter answer that a set is missing or has no
    // questions, so tests of those replies rely on it.
    bool StartTrivia(const QString &setName) override
    {
        events << QStringLiteral("start:") + setName;
        return setName.compare(QLatin1String("quiz"), Qt::CaseInsensitive) == 0 || setName == QLatin1String("trivia");
    }
    // Records the set and the match target as two separate texts, which shows where the
    // interpreter split the line. The answer is whatever the test has put in matchStarted, not a
    // judgement of the arguments.
    Started StartMatch(const QString &setName, const QString &matchTo) override
    {
        events << QStringLiteral("match:") + setName + u':' + matchTo;
        return matchStarted;
    }
    void StopTrivia() override { events << QStringLiteral("stop"); }
    // No value means that no match runs, and the score is then told as outside one. In a match a
    // player without an entry has 0 points, not "none". The name is looked up in lower case, so
    // tests must insert it that way.
    std::optional<MatchStanding> MatchPoints(const QString &user) override
    {
        if (!standing)
            return std::nullopt;
        return MatchStanding{standings.value(user.toLower(), 0), *standing};
    }
    // The owner flag is recorded as a suffix, as in "skip:BOSS (owner)", so a test sees that the
    // interpreter told the owner's vote from a player's.
    SkipVote VoteToSkip(const QString &voter, bool owner) override
    {
        events << QStringLiteral("skip:") + voter + (owner ? QStringLiteral(" (owner)") : QString());
        return skipVote;
    }
    HintAsked AskHint() override
    {
        events << QStringLiteral("hint");
        return hintAsked;
    }
    bool Report(const QString &user, const QString &text) override
    {
        events << QStringLiteral("report:") + user + u':' + text;
        return reportNoted;
    }
    // Kept out of `events`, so that a note to the operator does not upset a check that the channel
    // heard nothing.
    void Note(const QString &text) override { notes << text; }
    // Records one line in three ways: its origin in words, its text with the right to be a
    // command, and the whole LineOrigin for tests that look at its other fields. Nothing is
    // filtered here, so what a test reads is what the interpreter decided.
    void Send(const QString &text, const LineOrigin &origin) override
    {
        // Indexed by origin.kind, so the words must stand in the order of LineOrigin's kinds; a
        // kind added or moved there has to be added or moved here, or the index names the wrong
        // one or runs past the end.
        static const char *const kinds[] = {"operator", "moderation", "channel move", "game", "reply"};
        const QString to = origin.kind == LineOrigin::Reply ? QStringLiteral(" to ") + origin.user : QString();
        origins << QString::fromLatin1(kinds[origin.kind]) + to;
        // "command:" for a line that may reach the server as one; anything
        // else the connection sends as talk, whatever it starts with.
        events << (origin.mayCommand ? QStringLiteral("command:") : QStringLiteral("send:")) + text;
        sent << origin;
    }
    QList<LineOrigin> sent;
    QStringList origins;
    // Requests and sent lines in one list, so that their order is checked too: a refused start
    // must show "start:gone" before the reply about it.
    QStringList events;
    QStringList notes;  // lines for the operator's log
    // This and the values below are the host's answers, to be set by a test before its command;
    // they stay as set for the commands after it.
    SkipVote skipVote;
    HintAsked hintAsked = HintAsked::Given;
    bool reportNoted = true;
    Started matchStarted = Started::Yes;
    std::optional<int> standing;      // the match's target while one runs
    QHash<QString, int> standings;    // match points by lower-case name
};

// Levels of every sort the reader may meet: usable ones, the owner's 0, an empty one, text, one
// beyond the range and the ban mark -1. [Commands] comes last on purpose: tests append entries
// such as "top=0" to the list, and they land in that section.
const QStringList kAccessList = {
    "[UserAccess]", "Bob=5", "Boss=0", "Nine=9", "Eve=", "Kim=abc", "Big=40000", "Mal=-1",
    // "join" has no level: the owner alone may use it.
    "[Commands]", "score=0", "whois=0", "start=5", "stop=5", "kick=5", "ban=5", "say=9",
};

// [Strings] comes last, so the templates passed in belong to it, and a caller may append a further
// section such as [Connection] after them. The owner is written in lower case while tests speak as
// "Boss" or "BOSS", which checks that the letter case does not matter.
QStringList config(const QString &trigger, const QStringList &strings)
{
    return QStringList{"[BotSettings]", "Trigger=" + trigger, "Owner=boss", "[Strings]"} + strings;
}

// Kick begins with a slash and so may reach the server as a command, while Ban is plain talk;
// between them they show both prefixes the recording host can write.
const QStringList kTemplates = {
    "Score=*user* has *score*", "Whois=*user*: *access*", "Kick=/kick *user*", "Ban=*user* is banned",
    "StartUsage=Sets: *sets*",
};

class CommandInterpreterTest : public ::testing::Test
{
protected:
    // A fixture derived from this one calls it first and then writes its own files over these. A
    // test that needs other settings replaces a whole file, since nothing is merged.
    void SetUp() override
    {
        m_dir.write("config.ini", config("!", kTemplates));
        m_dir.write("commands.ini", kAccessList);
        m_dir.write("userscores.ini", {"[UserScores]", "Bob=12", "Ann=3"});
    }

    // Gives back the record of the test so far, not of this command alone. After "!hint" twice it
    // holds both, so a test with several commands either clears the events between them or expects
    // the whole list.
    QStringList run(const QString &speaker, const QString &text)
    {
        m_interpreter.ProcessCommand(speaker, 0, text, 0, 0);
        return m_host.events;
    }

    // The order of these members matters, as they are initialised in it: the files need the
    // directory's path, and the interpreter needs the files and the host.
    ProgramDir m_dir;
    DataFiles m_files{m_dir.path()};
    RecordingHost m_host;
    CommandInterpreter m_interpreter{m_files, m_host};
};

// A speaker's line and the complete record it must leave; an empty list means that the host was
// asked nothing and no line was sent.
struct LineCase
{
    const char *name;
    const char *speaker;
    const char *text;
    QStringList expected;
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// Takes its parameter through WithParamInterface, since the fixture it builds on is already a Test
// and TestWithParam would bring in a second one.
class Recognition : public CommandInterpreterTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Recognition, SendsExactlyTheExpectedLines)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(run(c.speaker, c.text), c.expected);
}

// A blank after the command word makes it the form with a name, even when nothing follows: "!score
// " asks for the empty name and gets " has 0". Mal's -1 is below the 0 that score needs, and
// Nine's 9 does not help with join, which has no level. The list of sets is empty because this
// fixture writes no question files.
INSTANTIATE_TEST_SUITE_P(TriggerBang, Recognition, ::testing::Values(
    LineCase{"score_alone", "Bob", "!score", {"send:Bob has 12"}},
    LineCase{"score_in_capitals", "Bob", "!SCORE", {"send:Bob has 12"}},
    LineCase{"score_named", "Bob", "!score Ann", {"send:Ann has 3"}},
    LineCase{"score_name_keeps_its_case", "Bob", "!Score ANN", {"send:ANN has 3"}},
    LineCase{"score_of_unknown_user", "Bob", "!score Zed", {"send:Zed has 0"}},
    LineCase{"score_with_empty_name", "Bob", "!score ", {"send: has 0"}},
    LineCase{"scores_is_no_command", "Bob", "!scores", {}},
    LineCase{"score_full_stop_is_no_command", "Bob", "!score.", {}},
    LineCase{"whois_alone_shows_value_read", "Bob", "!whois", {"send:Bob: 5"}},
    LineCase{"whois_named", "Bob", "!whois Mal", {"send:Mal: -1"}},
    LineCase{"whois_of_unknown_user", "Bob", "!whois Zed", {"send:Zed: 0"}},
    LineCase{"start_with_set", "Bob", "!start quiz", {"start:quiz"}},
    LineCase{"start_set_name_keeps_case", "Bob", "!START Quiz", {"start:Quiz"}},
    LineCase{"start_alone_names_the_sets", "Bob", "!start", {"send:Sets: "}},
    LineCase{"start_alone_below_level", "Mal", "!start", {}},
    LineCase{"stop", "Bob", "!stop", {"stop"}},
    LineCase{"stop_takes_no_name", "Bob", "!stop now", {}},
    LineCase{"kick_sends_template", "Bob", "!kick Zed", {"command:/kick Zed"}},
    LineCase{"join_without_level_refused", "Nine", "!join Lobby", {}},
    LineCase{"join_by_owner_any_case", "BOSS", "!join Lobby", {"command:/join Lobby"}},
    LineCase{"say", "Nine", "!say Hello there", {"send:Hello there"}},
    LineCase{"say_below_level", "Bob", "!say Hello", {}},
    LineCase{"say_of_a_slash_says_nothing", "Nine", "!say /quit", {}},
    LineCase{"say_of_blanks_and_a_slash_says_nothing", "Nine", "!say   /quit", {}},
    LineCase{"say_of_nothing_but_blanks_says_nothing", "Nine", "!say    ", {}},
    LineCase{"no_trigger", "Bob", "score", {}},
    LineCase{"plain_chat", "Bob", "canberra", {}},
    LineCase{"empty_access_value_refused", "Eve", "!score", {}},
    LineCase{"text_access_value_refused", "Kim", "!score", {}},
    LineCase{"out_of_range_access_refused", "Big", "!score", {}},
    LineCase{"ban_mark_refused_at_level_0", "Mal", "!score", {}},
    LineCase{"unlisted_speaker_refused", "Zed", "!whois", {}}
), CaseName());

// "say" sends nothing that the server would read as a command once the
// words are written in the channel's encoding: control characters dropped,
// blanks in front skipped, and a look-alike of "/" that the code page
// writes as one. The operator's log says why; the channel hears nothing.
TEST_F(CommandInterpreterTest, SayDecidesOnTheBytesTheChannelWouldGet)
{
    struct Case
    {
        const char *name;
        // An empty text here writes "Encoding=" with no value, which is expected to act as
        // Windows-1252 does.
        const char *encoding;  // [Connection] Encoding
        QString words;
        bool sent;
    };
    const Case cases[] = {
        {"plain words", "windows-1252", "Hello there", true},
        {"plain words in UTF-8", "utf-8", "Hello there", true},
        {"a ban", "windows-1252", "/ban Bob", false},
        {"a ban in UTF-8", "utf-8", "/ban Bob", false},
        {"a blank before the ban", "windows-1252", " /ban Bob", false},
        {"a blank before the ban in UTF-8", "utf-8", " /ban Bob", false},
        {"a tab the queue drops before the ban", "utf-8", "\t/ban Bob", false},
        {"a control character before the ban", "windows-1252", QStringLiteral("\u0001/ban Bob"), false},
        {"a fullwidth solidus", "windows-1252", QStringLiteral("\uFF0Fban Bob"), false},
        {"a fraction slash", "windows-1252", QStringLiteral("\u2044kick Bob"), false},
        {"a division slash", "windows-1252", QStringLiteral("\u2215ban Bob"), false},
        {"a blank and a fullwidth solidus", "windows-1252", QStringLiteral("  \uFF0Fban Bob"), false},
        {"no encoding set is Windows-1252", "", QStringLiteral("\uFF0Fban Bob"), false},
        // UTF-8 sends the look-alikes as the characters they are.
        {"a fullwidth solidus in UTF-8", "utf-8", QStringLiteral("\uFF0Fban Bob"), true},
        {"a division slash in UTF-8", "utf-8", QStringLiteral("\u2215ban Bob"), true},
        {"a slash after a word", "windows-1252", "so /ban Bob", true},
        {"the guard in front", "windows-1252", "'/ban Bob", true},
        {"accents the code page transliterates", "windows-1252", QStringLiteral("\u0141\u00F3d\u017A wins"), true},
        {"accents in UTF-8", "utf-8", QStringLiteral("\u0141\u00F3d\u017A wins"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The encoding is changed under the same interpreter, so the choice has to follow the file
        // and not a value kept from the case before.
        m_dir.write("config.ini", config("!", kTemplates) + QStringList{"[Connection]", QString("Encoding=") + c.encoding});
        m_host.events.clear();
        m_host.notes.clear();
        // Words that pass go out exactly as typed: the look-alike slash in UTF-8 and the accents
        // the code page cannot hold are still unchanged at this point. The check looks at what the
        // encoding would make of them, but does not replace them.
        EXPECT_EQ(run("Nine", "!say " + c.words), c.sent ? QStringList{"send:" + c.words} : QStringList{});
        // A note is expected for every refused case although Nine says them all, unlike the
        // refusals for a level, which are noted once.
        EXPECT_EQ(m_host.notes.size(), c.sent ? 0 : 1);
    }
}

// IsCommandLine knows the very lines the interpreter acts on: each one the
// owner types is carried out, and each other line is not.
TEST_F(CommandInterpreterTest, IsCommandLineKnowsWhatTheInterpreterActsOn)
{
    // Lines with the verdict that both IsCommandLine and the interpreter must give. A command
    // added to one and not to the other shows up here, provided that it gets a row.
    const struct
    {
        const char *text;
        bool command;
    } lines[] = {
        {"!score", true},       {"!SCORE Ann", true},  {"!whois", true},      {"!whois Bob", true},
        {"!start quiz", true},  {"!stop", true},       {"!join Lobby", true}, {"!kick Zed", true},
        {"!ban Zed", true},     {"!say hi", true},     {"!top", true},        {"!top week", true},
        {"!skip", true},        {"!stats", true},      {"!stats Ann", true},  {"!report typo", true},
        {"!scores", false},     {"!start", true},     {"!stop now", false},  {"!skip it", false},
        {"!kick", false},       {"score", false},      {"hello", false},      {"?score", false},
        {" !score", false},     {"!score.", false},
    };
    for (const auto &line : lines) {
        SCOPED_TRACE(line.text);
        EXPECT_EQ(IsCommandLine(line.text, "!"), line.command);
        m_host.events.clear();
        // Any event counts as acting on the line. The owner speaks because several of these
        // commands, such as join, top and skip, have no level in kAccessList, and another
        // speaker's silence would then say nothing about recognition.
        EXPECT_EQ(!run("boss", line.text).isEmpty(), line.command);
    }
    EXPECT_TRUE(IsCommandLine("!!score", "!!"));
    EXPECT_FALSE(IsCommandLine("!!score Ann", "!!"));  // the fixed prefix widths
    // Without a trigger the bare word is a command, so ordinary talk that happens to be "score" is
    // one too.
    EXPECT_TRUE(IsCommandLine("score", ""));
}

// A command from somebody the access list does not hold: no reply, and the
// log learns of it once per speaker (in any letter case) and run.
// Players nobody listed play at the level [Defaults] Unlisted gives them;
// without a valid one they give no commands at all.
TEST_F(CommandInterpreterTest, UnlistedPlayersPlayAtTheUnlistedLevel)
{
    struct Case
    {
        const char *name;
        const char *unlisted;  // nullptr: no key
        // Empty also means that the player gives no commands at all; the test derives what
        // givesCommands must return from it.
        QStringList scoreReply;
        QStringList whoisReply;
    };
    const Case cases[] = {
        {"no key", nullptr, {}, {}},
        {"level 0", "Unlisted=0", {"send:Zed has 0"}, {"send:Zed: 0"}},
        {"level 2", "Unlisted=2", {"send:Zed has 0"}, {"send:Zed: 2"}},
        {"negative", "Unlisted=-1", {}, {}},
        {"text", "Unlisted=all", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The [Defaults] section is put after the whole access list, so it takes no entries away
        // from [Commands].
        m_dir.write("commands.ini", kAccessList + (c.unlisted ? QStringList{"[Defaults]", c.unlisted} : QStringList{}));
        m_host.events.clear();
        EXPECT_EQ(m_files.givesCommands("Zed"), !c.scoreReply.isEmpty());
        if (m_files.givesCommands("Zed")) {
            EXPECT_EQ(run("Zed", "!score"), c.scoreReply);
            m_host.events.clear();
            EXPECT_EQ(run("Zed", "!whois"), c.whoisReply);
        }
        // The ban mark holds whatever the unlisted level.
        EXPECT_TRUE(m_files.isBanned("Mal"));
        // The level is the text as stored in the list, "-1", and not the one for unlisted players,
        // even where that one is 0 or 2.
        EXPECT_EQ(m_files.commandAccess("Mal"), "-1");
    }
}

// A command refused for its level is silent in the channel; the operator
// learns of it once per speaker and command.
TEST_F(CommandInterpreterTest, ARefusalForTheLevelIsNotedOncePerSpeakerAndCommand)
{
    // With level 1 liam is somebody who may give commands, but below the 5 that start and stop
    // need. Without this he would be refused for being unlisted, which is another path.
    m_dir.write("commands.ini", kAccessList + QStringList{"[Defaults]", "Unlisted=1"});
    EXPECT_TRUE(run("liam", "!start quiz").isEmpty());
    // The same speaker in other letters and the same command with another set: no second note. The
    // stop that follows is another command and gets its own. The note keeps the name as it was
    // first said, and a command without a level is told as "n/a".
    EXPECT_TRUE(run("LIAM", "!start trivia").isEmpty());
    EXPECT_TRUE(run("liam", "!stop").isEmpty());
    EXPECT_TRUE(run("Bob", "!join Lobby").isEmpty());
    EXPECT_EQ(m_host.notes, (QStringList{"liam (level 1) may not use start (needs 5)",
                                         "liam (level 1) may not use stop (needs 5)",
                                         "Bob (level 5) may not use join (needs n/a)"}));
}

// A score reply may share a line with others only while [Connection]
// PackReplies is on, as its part of the ScoreList template; a template with
// no place for the list keeps the replies apart, told once. The ask is the
// command as said, in any case.
TEST_F(CommandInterpreterTest, ScoreRepliesAreListedOnlyWhenPackingIsOnAndTheTemplateHasAList)
{
    const struct
    {
        const char *name;
        bool pack;
        const char *scoreList;  // none: the built-in one
        const char *text;
        // What this reply adds to a shared line, such as "Bob 12". It is empty when the reply must
        // go alone, and then the list template is empty as well.
        const char *part;
        const char *listTemplate;
        int notes;
    } cases[] = {
        {"off unless set", false, nullptr, "!Score", "", "", 0},
        {"on, the built-in template", true, nullptr, "!score", "Bob 12", "Scores: *list*", 0},
        {"on, another's score", true, "Now: *list*", "!SCORE Ann", "Ann 3", "Now: *list*", 0},
        {"on, a template without the list", true, "Scores", "!score", "", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList list = c.scoreList ? QStringList{QStringLiteral("ScoreList=") + c.scoreList} : QStringList{};
        // The ScoreList line must come before [Connection], as it belongs to [Strings], the
        // section that config() leaves open.
        m_dir.write("config.ini", config("!", kTemplates + list)
                                      + (c.pack ? QStringList{"[Connection]", "PackReplies=yes"} : QStringList{}));
        // A fresh interpreter and host for each case: the complaint about the template is made
        // once, so a shared interpreter could leave a later case without it.
        RecordingHost host;
        CommandInterpreter interpreter(m_files, host);
        interpreter.ProcessCommand("Bob", 0, c.text, 0, 0);
        // Said a second time to show that both replies carry the same part and template, while the
        // note about a template without a list comes once for the two.
        interpreter.ProcessCommand("Bob", 0, c.text, 0, 0);
        ASSERT_EQ(host.sent.size(), 2);
        for (const LineOrigin &origin : host.sent) {
            EXPECT_EQ(origin.listPart, c.part);
            EXPECT_EQ(origin.listTemplate, c.listTemplate);
            // Folded, so that "!SCORE Ann" and "!score ann" count as the same ask.
            EXPECT_EQ(origin.ask, QString(c.text).toCaseFolded());
        }
        EXPECT_EQ(host.notes.size(), c.notes);
    }
}

// A set that is there but holds nothing to ask is refused with a reply of
// its own; a set that is not there gets NoSet as before.
TEST_F(CommandInterpreterTest, AStartOfASetWithoutQuestionsSaysSo)
{
    m_dir.write("config.ini", config("!", kTemplates + QStringList{"NoSet=No set *set*."}));
    m_dir.write("questions/quiz.dat", {"[Questions]", "Questions=1", "Question1=Q?", "Answer1=A"});
    m_dir.write("questions/empty.dat", {"[Questions]", "Questions=0"});
    // The host refuses both "empty" and "gone" in the same way; which reply follows is decided
    // from the question files. The first reply has no template in config.ini and uses the built-in
    // text.
    EXPECT_EQ(run("Bob", "!start empty"), (QStringList{"start:empty", "send:The set empty has no questions."}));
    m_host.events.clear();
    EXPECT_EQ(run("Bob", "!start gone"), (QStringList{"start:gone", "send:No set gone."}));
    m_host.events.clear();
    // The bare command lists the sets by name, the one without questions included.
    EXPECT_EQ(run("Bob", "!start"), QStringList{"send:Sets: empty, quiz"});
}

// The note depends on the speaker and on the line being a command. Ann's "hello all" gives nothing
// and does not use up her note, which comes with her "!stop". Zed's later commands give none,
// whatever they are and however the name is written.
TEST_F(CommandInterpreterTest, AnUnlistedSpeakersCommandIsNotedOnce)
{
    const QString zed = QStringLiteral("Zed is not in [UserAccess] of commands.ini");
    EXPECT_EQ(m_interpreter.NoteUnlisted("Ann", "hello all"), "");
    EXPECT_EQ(m_interpreter.NoteUnlisted("Zed", "!score"), zed);
    EXPECT_EQ(m_interpreter.NoteUnlisted("Zed", "!whois"), "");
    EXPECT_EQ(m_interpreter.NoteUnlisted("ZED", "!start trivia"), "");
    EXPECT_EQ(m_interpreter.NoteUnlisted("Ann", "!stop"), "Ann is not in [UserAccess] of commands.ini");
    // Listed speakers, the ban-marked and those with no level included,
    // are the interpreter's business, not the note's.
    for (const char *listed : {"Bob", "Mal", "Eve"})
        EXPECT_EQ(m_interpreter.NoteUnlisted(listed, "!score"), "") << listed;
    EXPECT_TRUE(m_host.events.isEmpty());

    // A crowd of throwaway names stops being noted, rather than growing
    // the list without end.
    int noted = 2;
    // Zed and Ann have taken two places already, so the loop's first kMaxUnlistedNoted - 2 guests
    // are noted and its last 12 are not, which makes the total exactly the limit.
    for (int i = 0; i < CommandInterpreter::kMaxUnlistedNoted + 10; ++i)
        noted += !m_interpreter.NoteUnlisted(QStringLiteral("guest%1").arg(i), "!score").isEmpty();
    EXPECT_EQ(noted, CommandInterpreter::kMaxUnlistedNoted);
}

// As LineCase, but with the trigger varied and the speaker fixed to Bob, whose level 5 is enough
// for the commands in the table; an empty record thus means that the line was not recognised.
struct TriggerCase
{
    const char *name;
    const char *trigger;
    const char *text;
    QStringList expected;
};

void PrintTo(const TriggerCase &c, std::ostream *os) { *os << c.name; }

class Triggers : public CommandInterpreterTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Triggers, PrefixWidthsAreFixed)
{
    const TriggerCase &c = GetParam();
    m_dir.write("config.ini", config(c.trigger, kTemplates));
    EXPECT_EQ(run("Bob", c.text), c.expected);
}

// With a trigger of two characters the commands that stand alone still work, but those followed by
// a name or set are not recognised. An upper-case trigger matches neither as written nor in lower
// case. These rows hold that behaviour in place, so a change to the prefix handling will fail
// here.
INSTANTIATE_TEST_SUITE_P(OtherTriggers, Triggers, ::testing::Values(
    TriggerCase{"two_chars_score_alone", "!!", "!!score", {"send:Bob has 12"}},
    TriggerCase{"two_chars_whois_alone", "!!", "!!whois", {"send:Bob: 5"}},
    TriggerCase{"two_chars_stop", "!!", "!!stop", {"stop"}},
    TriggerCase{"two_chars_no_named_score", "!!", "!!score Ann", {}},
    TriggerCase{"two_chars_no_start", "!!", "!!start quiz", {}},
    TriggerCase{"two_chars_no_kick", "!!", "!!kick Zed", {}},
    TriggerCase{"upper_case_trigger_never_matches", "T", "Tscore", {}},
    TriggerCase{"upper_case_trigger_lower_typed", "T", "tscore", {}},
    TriggerCase{"no_trigger_set", "", "score", {"send:Bob has 12"}}
), CaseName());

struct SlashCase
{
    const char *name;
    // Written into [Strings] as it stands and as the sole template there, so a case sees no other
    // text.
    const char *templateLine;
    const char *text;
    QStringList expected;
};

void PrintTo(const SlashCase &c, std::ostream *os) { *os << c.name; }

class SlashRule : public CommandInterpreterTest, public ::testing::WithParamInterface<SlashCase> {};

TEST_P(SlashRule, SlashRepliesOnlyFromSlashTemplates)
{
    const SlashCase &c = GetParam();
    m_dir.write("config.ini", config("!", {c.templateLine}));
    EXPECT_EQ(run("Bob", c.text), c.expected);
}

// Whether a line may be a command is decided by how the template begins, blanks skipped, and not
// by the text after filling. "*user* is out" with the name "/ban Ann" begins with a slash once
// filled and is still sent as talk. Quotes keep a template's leading blanks, and the second blank
// in "!whois  /w x" belongs to the name.
INSTANTIATE_TEST_SUITE_P(Replies, SlashRule, ::testing::Values(
    SlashCase{"name_like_a_command_stays_talk", "Score=*user* has *score*", "!score /quit", {"send:/quit has 0"}},
    SlashCase{"blanks_then_slash_stay_talk", "Whois=*user*: *access*", "!whois  /w x", {"send: /w x: 0"}},
    SlashCase{"slash_template_sent_whatever_name", "Kick=/kick *user*", "!kick /x", {"command:/kick /x"}},
    SlashCase{"template_blanks_then_slash_sent", "Kick=\"  /kick *user*\"", "!kick Zed", {"command:  /kick Zed"}},
    SlashCase{"template_of_talk_stays_talk", "Kick=*user* is out", "!kick /ban Ann", {"send:/ban Ann is out"}},
    SlashCase{"empty_template_silent", "Kick=", "!kick Zed", {}},
    SlashCase{"placeholder_in_capitals_stays", "Score=*USER* has *score*", "!score", {"send:*USER* has 12"}}
), CaseName());

// A hint is called for in the channel; only "no hint left" is answered.
TEST_F(CommandInterpreterTest, AHintIsCalledForInTheChannel)
{
    m_dir.write("config.ini", config("!", {"NoHintLeft=No hint left."}));
    m_dir.write("commands.ini", kAccessList + QStringList{"hint=5"});
    EXPECT_EQ(run("Bob", "!hint"), QStringList{"hint"});
    m_host.hintAsked = HintAsked::NoneLeft;
    // The record still holds the first hint, so this is one "hint" for each command and the reply
    // to the second. A hint that was given has no reply, as the channel sees the hint itself.
    EXPECT_EQ(run("Bob", "!HINT"), (QStringList{"hint", "hint", "send:No hint left."}));
    m_host.hintAsked = HintAsked::NotNow;
    EXPECT_EQ(run("Bob", "!hint"), (QStringList{"hint", "hint", "send:No hint left.", "hint"}));
    m_host.events.clear();
    // One below the 5 that hint needs, so the host must not even be asked.
    m_files.setAccess("Bob", "4");
    run("Bob", "!hint");
    run("Bob", "!hint please");
    EXPECT_EQ(m_host.events, QStringList{}) << "below its level, or not the command alone";
    // Raised again before the whisper, so that its silence comes from being a whisper and not from
    // the level.
    m_files.setAccess("Bob", "5");
    m_interpreter.ProcessCommand("Bob", 0, "!hint", 0, 0, Said::ByWhisper);
    EXPECT_EQ(m_host.events, QStringList{}) << "a whisper calls no hint";
}

// How far the next player up is, by all-time score: ties do not count as
// ahead, and nobody ahead makes a leader.
TEST_F(CommandInterpreterTest, TargetNamesTheNextPlayerUp)
{
    // *points* is what it takes to pass and not to draw level, so one more than the gap: Dee with
    // 5 below Cid's 12 needs 12 - 5 + 1 = 8, Cid needs 30 - 12 + 1 = 19, and Eve, with no score, 5
    // - 0 + 1 = 6. bob and Cid are level at 12; the one named to Dee is Cid, with rank 3.
    m_dir.write("config.ini", config("!", {"Target=*user*: *points* to pass *name* (rank *rank*)",
                                           "TargetLeader=*user* leads with *score*"}));
    m_dir.write("commands.ini", {"[UserAccess]", "Ann=0", "Cid=0", "Dee=0", "Eve=0", "[Commands]", "target=0"});
    m_dir.write("userscores.ini", {"[UserScores]", "Ann=30", "bob=12", "Cid=12", "Dee=5"});
    const struct
    {
        const char *speaker;
        const char *reply;
    } cases[] = {
        {"Dee", "send:Dee: 8 to pass Cid (rank 3)"},
        {"Cid", "send:Cid: 19 to pass Ann (rank 1)"},
        {"Eve", "send:Eve: 6 to pass Dee (rank 4)"},
        {"Ann", "send:Ann leads with 30"},
    };
    for (const auto &c : cases) {
        m_host.events.clear();
        EXPECT_EQ(run(c.speaker, "!target"), QStringList{c.reply}) << c.speaker;
    }
    m_host.events.clear();
    EXPECT_EQ(run("Dee", "!target Ann"), QStringList{}) << "the command alone";
}

TEST_F(CommandInterpreterTest, BanMarksNameEvenWhenNothingIsSent)
{
    EXPECT_EQ(run("Bob", "!ban Zed"), QStringList{"send:Zed is banned"});
    EXPECT_TRUE(m_files.isBanned("Zed"));

    // No template and a reply that would be a server command: still marked.
    m_dir.write("config.ini", config("!", {}));
    // The one line here is from Zed's ban before; Carl's adds none, as there is no template, and
    // the mark checked next is made all the same.
    EXPECT_EQ(run("Bob", "!ban Carl"), QStringList{"send:Zed is banned"});
    EXPECT_TRUE(m_files.isBanned("Carl"));
    m_dir.write("config.ini", config("!", kTemplates));
    // A name like a command makes the reply no command: it goes as talk.
    run("Bob", "!ban /Dan");
    EXPECT_EQ(m_host.events, (QStringList{"send:Zed is banned", "send:/Dan is banned"}));
    EXPECT_TRUE(m_files.isBanned("/Dan"));
}

// Replies queue behind the game and at most one per user; moderation goes
// first. The origin decides that, so each line must carry the right one.
TEST_F(CommandInterpreterTest, EachLineCarriesItsOrigin)
{
    // The origin is given in the words of RecordingHost::Send. A reply names the one who asked and
    // not the player asked about, as in "!score Ann" by Bob. A ban is moderation even though its
    // template is plain talk.
    const struct
    {
        const char *speaker;
        const char *text;
        const char *origin;
    } cases[] = {
        {"Bob", "!score", "reply to Bob"},   {"Bob", "!score Ann", "reply to Bob"},
        {"Bob", "!whois Mal", "reply to Bob"}, {"Nine", "!say hi", "reply to Nine"},
        {"Bob", "!kick Zed", "moderation"},   {"Bob", "!ban Zed", "moderation"},
        {"BOSS", "!join Lobby", "channel move"},
    };
    for (const auto &c : cases) {
        // Only the origins are cleared, as this test does not look at the events.
        m_host.origins.clear();
        m_interpreter.ProcessCommand(c.speaker, 0, c.text, 0, 0);
        EXPECT_EQ(m_host.origins, QStringList{c.origin}) << c.text;
    }
}

TEST_F(CommandInterpreterTest, RefusedBanWritesNothing)
{
    // Eve is listed with an empty level, which is no number and so passes no level test. The
    // refusal must come before the write: Zed may not even appear in the access list afterwards.
    run("Eve", "!ban Zed");
    EXPECT_TRUE(m_host.events.isEmpty());
    EXPECT_FALSE(m_files.isListed("Zed"));
}

// Ties, case-insensitive names, a key stored twice, and entries that are no
// positive score.
const QStringList kLeaderboard = {
    "[UserScores]", "Bob=12", "Oz=9", "Ned=8", "Hal=7", "carl=7", "ann=7", "Max=6", "Lu=5", "Kai=4",
    "Fay=3", "Jo=2", "Ida=1", "Dave=0", "Eve=-3", "Gus=abc", "bob=99",
};

class TopCommand : public CommandInterpreterTest, public ::testing::WithParamInterface<LineCase>
{
protected:
    // The base writes its files first and the three here replace them. "top=0" joins [Commands],
    // and the config holds the Top template alone.
    void SetUp() override
    {
        CommandInterpreterTest::SetUp();
        m_dir.write("commands.ini", kAccessList + QStringList{"top=0"});
        m_dir.write("userscores.ini", kLeaderboard);
        m_dir.write("config.ini", config("!", {"Top=Best: *list*"}));
    }
};

TEST_P(TopCommand, RepliesWithTheHighestScores)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(run(c.speaker, c.text), c.expected);
}

// Three players share 7 points and the rank 4, in the order ann, carl, Hal, but five places leave
// room for two of them, so Hal is cut. The next rank after a tie skips the places it took: Max is
// 7th. Bob's first entry, 12, counts and the later "bob=99" does not.
const char *const kTopFive = "send:Best: 1. Bob (12), 2. Oz (9), 3. Ned (8), 4. ann (7), 4. carl (7)";

// A number from 1 to 10 sets the length, and "02" is read as 2. Anything else after the blank
// gives five rather than silence: 0, 11, -3, a word, nothing, or a number with a blank behind it.
// A line where "top" runs on into other characters is no command.
INSTANTIATE_TEST_SUITE_P(Leaderboard, TopCommand, ::testing::Values(
    LineCase{"default_five_ties_by_name_in_any_case", "Bob", "!top", {kTopFive}},
    LineCase{"one", "Bob", "!top 1", {"send:Best: 1. Bob (12)"}},
    LineCase{"three", "Bob", "!top 3", {"send:Best: 1. Bob (12), 2. Oz (9), 3. Ned (8)"}},
    LineCase{"ten_of_twelve_positive", "Bob", "!top 10",
             {"send:Best: 1. Bob (12), 2. Oz (9), 3. Ned (8), 4. ann (7), 4. carl (7), 4. Hal (7), 7. Max (6), "
              "8. Lu (5), 9. Kai (4), 10. Fay (3)"}},
    LineCase{"leading_zero_is_a_number", "Bob", "!top 02", {"send:Best: 1. Bob (12), 2. Oz (9)"}},
    LineCase{"zero_gives_five", "Bob", "!top 0", {kTopFive}},
    LineCase{"eleven_gives_five", "Bob", "!top 11", {kTopFive}},
    LineCase{"negative_gives_five", "Bob", "!top -3", {kTopFive}},
    LineCase{"word_gives_five", "Bob", "!top all", {kTopFive}},
    LineCase{"blank_after_number_gives_five", "Bob", "!top 3 ", {kTopFive}},
    LineCase{"empty_argument_gives_five", "Bob", "!top ", {kTopFive}},
    LineCase{"in_capitals", "Bob", "!TOP 1", {"send:Best: 1. Bob (12)"}},
    LineCase{"tops_is_no_command", "Bob", "!tops", {}},
    LineCase{"top_full_stop_is_no_command", "Bob", "!top.", {}},
    LineCase{"not_at_line_start", "Bob", "see !top", {}},
    LineCase{"ban_mark_below_level", "Mal", "!top", {}}
), CaseName());

TEST_F(TopCommand, EmptyTableMissingTemplateAndLevel)
{
    // Nobody with a positive score, or no score table at all.
    m_dir.write("userscores.ini", {"[UserScores]", "Dave=0", "Eve=-3"});
    EXPECT_EQ(run("Bob", "!top"), QStringList{"send:Best: nobody yet"});
    // A missing table must read like one without positive scores. The record is not cleared before
    // the next command, so the reply is expected twice.
    QFile::remove(m_dir.path() + "/userscores.ini");
    EXPECT_EQ(run("Bob", "!top 2"), (QStringList{"send:Best: nobody yet", "send:Best: nobody yet"}));
    m_host.events.clear();

    m_dir.write("userscores.ini", kLeaderboard);
    m_dir.write("config.ini", config("!", {}));
    // A template that is not there falls back to the built-in text; one that is there but empty,
    // as set next, silences the reply.
    EXPECT_EQ(run("Bob", "!top 2"), QStringList{"send:Top scores: 1. Bob (12), 2. Oz (9)"});
    m_host.events.clear();
    m_dir.write("config.ini", config("!", {"Top="}));  // present but empty: silent
    EXPECT_EQ(run("Bob", "!top 2"), QStringList{});

    // Without a level the owner alone may ask.
    m_dir.write("config.ini", config("!", {"Top=*list*"}));
    m_dir.write("commands.ini", kAccessList);
    EXPECT_EQ(run("Bob", "!top 1"), QStringList{});
    EXPECT_EQ(run("Boss", "!top 1"), QStringList{"send:1. Bob (12)"});
}

// The players' commands, with the templates' own texts (config.ini has none)
// and a clock on Thursday 17 December 2026, in ISO week 51.
class PlayerCommands : public CommandInterpreterTest
{
protected:
    // Bob and Cy are level at 12 so that ranks in a tie are tested, and the week before holds a
    // higher score, 50, which must not show in this week's top.
    void SetUp() override
    {
        CommandInterpreterTest::SetUp();
        m_dir.write("commands.ini", kAccessList + QStringList{"skip=0", "stats=0", "report=0", "top=0"});
        m_dir.write("config.ini", config("!", {}));
        m_dir.write("userscores.ini", {"[UserScores]", "Bob=12", "Ann=3", "Cy=12"});
        m_dir.write("stats.ini", {"[Answers]", "Bob=7", "[BestRun]", "Bob=3", "[Fastest]", "Bob=5450",
                                  "[Week 2026-W51]", "Ann=4", "Bob=2", "[Month 2026-12]", "Bob=9", "Ann=4",
                                  "[Week 2026-W50]", "Old=50"});
    }

    // Unlike run(), clears the record first, so the result is this command's alone. It speaks to
    // m_players, the interpreter with the fake clock, and can send the line as a whisper.
    QStringList say(const char *speaker, const char *text, Said said = Said::InChannel)
    {
        m_host.events.clear();
        m_players.ProcessCommand(speaker, 0, text, 0, 0, said);
        return m_host.events;
    }

    // Declared before the interpreter that is given it, so that it exists by then. A test moves
    // the time by setting its fields.
    FakeGameClock m_clock;
    // A second interpreter on the same files and host as the fixture's own. Commands about a day,
    // week, month or year have to go through this one, or the result would hang on the date of the
    // run.
    CommandInterpreter m_players{m_files, m_host, m_clock};
};

TEST_F(PlayerCommands, StatsTopsAndReports)
{
    // The fastest answer is stored in milliseconds and told in seconds with one decimal, 5450 as
    // 5.5. Bob and Cy both have 12 points, yet stats gives them ranks 1 and 2 while the top gives
    // both 1. "week" and "month" must be whole words: "weekly" is read as an argument that is no
    // number and gets the all-time top.
    const struct
    {
        const char *speaker;
        const char *text;
        QStringList expected;
    } cases[] = {
        {"Bob", "!stats", {"send:Bob: 12 points, rank 1, 7 answers, best run 3, fastest 5.5 s"}},
        // What a player has not got yet is left out, not shown as "-".
        {"Bob", "!STATS cy", {"send:cy: 12 points, rank 2, 0 answers"}},
        {"Bob", "!stats Zed", {"send:Zed: 0 points, 0 answers"}},
        {"Bob", "!statsx", {}},
        {"Mal", "!stats", {}},
        {"Bob", "!top week", {"send:Top this week: 1. Ann (4), 2. Bob (2)"}},
        {"Bob", "!TOP Month 1", {"send:Top this month: 1. Bob (9)"}},
        {"Bob", "!top week 11", {"send:Top this week: 1. Ann (4), 2. Bob (2)"}},
        {"Bob", "!top weekly", {"send:Top scores: 1. Bob (12), 1. Cy (12), 3. Ann (3)"}},
        {"Bob", "!report the answer is wrong", {"report:Bob:the answer is wrong", "send:Thanks Bob, noted."}},
        {"Bob", "!report", {}},
        {"Bob", "!report \t ", {}},
        {"Mal", "!report spam", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(say(c.speaker, c.text), c.expected) << c.text;

    m_host.reportNoted = false;  // reported already: no thanks again
    // The host is still handed the report, as it is the host that knows whether it is a repeat;
    // only the thanks is left out.
    EXPECT_EQ(say("Bob", "!report again"), QStringList{"report:Bob:again"});
}

// The clauses left out are those of the operator's own template, however
// it orders and separates them.
TEST_F(PlayerCommands, StatsLeaveOutTheClausesOfWhatIsMissing)
{
    // A clause goes with its words and its separator: for Zed "fastest *fastest* s;", "rank
    // *rank*" and "run *row*" vanish whole. A score of 0 is a value and not a missing one, so its
    // clause stays.
    m_dir.write("config.ini", config("!", {"Stats=fastest *fastest* s; *user*, rank *rank*; *score* points, "
                                           "run *row*"}));
    EXPECT_EQ(say("Bob", "!stats"), QStringList{"send:fastest 5.5 s; Bob, rank 1; 12 points, run 3"});
    EXPECT_EQ(say("Bob", "!stats Zed"), QStringList{"send:Zed; 0 points"});
}

TEST_F(PlayerCommands, TopsOfTheDayAndTheYearFollowTheClockPastMidnightAndNewYear)
{
    // Sections on both sides of midnight and New Year. Each differs in who leads, so a reply taken
    // from the wrong day or year cannot pass for the right one.
    m_dir.write("stats.ini", {"[Day 2026-12-31]", "Ann=3", "Bob=5", "[Day 2027-01-01]", "Cy=1",
                              "[Year 2026]", "Ann=40", "Bob=30", "Cy=50", "[Year 2027]", "Cy=1"});
    // Without their templates the new tops say their built-in texts.
    m_clock.local = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(say("Bob", "!top day"), QStringList{"send:Top today: 1. Bob (5), 2. Ann (3)"});
    EXPECT_EQ(say("Bob", "!top year"), QStringList{"send:Top this year: 1. Cy (50), 2. Ann (40), 3. Bob (30)"});

    m_dir.write("config.ini", config("!", {"TopDay=Today: *list*", "TopYear=This year: *list*"}));
    const struct
    {
        QDateTime now;
        const char *text;
        QStringList expected;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "!top day", {"send:Today: 1. Bob (5), 2. Ann (3)"}},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "!TOP Year 2",
         {"send:This year: 1. Cy (50), 2. Ann (40)"}},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0)), "!top day", {"send:Today: 1. Cy (1)"}},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0)), "!top year 9", {"send:This year: 1. Cy (1)"}},
        {QDateTime(QDate(2027, 1, 2), QTime(12, 0)), "!top day", {"send:Today: nobody yet"}},
        {QDateTime(QDate(2027, 1, 2), QTime(12, 0)), "!top daily", {"send:Top scores: 1. Bob (12), 1. Cy (12), 3. Ann (3)"}},
        {QDateTime(QDate(2027, 1, 2), QTime(12, 0)), "!top yearly 1", {"send:Top scores: 1. Bob (12), 1. Cy (12), 3. Ann (3)"}},
    };
    for (const auto &c : cases) {
        // The files stay the same and only the clock moves, so a new day's top begins by itself,
        // without anything being reset. On 2 January there is no section for the day, and the
        // reply is "nobody yet".
        m_clock.local = c.now;
        EXPECT_EQ(say("Bob", c.text), c.expected) << c.text << " at " << qPrintable(c.now.toString(Qt::ISODate));
    }
    // The names are the players' own: the reply leaves as a reply, which the
    // send path never lets become a command, whatever they hold.
    m_dir.write("config.ini", config("!", {"TopDay=*list*"}));
    // The clock still stands at 2 January from the last case, so the day written here is today.
    m_dir.write("stats.ini", {"[Day 2027-01-02]", "/ban Ann=2"});
    EXPECT_EQ(say("Bob", "!top day"), QStringList{"send:1. /ban Ann (2)"});
    EXPECT_EQ(m_host.origins.last(), "reply to Bob");
}

TEST_F(PlayerCommands, SkipVotesAreAnsweredUntilOnePasses)
{
    // Of the three answers a host can give, one is told in the channel: a vote that counted and
    // did not yet pass, with its tally of 1 of 3. The vote is put to the host in each case.
    const struct
    {
        SkipVote vote;
        QStringList expected;
    } cases[] = {
        {{true, false, 1, 3}, {"skip:Bob", "send:1 of 3 votes to skip"}},
        {{true, true, 3, 3}, {"skip:Bob"}},    // the time-up says it
        {{false, false, 0, 0}, {"skip:Bob"}},  // no question, or a second vote
    };
    for (const auto &c : cases) {
        m_host.skipVote = c.vote;
        EXPECT_EQ(say("Bob", "!skip"), c.expected);
    }
    EXPECT_EQ(say("BOSS", "!skip"), QStringList{"skip:BOSS (owner)"});
    EXPECT_EQ(say("Bob", "!skip now"), QStringList{});
    // Mal's -1 is below the level 0 of skip, so the host is not asked.
    EXPECT_EQ(say("Mal", "!skip"), QStringList{});
    // A whisper can come from anyone on the server, in the channel or not.
    m_host.skipVote = {true, false, 1, 3};
    // The host is set to an answer that would be told in the channel, so the empty record shows
    // that a whispered vote is not counted at all. The owner is no exception.
    EXPECT_EQ(say("Bob", "!skip", Said::ByWhisper), QStringList{});
    EXPECT_EQ(say("BOSS", "!skip", Said::ByWhisper), QStringList{});
}

TEST_F(PlayerCommands, StartOfASetThatDoesNotExistSaysSo)
{
    // The name is tried with the host first and the reply follows its refusal, hence the order of
    // the two entries.
    EXPECT_EQ(say("Bob", "!start nosuchset"),
              (QStringList{"start:nosuchset", "send:There is no question set nosuchset."}));
    EXPECT_EQ(m_host.origins.last(), "reply to Bob");
    EXPECT_EQ(say("Bob", "!start trivia"), QStringList{"start:trivia"});
    // The name is the user's text: it never turns the reply into a command.
    m_dir.write("config.ini", config("!", {"NoSet=*set*?"}));
    EXPECT_EQ(say("Bob", "!start nosuchset"), (QStringList{"start:nosuchset", "send:nosuchset?"}));
    // The last word holds no digit, so the whole text is taken as a set's name and not as a match.
    EXPECT_EQ(say("Bob", "!start /ban Ann"), (QStringList{"start:/ban Ann", "send:/ban Ann?"}));
}

// The four texts PassesLevelTest is given, as they come from the files and the chat. Levels stay
// texts here because what is no number must be refused, and a conversion to 0 would let it through
// where 0 is required.
struct LevelCase
{
    const char *name;
    const char *access;
    const char *required;
    const char *speaker;
    const char *owner;
    bool passes;
};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << c.name; }

class LevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelTest, Decides)
{
    const LevelCase &c = GetParam();
    EXPECT_EQ(PassesLevelTest(c.access, c.required, c.speaker, c.owner), c.passes);
}

// A level is a whole number from -32768 to 32767, with no plus sign and no fraction. One outside
// that range counts as none, so 32768 fails even against 0. Either side without a valid level
// refuses, which is why -5 does not admit an empty access. The owner passes before levels count,
// by the full name in any letter case, and an empty owner matches nobody in the table.
INSTANTIATE_TEST_SUITE_P(Levels, LevelTest, ::testing::Values(
    LevelCase{"equal", "5", "5", "Bob", "", true},
    LevelCase{"above", "9", "5", "Bob", "", true},
    LevelCase{"below", "4", "5", "Bob", "", false},
    LevelCase{"negative_levels", "-3", "-4", "Bob", "", true},
    LevelCase{"ban_mark_vs_zero", "-1", "0", "Bob", "", false},
    LevelCase{"range_ends", "-32768", "-32768", "Bob", "", true},
    LevelCase{"top_of_range", "32767", "32767", "Bob", "", true},
    LevelCase{"access_beyond_range", "32768", "0", "Bob", "", false},
    LevelCase{"missing_command_level", "32767", "n/a", "Bob", "", false},
    LevelCase{"empty_command_level", "5", "", "Bob", "", false},
    LevelCase{"empty_access", "", "-5", "Bob", "", false},
    LevelCase{"text_access", "abc", "0", "Bob", "", false},
    LevelCase{"plus_sign_is_no_number", "+5", "0", "Bob", "", false},
    LevelCase{"fraction_is_no_number", "5.0", "0", "Bob", "", false},
    LevelCase{"owner_any_case", "n/a", "n/a", "BoSS", "bOss", true},
    LevelCase{"owner_is_exact_name", "n/a", "0", "Boss2", "Boss", false},
    LevelCase{"no_owner_set", "n/a", "0", "Bob", "", false}
), CaseName());

struct StartCase
{
    const char *name;
    const char *text;
    // Needed because the host does not judge the target itself: a case with a bad one has to say
    // BadMatchTo here.
    Started started;  // what the host says of a match
    QStringList expected;
};

void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class StartForms : public CommandInterpreterTest, public ::testing::WithParamInterface<StartCase>
{
protected:
    void SetUp() override
    {
        CommandInterpreterTest::SetUp();
        m_dir.write("config.ini", config("!", {"NoSet=No set *set*.", "MatchUsage=Type !start SET N."}));
        // A set whose own name ends in a number. It has to exist as a file for "!start season 2"
        // to mean the set and not a match to 2 on a set "season".
        m_dir.write("questions/season 2.dat", {"[Questions]", "Questions=0"});
    }
};

TEST_P(StartForms, TheLastWordIsTheMatchWhenItHoldsADigit)
{
    const StartCase &c = GetParam();
    m_host.matchStarted = c.started;
    // Read as UTF-8, since the case with a fullwidth digit writes it as bytes.
    EXPECT_EQ(run("Bob", QString::fromUtf8(c.text)), c.expected);
}

// The interpreter only splits the line: a last word with a digit in it is the target, and the
// blanks before it are dropped. Whether it is a usable number is the host's decision, so "1e3" is
// passed on as typed and the usage is told after the refusal. An existing set with the whole name
// comes first.
INSTANTIATE_TEST_SUITE_P(Start, StartForms, ::testing::Values(
    StartCase{"set_and_n", "!start quiz 10", Started::Yes, {"match:quiz:10"}},
    StartCase{"blanks_before_n", "!start quiz   7", Started::Yes, {"match:quiz:7"}},
    StartCase{"set_of_two_words_and_n", "!start world cup 5", Started::Yes, {"match:world cup:5"}},
    StartCase{"no_digit_is_part_of_the_name", "!start world cup", Started::Yes,
              {"start:world cup", "send:No set world cup."}},
    // (The host here starts quiz and trivia alone; the set is there, but
    // holds no question.)
    StartCase{"a_set_named_so_starts_whole", "!start season 2", Started::Yes,
              {"start:season 2", "send:The set season 2 has no questions."}},
    StartCase{"bad_n_is_told_the_usage", "!start quiz 1e3", Started::BadMatchTo,
              {"match:quiz:1e3", "send:Type !start SET N."}},
    StartCase{"fullwidth_n", "!start quiz \xEF\xBC\x95", Started::BadMatchTo,
              {"match:quiz:\xEF\xBC\x95", "send:Type !start SET N."}},
    StartCase{"no_such_set_names_it", "!start nosuch 5", Started::NoSet, {"match:nosuch:5", "send:No set nosuch."}}
), CaseName());

TEST_F(CommandInterpreterTest, ScoreInAMatchTellsTheMatchPointsAndTheTotal)
{
    m_dir.write("config.ini",
                config("!", kTemplates + QStringList{"MatchScore=*user*: *points*/*target*, *score* in all"}));
    EXPECT_EQ(run("Bob", "!score"), QStringList{"send:Bob has 12"}) << "no match runs";
    m_host.events.clear();
    // Having a value at all is what tells that a match runs; 20 is its target. Bob's 6 points
    // below are separate from his 12 in userscores.ini, and the reply shows both.
    m_host.standing = 20;
    m_host.standings.insert("bob", 6);
    EXPECT_EQ(run("Bob", "!score"), QStringList{"send:Bob: 6/20, 12 in all"});
    m_host.events.clear();
    // Ann has a score in all but no points in this match yet, so she is shown with 0 rather than
    // left to the reply used outside a match.
    EXPECT_EQ(run("Bob", "!score Ann"), QStringList{"send:Ann: 0/20, 3 in all"});
    m_host.events.clear();
    // With its template left empty, the score is told as outside a match.
    m_dir.write("config.ini", config("!", kTemplates + QStringList{"MatchScore="}));
    // An empty MatchScore does not silence the command, as an empty Top or Kick does; the Score
    // template takes over while the match still runs.
    EXPECT_EQ(run("Bob", "!score"), QStringList{"send:Bob has 12"});
}

} // namespace
