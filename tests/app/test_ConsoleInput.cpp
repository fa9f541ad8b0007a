/*
 * Checks the helpers behind the console window: recalling sent lines, completing names, wording
 * the status lines and placing the window on a screen. The history and the completer keep state
 * between calls, so their tests depend on the order of the calls. The status and screen-fitting
 * functions are driven by tables whose rows hold the input and the exact answer. The last test
 * goes through a real config.ini in a temporary folder, because the bytes left in the file count
 * as much as the values read back.
 */
#include "ConsoleInput.h"
#include "ConsoleStatus.h"
#include "WindowPlacement.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(InputHistory, WalksBackAndForthAndKeepsWhatWasBeingTyped)
{
    InputHistory history;
    EXPECT_EQ(history.older(QStringLiteral("draft")), "draft");  // nothing sent yet
    for (const char *line : {"one", "two", "two", "three"})
        history.add(QString::fromLatin1(line));
    EXPECT_EQ(history.size(), 3);  // a repeat of the newest is kept once

    // The first step up from the bottom puts "typing" aside as the draft. The later calls pass the
    // recalled line, which must not replace the draft that newer() hands back after "three".
    EXPECT_EQ(history.older("typing"), "three");
    EXPECT_EQ(history.older("three"), "two");
    EXPECT_EQ(history.older("two"), "one");
    EXPECT_EQ(history.older("one"), "one");  // the oldest stays
    EXPECT_EQ(history.newer("one"), "two");
    EXPECT_EQ(history.newer("two"), "three");
    EXPECT_EQ(history.newer("three"), "typing");
    EXPECT_EQ(history.newer("typing"), "typing");

    history.older("");
    // Without the reset the walk would still stand on "three", and the next older() would give
    // "two".
    history.reset();  // Escape: the walk starts at the bottom again
    EXPECT_EQ(history.older(""), "three");
}

TEST(InputHistory, KeepsTheLastHundredLines)
{
    InputHistory history;
    // Five more lines than fit, so 1 to 5 fall out and "6" is the oldest left, whatever kSize is.
    for (int i = 1; i <= InputHistory::kSize + 5; ++i)
        history.add(QString::number(i));
    EXPECT_EQ(history.size(), InputHistory::kSize);
    QString line;
    // Three steps more than there are entries, to show that the walk stays on the oldest line and
    // does not wrap.
    for (int i = 0; i < InputHistory::kSize + 3; ++i)
        line = history.older(line);
    EXPECT_EQ(line, "6");
}

TEST(NameCompleter, CompletesTheWordBeforeTheCursor)
{
    const QStringList names = {"Alice", "bob", "Bobby", "[clan]Bo", "Carl"};
    const struct {
        const char *name;
        QString text;
        // Counted in characters. The part of the word before it is the prefix, but the whole word
        // is replaced: "Caxyz!" at 2 looks for "Ca" and loses "xyz!" as well.
        int cursor;
        bool completed;
        QString result;
        // Lies after the space that follows the name. For "hi Al there" that is 3 + 5 + 1 = 9,
        // with the space already there used again, not doubled.
        int resultCursor;
    } cases[] = {
        {"at the end", "hi bo", 5, true, "hi bob ", 7},
        {"any letter case", "AL", 2, true, "Alice ", 6},
        {"mid-line, the rest of the word goes", "hi Al there", 5, true, "hi Alice there", 9},
        {"cursor inside a word", "Caxyz!", 2, true, "Carl ", 5},
        {"a name with brackets", "[cl", 3, true, "[clan]Bo ", 9},
        {"no match", "hi zed", 6, false, "", 0},
        {"no word at the cursor", "hi ", 3, false, "", 0},
    };
    for (const auto &c : cases) {
        // A new completer for each row, so that no row can be taken for a repeated press of the
        // one before.
        NameCompleter completer;
        NameCompleter::Result r;
        EXPECT_EQ(completer.complete(c.text, c.cursor, names, &r), c.completed) << c.name;
        if (c.completed) {
            EXPECT_EQ(r.text, c.result) << c.name;
            EXPECT_EQ(r.cursor, c.resultCursor) << c.name;
        }
    }
}

