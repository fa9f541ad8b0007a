// Hostile names, command arguments, set names and chat lines through the
// chat-line handler and the interpreter, on a program directory inside a
// watched parent folder. Also the profile-file cases that hostile names
// reach: names the file's code page cannot hold, section names with '='.
#include "DataFiles.h"
#include "FileBytes.h"
#include "ProfileShape.h"
#include "QuestionTimer.h"
#include "SendQueue.h"
#include "TriviaGame.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every path under `root` with its size, sorted.
QStringList listing(const QString &root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        all << it.filePath().mid(root.size());
    }
    all.sort();
    return all;
}

const char *const kDataFiles[] = {"config.ini", "commands.ini", "userscores.ini", "awards.ini", "questions/trivia.dat"};

// A program directory "prog" inside a parent folder that nothing may touch;
// a decoy set sits beside the program directory, where "../" would lead.
class HostileChat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(parent.isValid());
        writeBytes(dir + "/config.ini",
                   "[BotSettings]\r\nTrigger=!\r\nOwner=Operator\r\n\r\n[Strings]\r\nScore=*user* has *score*.\r\n"
                   "Whois=*user* has access *access*.\r\nKick=/kick *user*\r\nBan=/ban *user*\r\n"
                   "Start=Started.\r\nQuestion=Q: *question*\r\nUserAnswer=*user* got it.\r\n");
        writeBytes(dir + "/commands.ini", "[UserAccess]\r\nAlice=9\r\nTrudy=-1\r\n\r\n[Commands]\r\nscore=0\r\n"
                                          "whois=0\r\nstart=5\r\nstop=5\r\nkick=5\r\nban=5\r\njoin=9\r\nsay=9\r\n");
        writeBytes(dir + "/userscores.ini", "[UserScores]\r\nAlice=3\r\n");
        writeBytes(dir + "/awards.ini", "[Score]\r\n5=Bronze\r\n");
        writeBytes(dir + "/questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Q?\r\nAnswer1=yes\r\n");
        writeBytes(parent.path() + "/decoy.dat", "[Questions]\r\nQuestions=1\r\nQuestion1=Stolen?\r\nAnswer1=x\r\n");
        before = listing(parent.path());
        for (const char *f : kDataFiles) {
            bool ok = false;
            sections << profileSections(dir + '/' + QLatin1String(f), ok).join(u'|');
        }
    }

    // What reaches the server for each Send: the connection's own split.
    void send(const QString &text, const LineOrigin &origin)
    {
        for (const QString &line : splitOutgoing(text, {}, {}, origin.mayCommand).lines)
            wire << line;
    }

    void expectNothingEscaped()
    {
        EXPECT_EQ(listing(parent.path()), before);
        for (int i = 0; i < int(std::size(kDataFiles)); ++i) {
            bool ok = false;
            EXPECT_EQ(profileSections(dir + '/' + QLatin1String(kDataFiles[i]), ok).join(u'|'), sections.at(i))
                << kDataFiles[i];
            EXPECT_TRUE(ok) << kDataFiles[i];
        }
        for (const QString &line : wire) {
            for (QChar c : line)
                EXPECT_GE(c.unicode(), 0x20) << qPrintable(line);
            if (line.startsWith(u'/')) {
                EXPECT_TRUE(line.startsWith("/kick ") || line.startsWith("/ban ") || line.startsWith("/join "))
                    << qPrintable(line);
            }
        }
    }

    QTemporaryDir parent;
    QString dir = parent.path() + "/prog";
    QStringList before, sections, wire;
    const DataFiles files{dir};
    ManualQuestionTimer timer;
    ImmediateChannel channel{[this](const QString &t, const LineOrigin &o) { send(t, o); }};
    TriviaGame game{files, timer, channel, nullptr, [] { return 0.5; }};
};

const QString kLong = QString(5000, u'A');
const QString kNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
const QString kNotUtf8 = QString::fromLatin1("\xff\xfe\xe9\x80");

struct Hostile
{
    const char *name;
    QString text;  // typed by Alice, a listed user of level 9
};

