// The open question counts what the channel heard: the hints an answer pays
// by are those the server has read, and what resume.ini keeps of it comes
// back whole, so that nothing is paid twice across a restart.
#include "ChannelSimulation.h"
#include "FakeQuestionTimer.h"
#include "GameOnAVirtualClock.h"
#include "KeptGame.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

const QStringList kConfig = {
    "[BotSettings]", "Trigger=!", "Owner=", "HintDelay=6000", "QuestionDelay=9000",
    "[Game]", "Points=5,3,2,1", "Resume=yes",
    "[Strings]",
    "Start=Trivia started!",
    "Stop=Trivia stopped.",
    "Question=Q: *question*",
    "Hint=Hint: *hint*",
    "TimeUp=Time is up! It was *answer*.",
    "UserAnswer=*user* got *answer* for *points*",
    "KaosQuestion=KAOS: *question* (*count*)",
    "KaosFound=*user* found *answer* for *points*, *left* left",
    "KaosMissed=Nobody found *answer*.",
    "MatchWon=*user* wins with *points*!",
};

const QStringList kBeatles = {
    "[Questions]", "Questions=1", "UserHints=yes",
    "Question1=Name a Beatle or an early one", "Answer1=John;Paul;George;Ringo;Pete;Stuart", "Kind1=kaos",
};

void Write(const QString &dir, const QString &name, const QStringList &lines)
{
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

QString Heard(const ChannelSimulation &sim)
{
    QStringList all;
    for (const auto &h : sim.heard)
        all << QStringLiteral("%1 %2%3").arg(h.ms).arg(h.text, h.refused ? QStringLiteral(" (refused)") : QString());
    return all.join(u'\n');
}

qint64 HeardAt(const ChannelSimulation &sim, const QString &start, int n = 1)
{
    return sim.heardAt([&](const ChannelSimulation::Heard &h) { return h.text.startsWith(start); }, n);
}

// A server that reads every line `latencyMs` after it was written, or
// refuses for its quota the lines `refuse` picks, as PvPGN answers the read
// the bot sends behind each line. `written` hears each line as it goes.
struct ReadingServer
{
    ReadingServer(ChannelSimulation &sim, std::function<bool(const QString &)> refuse, qint64 latencyMs = 400)
        : sim(sim), refuse(std::move(refuse))
    {
        sim.queue.setAwaitsAcknowledgement(true);
        QObject::connect(&sim.queue, &SendQueue::lineReady, &sim.queue,
                         [this, latencyMs](const QByteArray &line, const LineOrigin &) {
                             const QString text = this->sim.queue.encoding().decode(line);
                             const bool refused = this->refuse && this->refuse(text);
                             if (written)
                                 written(text);
                             this->sim.at(this->sim.now + latencyMs, [this, refused, text] {
                                 if (refused) {
                                     refusedLines << text;
                                     this->sim.queue.refuseInFlight();
                                 }
                                 this->sim.queue.acknowledge();
                             });
                         });
    }
    ChannelSimulation &sim;
    std::function<bool(const QString &)> refuse;
    std::function<void(const QString &)> written;
    QStringList refusedLines;
};

class HintsHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Write(m_dir.path(), "config.ini", kConfig);
        Write(m_dir.path(), "commands.ini",
              {"[UserAccess]", "Alice=5", "Bob=0", "Cy=0", "Di=0", "Ed=0", "[Commands]", "start=5", "stop=5",
               "hint=0"});
        Write(m_dir.path(), "questions/kaos.dat", kBeatles);
        Write(m_dir.path(), "questions/one.dat",
              {"[Questions]", "Questions=1", "UserHints=yes", "Question1=Capital of Australia?",
               "Answer1=Canberra"});
    }
    QString score(const QString &name) const
    {
        return ReadINI("UserScores", name, "0", m_dir.path() + "/userscores.ini");
    }

    ProgramDir m_dir;
};

// Four finds fill the quota just before the first hint is due: the hint
// waits in the queue, and a find typed meanwhile pays as one before any hint.
TEST_F(HintsHeard, AHintWaitingForTheQuotaPaysNothingOff)
{
    ChannelSimulation sim(m_dir.path());
    sim.talk(0, "Alice", "!start kaos");
    const QStringList finders = {"Bob", "Cy", "Di", "Ed"};
    const QStringList finds = {"john", "paul", "george", "ringo"};
    for (int i = 0; i < 4; ++i)
        sim.talk(10000 + 200 * i, finders[i], finds[i]);
    sim.talk(11500, "Alice", "pete");
    sim.runUntil(30000);

    const qint64 hint = HeardAt(sim, "Hint: ");
    ASSERT_GT(hint, 11500) << "the quota held the hint back past the find\n" << qPrintable(Heard(sim));
    EXPECT_GE(HeardAt(sim, "Alice found Pete for 5"), 0) << qPrintable(Heard(sim));
    EXPECT_EQ(score("Alice"), "5");
}

