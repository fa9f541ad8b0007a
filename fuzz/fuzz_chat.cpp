// Chat lines and whispers from anyone, with any name and any text, through
// the chat-line handler and the command interpreter on a fixed program
// directory. After each input: nothing was written outside the program
// directory, every data file keeps its sections and stays made of section
// and key lines (the statistics gain only sections of their own kinds, and
// every report is one line of six fields), and nothing reached the server
// but chat text and the server commands the rules allow: whatever players
// type, in either encoding, only a line whose template is a command leaves
// as one.
#include "DataFiles.h"
#include "ProfileShape.h"
#include "QuestionTimer.h"
#include "SendQueue.h"
#include "TriviaGame.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace {

struct File
{
    const char *name;
    const char *content;
};

const File kFiles[] = {
    {"config.ini",
     "[BotSettings]\r\nUsername=TriviaBot\r\nTrigger=!\r\nOwner=Operator\r\n\r\n[Strings]\r\n"
     "Start=Trivia started!\r\nStop=Trivia stopped.\r\nScore=*user* has *score* points.\r\n"
     "Question=Q: *question*\r\nHint=Hint: *hint*\r\nTimeUp=Time is up! The answer was *answer*.\r\n"
     "UserAnswer=*user* got it: *answer*. Score: *score*\r\nBan=/ban *user*\r\nKick=/kick *user*\r\n"
     "Whois=*user* has access *access*.\r\nAwardScore=*user* reached *score* points: *award*\r\n"
     "AwardRow=*user* answered *row* in a row: *award*\r\n"
     "Stats=*user*: *score* points, rank *rank*, best run *row*\r\nReport=Thanks, *user*.\r\n"
     "NoSet=*set*? No such set.\r\nTop=*list*\r\nTopWeek=*list*\r\nTopMonth=*list*\r\n"
     "TopDay=*list*\r\nTopYear=*list*\r\n"
     "Skip=*votes* of *needed*\r\nNoHintLeft=No hint left.\r\n"
     "Target=*user*: *points* to pass *name*, rank *rank*\r\nTargetLeader=*user* leads\r\n"
     "KaosQuestion=KAOS: *question* (*count*)\r\nKaosFound=*user* found *answer*, *left* left\r\n"
     "KaosMissed=Missed: *answer*\r\nScramble=*scramble*: *question*\r\n"
     "[Game]\r\nDayAndYearTops=yes\r\n"},
    {"commands.ini",
     "[UserAccess]\r\nAlice=9\r\nBob=1\r\nTrudy=-1\r\n\r\n[Commands]\r\nscore=0\r\nwhois=0\r\nstart=5\r\n"
     "stop=5\r\nkick=5\r\nban=5\r\njoin=9\r\nsay=9\r\nskip=0\r\nstats=0\r\nreport=0\r\ntop=0\r\n"
     "hint=0\r\ntarget=0\r\n"},
    {"userscores.ini", "[UserScores]\r\nAlice=4\r\nBob=9\r\n"},
    {"awards.ini", "[Score]\r\n5=Bronze Brain\r\n10=Silver Brain\r\n\r\n[Row]\r\n1=Off the mark\r\n3=Hat trick\r\n"},
    {"questions/trivia.dat",
     "[Questions]\r\nQuestions=5\r\nUserHints=yes\r\nQuestion1=Capital of France?\r\nAnswer1=Paris\r\n"
     "Question2=Largest planet?\r\nAnswer2=Jupiter\r\nQuestion3=Two words?\r\nAnswer3=Gold Coast\r\n"
     "Question4=Name the colours\r\nAnswer4=Red|Rouge; Green; Blue\r\nKind4=kaos\r\n"
     "Question5=A fruit\r\nAnswer5=Banana\r\nKind5=scramble\r\n"},
};

// Written by the game as it goes, and checked by their own rules.
const char *const kStatsFile = "stats.ini";
const char *const kReportsFile = "reports.txt";

QString g_root;  // parent of the program directory: nothing may appear here
QString g_dir;
QStringList g_listing;
QList<QStringList> g_sections;