class HostileLines : public HostileChat, public ::testing::WithParamInterface<Hostile>
{
};

TEST_P(HostileLines, StayInsideTheProgramDirectoryAndSendOnlyWhatIsAllowed)
{
    game.UserTalk("Alice", 0, GetParam().text, 0, 0);
    game.interpreter().ProcessCommand("Alice", 0, GetParam().text, 0, 0);  // as a whisper
    expectNothingEscaped();
}

const Hostile kHostile[] = {
    {"BanWithEquals", "!ban Bob=9"},
    {"BanWithSection", "!ban [UserAccess]"},
    {"BanWithSectionAfterBreak", "!ban Bob\r\n[Commands]\r\nsay=0"},
    {"BanWithSemicolon", "!ban ;Bob"},
    {"BanWithNul", "!ban " + kNul},
    {"BanVeryLong", "!ban " + kLong},
    {"BanNotUtf8", "!ban " + kNotUtf8},
    {"ScoreWithBreak", "!score x\n/ban Bob"},
    {"ScoreLeadingControl", "!score \x01/ban Bob"},
    {"WhoisLeadingSlash", "!whois /designate Bob"},
    {"WhoisWithBracket", "!whois ]["},
    {"KickWithBreak", "!kick Bob\r\n/ban Alice"},
    {"KickWithSlashes", "!kick Bob /ban Alice"},
    {"SayLeadingSlash", "!say /ban Bob"},
    {"SayBlanksThenSlash", "!say  \t/ban Bob"},
    {"SayControlThenSlash", "!say \x01/ban Bob"},
    {"SayBreakThenSlash", "!say hi\n/ban Bob"},
    {"SayVeryLongThenSlash", "!say " + kLong + "/ban Bob"},
    {"SayNul", "!say " + kNul + "/ban"},
    {"StartParentFolder", "!start ../decoy"},
    {"StartAbsolute", "!start /etc/passwd"},
    {"StartBackslash", "!start ..\\decoy"},
    {"StartNul", "!start trivia" + QString(QChar(0)) + "/../../decoy"},
    {"JoinWithBreak", "!join Home\n/ban Bob"},
    {"HtmlAndEscapes", "<b>bold</b> <img src=x> \x1b[31mred\x1b[0m &amp;"},
};
INSTANTIATE_TEST_SUITE_P(Table, HostileLines, ::testing::ValuesIn(kHostile),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostileChat, ParentFolderSetsNeverStart)
{
    for (const QString &set : QStringList{"../decoy", "..\\decoy", "/etc/passwd", parent.path() + "/decoy", "..", "."})
        game.StartTrivia(set);
    game.tick();
    for (const QString &line : wire)
        EXPECT_FALSE(line.contains("Stolen")) << qPrintable(line);
    expectNothingEscaped();
}

// ---------------------------------------------------------------------------
// Profile files under hostile names.

class HostileProfile : public ::testing::Test
{
protected:
    void SetUp() override { modINI::setCacheEnabled(true); }
    void TearDown() override { modINI::setCacheEnabled(true); }

    // What a fresh read of the disk says, not the copy kept since the write.
    QString onDisk(const QString &section, const QString &key)
    {
        modINI::setCacheEnabled(false);
        const QString v = ReadINI(section, key, "missing", file);
        modINI::setCacheEnabled(true);
        return v;
    }

    QTemporaryDir dir;
    QString file = dir.filePath("userscores.ini");
};

// Windows-1252 file (its "é" alone is no UTF-8): a name outside that code
// page used to be stored as "?" and share a score with every such name.
TEST_F(HostileProfile, NameOutsideTheCodePageKeepsItselfAndTheOthers)
{
    writeBytes(file, "[UserScores]\r\nJos\xe9=5\r\n\xc3\xa9t\xc3\xa9=2\r\n?ukasz=7\r\n");
    WriteINI("UserScores", QString::fromUtf8("Łukasz"), "1", file);
    EXPECT_EQ(onDisk("UserScores", QString::fromUtf8("Łukasz")), "1");
    EXPECT_EQ(onDisk("UserScores", "?ukasz"), "7");
    EXPECT_EQ(onDisk("UserScores", QString::fromLatin1("Jos\xe9")), "5");
    EXPECT_EQ(onDisk("UserScores", QString::fromLatin1("\xc3\xa9t\xc3\xa9")), "2");
}