struct HintCase
{
    const char *name;
    bool askHint;       // Alice asks for one as soon as the question is heard
    int refusedHint;    // which hint line the server refuses once (from 1), 0 for none
    int answerAfterHint;  // Bob answers 1 s after this hint line first goes out
    const char *credit;   // the start of the credit heard
};

void PrintTo(const HintCase &c, std::ostream *os) { *os << c.name; }

class HintsPaid : public HintsHeard, public ::testing::WithParamInterface<HintCase> {};

// A hint pays off once the server has read it; one it refused shows nobody
// anything until it is said again and read, and a find in between pays as
// if it had not been given.
TEST_P(HintsPaid, ByTheHintsTheServerRead)
{
    const HintCase &c = GetParam();
    ChannelSimulation sim(m_dir.path());
    int hints = 0;
    ReadingServer server(sim, [&](const QString &text) {
        return text.startsWith("Hint: ") && ++hints == c.refusedHint;
    });
    int written = 0;
    server.written = [&](const QString &text) {
        if (text.startsWith("Q: ") && c.askHint)
            sim.talk(sim.now + 500, "Alice", "!hint");
        if (text.startsWith("Hint: ") && ++written == c.answerAfterHint)
            sim.talk(sim.now + 1000, "Bob", "canberra");
    };
    sim.talk(0, "Alice", "!start one");
    sim.runUntil(40000);

    EXPECT_EQ(server.refusedLines.size(), c.refusedHint > 0 ? 1 : 0) << qPrintable(Heard(sim));
    EXPECT_GE(HeardAt(sim, QString::fromUtf8(c.credit)), 0) << qPrintable(Heard(sim));
    // Nothing of the answered question comes after its credit.
    const qint64 credit = HeardAt(sim, "Bob got");
    const qint64 next = HeardAt(sim, "Q: ", 2);
    for (const auto &h : sim.heard)
        if (h.ms > credit && (next < 0 || h.ms < next) && h.text.startsWith("Hint: "))
            ADD_FAILURE() << "a hint after the credit:\n" << qPrintable(Heard(sim));
}

INSTANTIATE_TEST_SUITE_P(Cases, HintsPaid, ::testing::Values(
    HintCase{"timed_hint_read", false, 0, 1, "Bob got Canberra for 3"},
    HintCase{"timed_hint_refused", false, 1, 1, "Bob got Canberra for 5"},
    HintCase{"asked_hint_refused", true, 1, 1, "Bob got Canberra for 5"},
    // The hint asked for is read; the timed one after it is refused.
    HintCase{"asked_hint_read_timed_refused", true, 2, 2, "Bob got Canberra for 3"}
), CaseName());

struct CrossingCase
{
    const char *name;
    const char *refused;  // the server refuses every line that starts so
    const char *who;      // ... who, as soon as such a line is on its way,
    const char *says;     // ... says this, which ends the question
    const char *end;      // the start of the line that ends it
};

void PrintTo(const CrossingCase &c, std::ostream *os) { *os << c.name; }

class Crossings : public HintsHeard, public ::testing::WithParamInterface<CrossingCase> {};

// A line of the question on its way when the question ends, and that the
// server then refuses, is never said again: nothing of the question comes
// after its end (before the next question, if one comes).
TEST_P(Crossings, ARefusedLineOfAnEndedQuestionIsNeverSaidAgain)
{
    const CrossingCase &c = GetParam();
    const QString refused = QString::fromUtf8(c.refused);
    ChannelSimulation sim(m_dir.path());
    ReadingServer server(sim, [&](const QString &text) { return text.startsWith(refused); });
    server.written = [&](const QString &text) {
        if (text.startsWith(refused) && server.refusedLines.isEmpty())
            sim.talk(sim.now + 100, c.who, c.says);
    };
    sim.talk(0, "Alice", "!start one");
    sim.runUntil(40000);

    ASSERT_FALSE(server.refusedLines.isEmpty()) << qPrintable(Heard(sim));
    ASSERT_GE(HeardAt(sim, QString::fromUtf8(c.end)), 0) << qPrintable(Heard(sim));
    const qint64 again = HeardAt(sim, refused, 2);
    const qint64 next = refused == "Q: " ? -1 : HeardAt(sim, "Q: ", 2);
    EXPECT_TRUE(again < 0 || (next >= 0 && again > next)) << "said again after the end\n" << qPrintable(Heard(sim));
}