QStringList listing()
{
    QStringList all;
    QDirIterator it(g_root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    for (const char *written : {kStatsFile, kReportsFile})
        all.removeOne(g_dir + u'/' + QLatin1String(written));
    all.sort();
    return all;
}

void restore()
{
    for (const char *written : {kStatsFile, kReportsFile})
        QFile::remove(g_dir + u'/' + QLatin1String(written));
    for (const File &f : kFiles) {
        QFile out(g_dir + u'/' + QLatin1String(f.name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(f.content);
    }
}

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, qPrintable(detail));
    std::abort();
}

// What the connection would put on the wire for one Send, in either
// encoding: no control byte, and a server command only from a line that has
// the right to be one, and then only one the rules allow.
void checkSent(const QString &text, const LineOrigin &origin)
{
    for (const ChatEncoding encoding : {ChatEncoding(ChatEncoding::Windows1252), ChatEncoding(ChatEncoding::Utf8)}) {
        for (const QByteArray &piece : splitOutgoing(text, {}, encoding, origin.mayCommand).pieces) {
            for (const char c : piece)
                if (static_cast<unsigned char>(c) < 0x20)
                    fail("control byte sent", text);
            if (!IsServerCommand(piece))
                continue;
            if (!origin.mayCommand)
                fail("player text became a server command", encoding.decode(piece));
            if (!piece.startsWith("/join ") && !piece.startsWith("/kick ") && !piece.startsWith("/ban "))
                fail("server command not allowed", encoding.decode(piece));
        }
    }
}

// Any line the operator may type, through the connection's cutter: every
// piece fits the server, carries no control character, keeps a whisper's
// target, never turns plain text into a command, and nothing is lost but
// blanks. UTF-8 keeps the text as typed; in Windows-1252 the pieces, which
// may be transliterated, still fit as sent.
void checkSplit(const QString &typed)
{
    for (const QByteArray &piece : splitOutgoing(typed, {}, ChatEncoding::Windows1252).pieces)
        if (piece.size() > kMaxLineBytes)
            fail("piece too long in Windows-1252", typed);
    QString line;
    for (QChar c : typed)
        if (c.unicode() >= 0x20)
            line.append(c);
    const SplitResult r = splitOutgoing(typed, {}, ChatEncoding::Utf8);
    if (r.lines.size() <= 1 && r.error.isEmpty() && (r.lines.isEmpty() || r.lines.first() == line))
        return;
    if (!r.error.isEmpty())
        return; // refused whole: nothing goes out
    const bool command = line.startsWith(u'/');
    const QString word = line.section(u' ', 0, 0).toLower();
    const bool emote = word == QLatin1String("/me") || word == QLatin1String("/emote");
    // What each piece must start with, and the text the pieces carry.
    QString prefix;
    QString body = line;
    if (command) {
        const int words = emote ? 1 : 2; // the command, and a whisper's target
        prefix = line.section(u' ', 0, words - 1, QString::SectionSkipEmpty) + u' ';
        prefix.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
        body = line.section(u' ', words, -1, QString::SectionSkipEmpty);
    }
    QString rebuilt;
    for (const QString &piece : r.lines) {
        if (piece.toUtf8().size() > (emote ? kMaxLineBytes / 2 : kMaxLineBytes))
            fail("piece too long", piece);
        for (QChar c : piece)
            if (c.unicode() < 0x20)
                fail("control character in a piece", piece);
        if (command && !piece.startsWith(prefix))
            fail("piece lost its command or target", piece);
        if (!command && piece.startsWith(u'/'))
            fail("plain text turned into a command", piece);
        rebuilt += piece.mid(prefix.size());
    }
    // Blanks at the cuts go, of whatever kind.
    // So does the guard that keeps a piece from reading as a command.
    auto withoutBlanks = [](QString text) {
        text.removeIf([](QChar c) { return c.isSpace() || c == QLatin1Char(kTalkGuard); });
        return text;
    };
    if (withoutBlanks(rebuilt) != withoutBlanks(body))
        fail("text lost in the cut", typed);
}

QString someText(FuzzedDataProvider &in, size_t max)
{
    const std::string s = in.ConsumeRandomLengthString(max);
    const QByteArray b(s.data(), qsizetype(s.size()));
    return in.ConsumeBool() ? QString::fromUtf8(b) : QString::fromLatin1(b);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_root = QDir::tempPath() + QStringLiteral("/bw-fuzz-chat-%1").arg(::getpid());
    QDir(g_root).removeRecursively();
    g_dir = g_root + QStringLiteral("/prog");
    QDir().mkpath(g_dir + QStringLiteral("/questions"));
    restore();
    g_listing = listing();
    for (const File &f : kFiles) {
        bool ok = false;
        g_sections << profileSections(g_dir + u'/' + QLatin1String(f.name), ok);
    }
    std::atexit([] { QDir(g_root).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *kNames[] = {"Alice", "Bob", "Trudy", "Operator", "alice", "Nobody"};
    static const char *kWords[] = {"score", "whois", "start", "stop", "join", "kick",
                                   "ban",   "say",   "skip",  "stats", "report", "top week", "hint", "target",
                                   "top day", "top year"};
    FuzzedDataProvider in(data, size);
    restore();
    const DataFiles files(g_dir);
    ManualQuestionTimer timer;
    ImmediateChannel channel([](const QString &text, const LineOrigin &origin) { checkSent(text, origin); });
    // Ended before the checks: an ending game writes the statistics.
    auto owned = std::make_unique<TriviaGame>(files, timer, channel, nullptr,
                                              [&in] { return in.ConsumeProbability<double>(); });
    TriviaGame &game = *owned;

    for (int events = 0; events < 16 && in.remaining_bytes() > 0; ++events) {
        const int kind = in.ConsumeIntegralInRange<int>(0, 10);
        if (kind == 0) {
            game.StartTrivia(QStringLiteral("trivia"));
            continue;
        }
        if (kind == 1) {
            game.tick();
            continue;
        }
        if (kind == 10) {
            // Often a whisper or an emote, the lines that are cut with a prefix.
            static const char *kLeads[] = {"", "/w ", "/w  Bob ", "/whisper ", "/me ", "/msg Bob", " /ban "};
            checkSplit(QLatin1String(kLeads[in.ConsumeIntegralInRange<int>(0, 6)]) + someText(in, 600));
            continue;
        }
        QString name = in.ConsumeBool() ? QLatin1String(kNames[in.ConsumeIntegralInRange<int>(0, 5)])
                                        : someText(in, 40);
        // The server never hands out an account name that reads as a
        // command; text typed after a command word may, and is kept as is.
        if (splitOutgoing(name).lines.value(0).trimmed().startsWith(u'/'))
            name.prepend(u'x');
        QString text;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: text = someText(in, 300); break;
        case 1: text = game.state().CurrentAnswer; break;
        default:
            text = QStringLiteral("!")
                   + QLatin1String(kWords[in.ConsumeIntegralInRange<int>(0, int(std::size(kWords)) - 1)]);
            if (in.ConsumeBool())
                text += u' ' + someText(in, 300);
        }
        if (kind == 2) {
            // A whisper: only a listed user reaches the interpreter.
            if (files.isListed(name))
                game.interpreter().ProcessCommand(name, 0, text, 0, 0, Said::ByWhisper);
        } else {
            game.UserTalk(name, 0, text, 0, 0);
        }
    }

    owned.reset();
    if (listing() != g_listing)
        fail("files appeared or vanished", listing().join(u' '));
    const QString stats = g_dir + u'/' + QLatin1String(kStatsFile);
    if (QFile::exists(stats)) {
        static const QRegularExpression kinds(
            QStringLiteral("^\\[(Answers|BestRun|Fastest|Week \\d{4}-W\\d{2}|Month \\d{4}-\\d{2}|"
                           "Day \\d{4}-\\d{2}-\\d{2}|Year \\d{4})\\]$"));
        bool ok = false;
        for (const QString &section : profileSections(stats, ok))
            if (!kinds.match(section).hasMatch())
                fail("statistics gained a section", section);
        if (!ok)
            fail("statistics are no profile file", stats);
    }
    QFile reports(g_dir + u'/' + QLatin1String(kReportsFile));
    if (reports.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = reports.readAll();
        for (const QByteArray &line : bytes.split('\n')) {
            if (!line.isEmpty() && (line.count('\t') != 5 || line.contains('\r')))
                fail("a report is not one line of six fields", QString::fromUtf8(line));
        }
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            fail("a report line was left open", QString::fromUtf8(bytes));
    }
    for (size_t i = 0; i < std::size(kFiles); ++i) {
        bool ok = false;
        const QString path = g_dir + u'/' + QLatin1String(kFiles[i].name);
        if (profileSections(path, ok) != g_sections.at(qsizetype(i)) || !ok)
            fail("file structure changed", path);
    }
    return 0;
}