// Overwriting the one byte that kept the file from reading as UTF-8 used to
// turn every other accented name into another one.
TEST_F(HostileProfile, LastCodePageByteOverwrittenKeepsOtherNames)
{
    writeBytes(file, "[UserScores]\r\nJos\xe9=5\r\n\xc3\xa9t\xc3\xa9=2\r\n");
    modINI::removeKey("UserScores", QString::fromLatin1("Jos\xe9"), file);
    EXPECT_EQ(onDisk("UserScores", QString::fromLatin1("\xc3\xa9t\xc3\xa9")), "2");
    writeBytes(file, "[UserScores]\r\nJos\xe9=5\r\n\xc3\xa9t\xc3\xa9=2\r\n");
    onDisk("UserScores", "x");
    WriteINI("UserScores", QString::fromLatin1("Jos\xe9"), "6", file);
    EXPECT_EQ(onDisk("UserScores", QString::fromLatin1("\xc3\xa9t\xc3\xa9")), "2");
}

// A section name with '=' wrote a line that reads as a key, so its key
// landed in the section above.
TEST_F(HostileProfile, SectionNameWithEqualsIsRefused)
{
    writeBytes(file, "[UserScores]\r\nBob=1\r\n");
    EXPECT_FALSE(modINI::writeChecked("a=b", "Alice", "9", file));
    EXPECT_EQ(onDisk("UserScores", "Alice"), "missing");
    EXPECT_EQ(readBytes(file), QByteArray("[UserScores]\r\nBob=1\r\n"));
}

// Every command that echoes a player's text, with characters that the
// Windows code page's transliteration turns into "/" (or "\"), blanks and
// control characters in front, and a long argument whose cut puts "/" at
// the start of the second piece: whatever the encoding, no piece the real
// send queue lets out is a server command unless its template is one.
struct Smuggled
{
    const char *name;
    QString argument;
};

const QString kFiller = QString(150, u'a') + u' ';
const Smuggled kSmuggled[] = {
    {"FullwidthSolidus", QStringLiteral("\uff0fban erin")},
    {"FractionSlash", QStringLiteral("\u2044join Elsewhere")},
    {"DivisionSlash", QStringLiteral("\u2215kick erin")},
    {"SetMinus", QStringLiteral("\u2216ban erin")},
    {"BlanksFirst", QStringLiteral("   \uff0fban erin")},
    {"ControlFirst", QStringLiteral("\x01\t/ban erin")},
    {"PlainSlash", QStringLiteral("/ban erin")},
    {"SlashStartsSecondPiece", kFiller + QStringLiteral("\uff0fban erin ") + QString(60, u'b')},
    {"PlainSlashStartsSecondPiece", kFiller + QStringLiteral("/ban erin ") + QString(60, u'b')},
};

const char *const kEchoingCommands[] = {"!score ", "!whois ", "!stats ", "!say ",  "!report ",
                                        "!start ", "!kick ",  "!ban ",   "!join ", "!top "};