INSTANTIATE_TEST_SUITE_P(Cases, Crossings, ::testing::Values(
    CrossingCase{"question_crossed_by_the_stop", "Q: ", "Alice", "!stop", "Trivia stopped."},
    CrossingCase{"hint_crossed_by_the_winning_answer", "Hint: ", "Bob", "canberra", "Bob got Canberra for 5"}
), CaseName());

// ---------------------------------------------------------------------------
// Across a restart

class KeptQuestion : public GameOnAVirtualClock
{
protected:
    void SetUp() override
    {
        m_dir.write("config.ini", kConfig);
        m_dir.write("commands.ini", {"[UserAccess]", "Alice=5", "[Commands]", "start=5", "stop=5"});
        m_dir.write("questions/kaos.dat", kBeatles);
    }
    QString score(const QString &name) const { return m_files.score(name); }

};

// A run of the program after the one in the fixture, on the same folder.
struct NextRun
{
    NextRun(const DataFiles &files, qint64 from) : files(files)
    {
        timer.advanceTo(from);
        timer.onTick = [this] { game.tick(); };
    }
    const DataFiles &files;
    QStringList sent;
    QStringList log;
    FakeQuestionTimer timer;
    FakeGameClock clock{[this] { return timer.now(); }};
    ImmediateChannel channel{[this](const QString &text, const LineOrigin &) { sent << text; }};
    TriviaGame game{files, timer, channel, [this](const QString &a, quint32, const QString &, quint32) { log << a; },
                    [] { return 0.0; }, clock};
};

// Stopped in the middle of a question with several answers, the program
// asks it again at its next start: what was found stays found, in the match
// too, and pays nobody twice.
TEST_F(KeptQuestion, AFindPaysOnceAcrossARestart)
{
    for (const char *match : {"", " 12"}) {
        SCOPED_TRACE(*match ? "a match" : "a game");
        m_dir.write("userscores.ini", {"[UserScores]"});
        draws << 0.0;
        say(0, "Alice", QString("!start kaos") + match);
        m_timer.advanceTo(m_timer.now() + 5000);
        say(m_timer.now() + 100, "Alice", "john");
        m_game.suspend();
        EXPECT_EQ(score("Alice"), "5");

        NextRun next(m_files, m_timer.now() + 1000);
        next.game.homeChannelEntered();
        next.timer.advanceTo(next.timer.now() + 5000);
        ASSERT_TRUE(next.sent.contains("KAOS: Name a Beatle or an early one (6)")) << qPrintable(next.sent.join('\n'));
        next.sent.clear();
        next.game.UserTalk("Alice", 0x10, "john", 0, 0);
        EXPECT_TRUE(next.sent.isEmpty()) << "found before the restart: " << qPrintable(next.sent.join('\n'));
        next.game.UserTalk("Alice", 0x10, "paul", 0, 0);
        EXPECT_EQ(next.sent, QStringList{"Alice found Paul for 5, 4 left"});
        EXPECT_EQ(score("Alice"), "10");
        if (*match) {
            ASSERT_TRUE(next.game.match().has_value());
            EXPECT_EQ(next.game.match()->pointsOf("Alice"), 10);
        }
        next.game.StopTrivia();
        m_game.StopTrivia();
        takeSent();
    }
}

struct DamagedCase
{
    const char *name;
    QStringList question;  // the file's sections after [Game]
    const char *line;      // the one line the log gets
    const char *paulPays;  // Alice has found John already, if the file is kept
};

void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.name; }

class DamagedKeptQuestion : public KeptQuestion, public ::testing::WithParamInterface<DamagedCase> {};