TEST(NameCompleter, EachPressTakesTheNextMatchRoundAndRound)
{
    const QStringList names = {"Bob", "alice", "bobby", "Bo"};
    NameCompleter completer;
    // The same r is input and output, so each press gets the text and cursor the last one left.
    // The search stays with "bo" although the line by then reads "Bob".
    NameCompleter::Result r{"say bo to", 6};
    QStringList seen;
    for (int press = 0; press < 4; ++press) {
        ASSERT_TRUE(completer.complete(r.text, r.cursor, names, &r));
        seen << r.text + '|' + QString::number(r.cursor);
    }
    // The word starts at 4, so "Bob" puts the cursor at 4 + 3 + 1 = 8, "bobby" at 10 and "Bo" at
    // 7. Matches come in list order, and the fourth press is back at the first.
    EXPECT_EQ(seen, (QStringList{"say Bob to|8", "say bobby to|10", "say Bo to|7", "say Bob to|8"}));

    // An edit in between starts afresh from the word now at the cursor.
    r.text.insert(r.cursor, "x");
    // The line now reads "say Bob xto" with the cursor after the x. No name starts with "x", so
    // false shows that the old round of matches was given up.
    ++r.cursor;
    EXPECT_FALSE(completer.complete(r.text, r.cursor, names, &r));
}

TEST(ConsoleStatus, SaysTheConnectionAndTheGameInOneLineEach)
{
    using S = ConnectionStatus::State;
    using A = ConnectionStatus::Away;
    const struct {
        S state;
        // Rounded up to whole seconds: 4001 ms reads 5 s.
        int reconnectInMs;
        const char *account;
        const char *channel;
        A away;
        const char *home;
        // The server's wording picks the verb together with away: a kick notice gives "Kicked
        // from", an empty reason "Moved out of", and a refusal that is neither a ban nor a full
        // channel "Refused by".
        const char *reason;
        // One minute still reads 60 s, while 240000 reads 4 min. With -1 no try is timed, and a
        // bot kept out of its home channel is shown as joining.
        int nextTryMs;
        const char *text;
    } connections[] = {
        {S::Offline, 0, "bot", "Lobby", A::No, "", "", -1, "Offline"},
        {S::Connecting, 0, "", "", A::No, "", "", -1, "Connecting\u2026"},
        {S::Reconnecting, 4001, "", "", A::No, "", "", -1, "Reconnecting in 5 s"},
        {S::Reconnecting, 0, "", "", A::No, "", "", -1, "Reconnecting in 0 s"},
        {S::Online, 0, "Brain%2", "Clan %1 <x>", A::No, "", "", -1, "Online as Brain%2 in Clan %1 <x>"},
        // Kept out of the home channel: what keeps it out and when it tries again.
        {S::Online, 0, "bot", "The Void", A::Refused, "Trivia", "You are banned from that channel.", 240000,
         "Banned from Trivia, next try in 4 min"},
        {S::Online, 0, "bot", "The Void", A::Moved, "Trivia", "bot has been kicked by op.", 4200,
         "Kicked from Trivia, next try in 5 s"},
        {S::Online, 0, "bot", "The Void", A::Moved, "Trivia", "", 30000, "Moved out of Trivia, next try in 30 s"},
        {S::Online, 0, "bot", "Starcraft-1", A::Refused, "Trivia", "The channel is currently full.", 60000,
         "Trivia is full, next try in 60 s"},
        {S::Online, 0, "bot", "The Void", A::Refused, "%1", "That channel is for Admins/Operators only.", -1,
         "Refused by %1, joining\u2026"},
    };
    for (const auto &c : connections) {
        ConnectionStatus status;
        status.state = c.state;
        status.reconnectInMs = c.reconnectInMs;
        // Names holding %1 or %2 must come through unchanged. With chained QString::arg calls such
        // a name would be taken for a place marker and swallow the next value.
        status.account = QString::fromUtf8(c.account);
        status.channel = QString::fromUtf8(c.channel);
        status.away = c.away;
        status.home = QString::fromUtf8(c.home);
        status.reason = QString::fromUtf8(c.reason);
        status.nextTryMs = c.nextTryMs;
        EXPECT_EQ(ConnectionStatusText(status), QString::fromUtf8(c.text));
    }

    const struct {
        // With question number 0 the line speaks of the next question instead. An empty last value
        // in a running game reads as waiting for the channel.
        GameStatus status;
        const char *text;
    } games[] = {
        {{false, "trivia", 3, 1000}, "Trivia stopped"},
        {{true, "trivia", 12, 6500}, "Trivia: trivia, question 12, next line in 7 s"},
        {{true, "music", 0, 15000}, "Trivia: music, next question in 15 s"},
        {{true, "music", 4, std::nullopt}, "Trivia: music, question 4, waiting for the channel"},
        {{true, "%1", 0, 1}, "Trivia: %1, next question in 1 s"},
    };
    for (const auto &c : games)
        EXPECT_EQ(GameStatusText(c.status), QString::fromUtf8(c.text));
}