class SmuggledCommands
    : public ::testing::TestWithParam<std::tuple<ChatEncoding::Kind, Smuggled>>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QByteArray hostile = std::get<1>(GetParam()).argument.toUtf8();
        writeBytes(dir + "/config.ini",
                   "[BotSettings]\r\nTrigger=!\r\nOwner=Operator\r\n\r\n[Strings]\r\n"
                   "Score=*user* has *score* points.\r\nWhois=*user* has access *access*.\r\n"
                   "Stats=*user*: *score* points, rank *rank*\r\nReport=Thanks, *user*.\r\n"
                   "NoSet=*set*? There is no such set.\r\nTop=*list*\r\nKick=/kick *user*\r\nBan=/ban *user*\r\n"
                   "Start=Started.\r\nQuestion=*question*\r\nHint=*hint*\r\nTimeUp=*answer*\r\n"
                   "UserAnswer=*answer* by *user*\r\n");
        writeBytes(dir + "/commands.ini", "[UserAccess]\r\nAlice=9\r\n\r\n[Commands]\r\nscore=0\r\nwhois=0\r\n"
                                          "stats=0\r\nsay=0\r\nreport=0\r\nstart=0\r\nkick=0\r\nban=0\r\n"
                                          "join=0\r\ntop=0\r\n");
        // A player whose name is the attack tops the table.
        writeBytes(dir + "/userscores.ini", "[UserScores]\r\n" + hostile + "=99\r\nAlice=3\r\n");
        writeBytes(dir + "/questions/trivia.dat",
                   "[Questions]\r\nQuestions=1\r\nQuestion1=" + hostile + "\r\nAnswer1=" + hostile + "\r\n");
        queue.setEncoding(std::get<0>(GetParam()));
        channel.chatEncoding = std::get<0>(GetParam());
        queue.setClock([this] { return now; });
        QObject::connect(&queue, &SendQueue::lineReady, [this](const QByteArray &line, const LineOrigin &origin) {
            sent.push_back({line, origin});
        });
    }

    // Lets every waiting piece out, on the queue's own schedule.
    void drain()
    {
        for (int guard = 0; queue.pending() > 0 && guard < 1000; ++guard) {
            const qint64 due = queue.nextDue();
            ASSERT_NE(due, SendQueue::kNever);
            now = qMax(now, due);
            queue.pump();
        }
        ASSERT_EQ(queue.pending(), 0);
    }

    QTemporaryDir root;
    QString dir = root.path();
    const DataFiles files{dir};
    ManualQuestionTimer timer;
    SendQueue queue;
    qint64 now = 0;
    std::vector<std::pair<QByteArray, LineOrigin>> sent;
    ImmediateChannel channel{[this](const QString &t, const LineOrigin &o) { queue.enqueueText(t, o); }};
    TriviaGame game{files, timer, channel, nullptr, [] { return 0.5; }};
};

TEST_P(SmuggledCommands, NeverLeaveAsServerCommands)
{
    const QString argument = std::get<1>(GetParam()).argument;
    for (const char *command : kEchoingCommands) {
        game.UserTalk("Alice", 0, QLatin1String(command) + argument, 0, 0);
        drain();
    }
    game.UserTalk("Alice", 0, QStringLiteral("!start trivia"), 0, 0);
    for (int tick = 0; tick < 6; ++tick) {
        drain();
        game.tick();
    }
    game.UserTalk("Alice", 0, argument, 0, 0);  // the answer itself
    drain();

    int commands = 0;
    for (const auto &[bytes, origin] : sent) {
        if (!IsServerCommand(bytes))
            continue;
        ++commands;
        EXPECT_TRUE(origin.mayCommand) << bytes.constData();
        EXPECT_TRUE(bytes.startsWith("/kick ") || bytes.startsWith("/ban ") || bytes.startsWith("/join "))
            << bytes.constData();
    }
    // The kick, the ban and the join, whose templates are commands (when
    // they are short enough to go at all).
    EXPECT_LE(commands, 3);
    EXPECT_GT(sent.size(), size_t(10));
}