// A question the file does not keep whole is asked fresh with one line of
// the log; the game goes on all the same.
TEST_P(DamagedKeptQuestion, IsAskedFreshWithOneLine)
{
    const DamagedCase &c = GetParam();
    m_dir.write("resume.ini", QStringList{"[Game]", "Set=kaos", "Question=1"} + c.question);
    NextRun run(m_files, 0);
    run.game.homeChannelEntered();
    run.timer.advanceTo(5000);
    ASSERT_TRUE(run.game.running());
    const QStringList told = run.log.filter(QRegularExpression("Question 1 "));
    EXPECT_EQ(told, QStringList{c.line});
    run.sent.clear();
    run.game.UserTalk("Alice", 0x10, "john", 0, 0);
    const bool johnKept = QString(c.paulPays) == "kept";
    EXPECT_EQ(run.sent.isEmpty(), johnKept) << qPrintable(run.sent.join('\n'));
    EXPECT_TRUE(QFileInfo(m_files.resumeFile()).isFile());
    const std::optional<KeptGame> kept = ReadKeptGame(m_files.resumeFile());
    ASSERT_TRUE(kept && kept->open) << "written whole again";
    EXPECT_EQ(kept->open->Finds, QStringList{"John"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedKeptQuestion, ::testing::Values(
    DamagedCase{"older_version", {},
                "Question 1 is asked afresh: resume.ini does not keep it whole (it keeps nothing of its open "
                "question but its number).", "fresh"},
    DamagedCase{"cut_off", {"[Question]", "Phase=2", "Hints=1", "Finds=2", "[Finds]", "1=John"},
                "Question 1 is asked afresh: resume.ini does not keep it whole (it names 2 finds of its open "
                "question and lists fewer).", "fresh"},
    DamagedCase{"hints_out_of_range", {"[Question]", "Phase=2", "Hints=7", "Finds=0"},
                "Question 1 is asked afresh: resume.ini does not keep it whole (its open question's phase, hints "
                "or finds are out of range).", "fresh"},
    DamagedCase{"every_answer_found", {"[Question]", "Phase=2", "Hints=0", "Finds=6", "[Finds]", "1=John", "2=Paul",
                                       "3=George", "4=Ringo", "5=Pete", "6=Stuart"},
                "Question 1 of set kaos is asked afresh: resume.ini names finds it does not have.", "fresh"},
    // The set was edited between the stop and the start: the find it no
    // longer has is dropped, the other kept.
    DamagedCase{"set_edited", {"[Question]", "Phase=2", "Hints=0", "Finds=2", "[Finds]", "1=John", "2=Brian"},
                "Question 1 of set kaos has changed since the game was kept: 1 of its finds no longer match its "
                "answers and count no more.", "kept"}
), CaseName());

// A channel that holds every game line until the test lets it go, and that
// the bot can leave.
class HoldingChannel : public ImmediateChannel
{
public:
    bool inHomeChannel() const override { return present; }
    quint64 sendGameLine(const QString &text, const LineOrigin &) override
    {
        held.emplace(++m_ticket, text);
        return m_ticket;
    }
    bool waiting(quint64 ticket) const override { return held.count(ticket) > 0; }
    void withdraw(quint64 ticket) override { held.erase(ticket); }

    bool present = true;
    std::map<quint64, QString> held;

private:
    quint64 m_ticket = 0;
};

// A credit still on its way when the bot is thrown out, and the program ends
// before it is back, is named in the log: its score is stored, and the
// channel never heard of it.
TEST_F(KeptQuestion, ACreditTheChannelNeverHeardIsNamedAtTheEnd)
{
    m_dir.write("questions/one.dat", {"[Questions]", "Questions=1", "Question1=Capital of Australia?",
                                      "Answer1=Canberra"});
    HoldingChannel channel;
    QStringList log;
    TriviaGame game{m_files, m_timer, channel,
                    [&log](const QString &a, quint32, const QString &, quint32) { log << a; }, [] { return 0.0; },
                    m_clock};
    m_timer.onTick = [&game] { game.tick(); };
    game.StartTrivia("one");
    auto release = [&] {
        while (!channel.held.empty()) {
            const quint64 ticket = channel.held.begin()->first;
            channel.held.erase(channel.held.begin());
            game.lineLeft(ticket);
        }
    };
    release();
    m_timer.advanceTo(5000);
    release();  // the question is heard
    game.UserTalk("Bob", 0x10, "canberra", 0, 0);
    ASSERT_EQ(channel.held.size(), 1u);
    channel.present = false;
    game.homeChannelLeft();
    game.suspend();
    game.closeFiles();
    EXPECT_EQ(log.filter("Never heard"),
              QStringList{"Never heard by the channel, as the program ends: Bob got Canberra for 5"});
    EXPECT_EQ(m_files.score("Bob"), "5");
}

// A find the file could not hold whole is not written as another.
TEST(KeptGameFile, KeepsTheOpenQuestionWhole)
{
    ProgramDir dir;
    const QString path = dir.path() + "/resume.ini";
    OpenQuestion open;
    open.QuestionNumber = 4;
    open.QuestionPhase = 3;
    open.HintsHeard = 2;
    open.Finds = {"Paul McCartney", "Ringo = Starr; [drums]", QString(200, u'x')};
    open.HeardAtMs = 1234;
    ASSERT_TRUE(WriteKeptGame(path, KeptGame::of("music", open, nullptr)));
    const std::optional<KeptGame> read = ReadKeptGame(path);
    ASSERT_TRUE(read && read->open);
    EXPECT_EQ(read->question, 4);
    EXPECT_EQ(read->open->QuestionPhase, 3);
    EXPECT_EQ(read->open->HintsHeard, 2);
    EXPECT_EQ(read->open->Finds, (QStringList{"Paul McCartney", "Ringo = Starr; [drums]"}));
    EXPECT_FALSE(read->open->heard()) << "a time heard means nothing to another run";
}

} // namespace