TEST(WindowPlacement, PutsTheWindowWhollyOnTheScreenItOverlapsMost)
{
    const QList<QRect> two = {QRect(0, 0, 1920, 1050), QRect(1920, 0, 1280, 994)};
    const QSize minimum(300, 200);
    const struct {
        const char *name;
        QRect wanted;
        QList<QRect> screens;
        // With the second screen gone, x 3500 comes back to 1920 - 600 = 1320. Across both, the
        // window has 120 columns on the first screen and 480 on the second, so it moves to 1920.
        // In the last row the screen's right edge is at 0, hence x = -600.
        QRect fitted;
    } cases[] = {
        {"fits as it is", QRect(100, 80, 600, 450), two, QRect(100, 80, 600, 450)},
        {"on the second screen", QRect(2000, 100, 600, 450), two, QRect(2000, 100, 600, 450)},
        {"from a screen that is gone", QRect(3500, 200, 600, 450), {QRect(0, 0, 1920, 1050)},
         QRect(1320, 200, 600, 450)},
        {"across both: the larger part wins", QRect(1800, 100, 600, 450), two, QRect(1920, 100, 600, 450)},
        {"above and left of everything", QRect(-900, -700, 600, 450), two, QRect(0, 0, 600, 450)},
        {"larger than the screen", QRect(10, 10, 4000, 3000), two, QRect(0, 0, 1920, 1050)},
        {"smaller than the least size", QRect(10, 10, 50, 20), two, QRect(10, 10, 300, 200)},
        {"screen not at the origin", QRect(0, 0, 600, 450), {QRect(-1280, 30, 1280, 994)}, QRect(-600, 30, 600, 450)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FitOnScreens(c.wanted, c.screens, minimum), c.fitted) << c.name;
}

TEST(WindowPlacement, ComesBackFromConfigIni)
{
    QTemporaryDir dir;
    const QString config = dir.path() + "/config.ini";
    EXPECT_FALSE(ReadWindowPlacement(config));
    // Width alone is bad, and that rejects the whole placement. The negative X is valid, since a
    // screen may lie left of the origin.
    writeBytes(config, "[BotSettings]\r\nUsername=bot\r\n[Window]\r\nX=-20\r\nY=10\r\nWidth=abc\r\nHeight=400\r\n");
    EXPECT_FALSE(ReadWindowPlacement(config)) << "a broken value is no placement";

    // Goes over the same file: the broken Width is replaced in place, the missing Maximized is
    // added, and the other section keeps its bytes.
    WriteWindowPlacement({QRect(-20, 10, 640, 400), true}, config);
    const std::optional<WindowPlacement> back = ReadWindowPlacement(config);
    // Must stop the test here, as the next lines dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->geometry, QRect(-20, 10, 640, 400));
    EXPECT_TRUE(back->maximized);
    EXPECT_EQ(readBytes(config), QByteArray("[BotSettings]\r\nUsername=bot\r\n[Window]\r\nX=-20\r\nY=10\r\n"
                                            "Width=640\r\nHeight=400\r\nMaximized=yes\r\n"));
}