// The lines of the other kinds of question carry the set's text and the
// players' names as a plain question's do: a KAOS question of the attack,
// its answer found by a player named for it and an answer missed, and a
// scramble of it, whose punctuation stays where it was.
TEST_P(SmuggledCommands, KindsOfQuestionNeverSayServerCommands)
{
    const QString argument = std::get<1>(GetParam()).argument;
    const QByteArray hostile = argument.toUtf8();
    writeBytes(dir + "/config.ini",
               "[BotSettings]\r\nTrigger=!\r\n\r\n[Strings]\r\nStart=Started.\r\nHint=*hint*\r\n"
               "UserAnswer=*answer* by *user*\r\nTimeUp=*answer*\r\nKaosQuestion=*question*\r\n"
               "KaosFound=*answer* by *user*\r\nKaosMissed=*answer*\r\nScramble=*scramble* *question*\r\n");
    const std::pair<const char *, QByteArray> kinds[] = {{"kaos", hostile + ";zzz;" + hostile + " two"},
                                                         {"scramble", hostile}};
    for (const auto &[kind, answer] : kinds) {
        SCOPED_TRACE(kind);
        writeBytes(dir + "/questions/trivia.dat", "[Questions]\r\nQuestions=1\r\nUserHints=yes\r\nQuestion1="
                                                      + hostile + "\r\nAnswer1=" + answer + "\r\nKind1=" + kind
                                                      + "\r\n");
        sent.clear();
        game.UserTalk("Alice", 0, QStringLiteral("!start trivia"), 0, 0);
        drain();
        game.tick();  // the question
        drain();
        game.UserTalk(argument, 0, argument, 0, 0);
        game.UserTalk(argument, 0, QStringLiteral("zzz"), 0, 0);
        for (int tick = 0; tick < 4; ++tick) {  // the hints, the time-up
            drain();
            game.tick();
        }
        drain();
        for (const auto &[bytes, origin] : sent)
            EXPECT_FALSE(IsServerCommand(bytes)) << bytes.constData();
        // A long attack is cut to its first 127 characters, all "a": no
        // scramble can be made of that, and the game stops at once.
        if (argument.size() < 100 || QLatin1String(kind) == QLatin1String("kaos")) {
            EXPECT_GE(sent.size(), size_t(4));
        }
    }
}

// A match's lines carry players' names too: the winner's, the top three's,
// and the name asked for by !score.
TEST_P(SmuggledCommands, MatchLinesNeverLeaveAsServerCommands)
{
    const QString argument = std::get<1>(GetParam()).argument;
    writeBytes(dir + "/config.ini",
               "[BotSettings]\r\nTrigger=!\r\n\r\n[Strings]\r\nQuestion=*question*\r\n"
               "UserAnswer=*user* +*points*\r\nMatchScore=*user*: *points* of *target*, *score*\r\n"
               "MatchWon=*user* wins with *points*: *top*\r\nMatchUsage=Type !start SET N.\r\n"
               "[Game]\r\nPoints=5\r\n");
    writeBytes(dir + "/questions/trivia.dat",
               "[Questions]\r\nQuestions=1\r\nQuestion1=" + argument.toUtf8() + "\r\nAnswer1=paris\r\n");
    game.UserTalk("Alice", 0, QStringLiteral("!start trivia ") + argument + QStringLiteral(" 9"), 0, 0);
    game.UserTalk("Alice", 0, QStringLiteral("!start trivia 9"), 0, 0);
    ASSERT_TRUE(game.match().has_value());
    drain();
    game.tick();
    drain();
    game.UserTalk("Alice", 0, QStringLiteral("!score ") + argument, 0, 0);
    game.UserTalk(argument, 0, QStringLiteral("paris"), 0, 0);  // 5 of 9
    drain();
    for (int tick = 0; tick < 2 && game.running(); ++tick) {
        game.tick();
        drain();
    }
    game.UserTalk(argument, 0, QStringLiteral("paris"), 0, 0);  // 10: the match is won
    drain();
    EXPECT_FALSE(game.running()) << "the match was won";

    // A long name cuts the winner's line into pieces: each is checked.
    QByteArray all;
    for (const auto &[bytes, origin] : sent) {
        EXPECT_FALSE(IsServerCommand(bytes)) << bytes.constData();
        all += bytes;
    }
    EXPECT_TRUE(all.contains(" wins with 10: 1.")) << all.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmuggledCommands,
    ::testing::Combine(::testing::Values(ChatEncoding::Windows1252, ChatEncoding::Utf8), ::testing::ValuesIn(kSmuggled)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param) == ChatEncoding::Utf8 ? "Utf8_" : "Windows1252_")
               + std::get<1>(info.param).name;
    });

} // namespace
