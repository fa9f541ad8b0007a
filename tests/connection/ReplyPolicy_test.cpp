/*
 * Each row of one table sets up a moment: what was sent lately, what the game is about to say and
 * which replies wait. The loop turns a row into a QuotaLedger, a GameReservation and a deque of
 * waiting lines, and hands all three to ReplyPolicy as one Inputs. Both choose() and due() are
 * then asked about the same instant, so a row pins which reply goes now as well as when to look
 * again. No clock runs and nothing is sent.
 */
#include "ReplyPolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every time in a row is an offset from this instant: ages and waits are subtracted from it, the
// game's line is added.
constexpr qint64 kAt = 100'000;

struct SentAgo
{
    qint64 agoMs;
    int cost;
};

struct Reply
{
    const char *user;
    const char *text;
    qint64 waitedMs;
    qint64 round = 0;
    const char *part = nullptr;  // in a ScoreList line "Scores: *list*"; none: a line of its own
};

const char *const kOneUnit = "Bob has 3 points.";
// 45 bytes, just past the 40 that one unit covers.
const char *const kTwoUnits = "Ann: 12 points, rank 3, 7 answers, best run 2";

struct Case
{
    const char *name;
    std::vector<SentAgo> sent;
    // A running game also keeps a unit for its stop line, unless units leave soon: three units
    // sent 1 s ago have 4 s left, so a one-unit reply is held for 2000 ms, while three sent 4 s
    // ago hold nothing.
    bool game;               // running, its next line expected
    qint64 gameLineInMs;     // after kAt
    int gameLineCost;
    // With the same crowded window, false lets the patient reply go at once; true makes it wait
    // 1500 ms, until the two oldest units leave.
    bool urgentSpent;
    std::vector<Reply> replies;
    // The choice at kAt, and the first moment a reply may leave.
    int index;
    int units;
    bool urgent;
    // In every row a chosen reply goes with 0, and index -1 with a later moment or kNever, which
    // means that only the game's line can change the answer.
    qint64 dueInMs;          // after kAt; kNever as it is
    // The replies listed with the chosen one, and their line.
    int listed = 0;
    const char *line = "";
};

} // namespace

// Stock limits: four units in any 5 s. The game's next line alone is known.
TEST(ReplyPolicyTest, ChoosesWhatTheQuotaAndTheGamesLinesLeaveRoomFor)
{
    constexpr int kAny = LineCutter::kAnyUnits;
    constexpr qint64 kNever = ReplyPolicy::kNever;
    // Three of four units are taken. The two sent 3500 ms ago leave in 1500 ms, after a game line
    // due in 1000 ms, which therefore needs the one free unit.
    const std::vector<SentAgo> crowded{{3500, 2}, {500, 1}};  // room only before the game's line
    // Three score replies whose shared line costs two units.
    const std::vector<Reply> asking{{"Asker00001", "Asker00001 has 3 points.", 0, 0, "Asker00001 3"},
                                    {"Asker00002", "Asker00002 has 5 points.", 0, 0, "Asker00002 5"},
                                    {"Asker00003", "Asker00003 has 1 point.", 0, 0, "Asker00003 1"}};
    // The shared-line rows depend on exact byte counts. "Scores: Ann 3, Bob 5, Fifteenletters5 12"
    // is 40 bytes, one unit, and ", Zoe 9" would make it 47. The accented name takes 28 bytes for
    // 15 letters, so adding Bob gives 45 bytes and no list is formed.
    const Case cases[] = {
        {"no game: the first reply that fits whole passes a longer one", {{1000, 3}}, false, 0, 1, false,
         {{"Ann", kTwoUnits, 0}, {"Bob", kOneUnit, 0}}, 1, kAny, false, 0},
        {"a full window: nothing until its units leave", {{1000, 4}}, false, 0, 1, false,
         {{"Bob", kOneUnit, 0}}, -1, 0, false, 4000},
        {"a four-unit question due in 4 s keeps its room", {}, true, 4000, 4, false,
         {{"Bob", kOneUnit, 0}}, -1, 0, false, kNever},
        {"a one-unit hint due in 4 s leaves room, short of the stop line's unit", {}, true, 4000, 1, false,
         {{"Ann", kTwoUnits, 0}}, 0, 3, false, 0},
        {"the stop line's unit is kept", {{1000, 3}}, true, 10000, 1, false,
         {{"Bob", kOneUnit, 0}}, -1, 0, false, 2000},
        {"units about to leave do not hold the stop line", {{4000, 3}}, true, 10000, 1, false,
         {{"Bob", kOneUnit, 0}}, 0, 1, false, 0},
        {"a reply that waited its patience goes before the game's next line", crowded, true, 1000, 1, false,
         {{"Bob", kOneUnit, ReplyPolicy::kReplyPatienceMs}}, 0, 1, true, 0},
        {"not a moment before its patience", crowded, true, 1000, 1, false,
         {{"Bob", kOneUnit, ReplyPolicy::kReplyPatienceMs - 1}}, -1, 0, false, 1},
        {"one reply before each game line: the next waits for room beside it", crowded, true, 1000, 1, true,
         {{"Bob", kOneUnit, ReplyPolicy::kReplyPatienceMs}}, -1, 0, false, 1500},
        {"an urgent reply leaves the stop line its unit", {{2500, 3}}, true, 4000, 1, false,
         {{"Bob", kOneUnit, ReplyPolicy::kReplyPatienceMs}}, -1, 0, false, 500},
        {"round by round: a second reply waits for another's first, though it fits", {{1000, 3}}, false, 0, 1, false,
         {{"Ann", kTwoUnits, 0, 0}, {"Bob", kOneUnit, 0, 1}}, -1, 0, false, 4000},
        {"waiting score replies share one line, in their rounds' order", {}, false, 0, 1, false,
         {{"Ann", "Ann has 3 points.", 0, 1, "Ann 3"}, {"Bob", "Bob has 5 points.", 0, 0, "Bob 5"},
          {"Cy", kTwoUnits, 0, 0}, {"Di", "Di has 7 points.", 0, 2, "Di 7"}},
         1, kAny, false, 0, 2, "Scores: Bob 5, Ann 3, Di 7"},
        {"filled to the unit: a part that would cost one more waits", {{500, 1}, {1500, 1}, {2500, 1}}, false, 0, 1, false,
         {{"Ann", "Ann has 3 points.", 0, 0, "Ann 3"},
          {"Bob", "Bob has 5 points.", 0, 0, "Bob 5"},
          {"Fifteen", "x", 0, 0, "Fifteenletters5 12"},
          {"Zoe", "Zoe has 9 points.", 0, 0, "Zoe 9"}},
         0, kAny, false, 0, 2, "Scores: Ann 3, Bob 5, Fifteenletters5 12"},
        {"names of many bytes count as sent", {{500, 1}, {1500, 1}, {2500, 1}}, false, 0, 1, false,
         {{"Ann", "Ann has 3 points.", 0, 0, "\u00c5s\u00e9\u00f1\u00f8r\u00e5\u00e7\u00ea\u00ee\u00f5\u00fc\u00df\u00e6\u00e9 3"},
          {"Bob", "Bob has 5 points.", 0, 0, "Bob 5"}},
         0, kAny, false, 0, 0, ""},
        {"a shared line waits for its second unit when it comes within a second", {{4200, 1}, {1000, 2}}, false, 0, 1,
         false, asking, -1, 0, false, 800},
        {"...but not for one that comes later", {{3500, 1}, {1000, 2}}, false, 0, 1, false, asking, 0, kAny, false, 0, 1,
         "Scores: Asker00001 3, Asker00002 5"},
        {"a shared line that waited its patience never goes before the game's line", crowded, true, 1000, 1, false,
         {{"Bob", kOneUnit, ReplyPolicy::kReplyPatienceMs, 0, "Bob 3"}}, -1, 0, false, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuotaLedger ledger;
        for (const SentAgo &s : c.sent)
            ledger.sent(kAt - s.agoMs, s.cost, false, false);
        ReplyPolicy::GameReservation game;
        game.running = c.game;
        game.lineExpected = c.game;
        game.lineDue = kAt + c.gameLineInMs;
        game.lineCost = c.gameLineCost;
        game.urgentSpent = c.urgentSpent;
        // choice.index is a position in this deque, so the replies must keep the row's order.
        std::deque<LineLives::Waiting> replies;
        // Starts at 1 because SendQueue returns ticket 0 for a line it did not take.
        quint64 ticket = 1;
        for (const Reply &r : c.replies) {
            const LineCutter line(r.text, ledger.limits(), ChatEncoding::Utf8, false, true);
            LineLives::ListPart part;
            // Without a part the default ListPart stays, and the reply can only go on a line of
            // its own.
            if (r.part)
                part = {QString::fromUtf8(r.part).toUtf8(), "Scores: ", "", false};
            replies.push_back({line, ticket++, true, LineOrigin::replyTo(QString::fromLatin1(r.user)), kAt - r.waitedMs,
                               false, 0, {}, r.round, part});
        }
        const ReplyPolicy::Inputs in{replies, ledger, game};

        const ReplyPolicy::Choice choice = ReplyPolicy::choose(in, kAt);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.units, c.units);
        EXPECT_EQ(choice.urgent, c.urgent);
        const qint64 due = ReplyPolicy::due(in, kAt);
        // kNever is compared before the subtraction, which would turn it into some other number.
        EXPECT_EQ(due == kNever ? kNever : due - kAt, c.dueInMs);
        // listedWith leaves out the chosen reply itself: "Scores: Bob 5, Ann 3, Di 7" counts 2.
        EXPECT_EQ(int(choice.listedWith.size()), c.listed);
        EXPECT_EQ(QString::fromUtf8(choice.line), QString::fromUtf8(c.line));
        // The line is empty when the reply goes alone; a shared line is priced again here, against
        // the room at the same instant.
        if (!choice.line.isEmpty()) {
            EXPECT_LE(ledger.limits().cost(choice.line), ReplyPolicy::room(in, kAt));
        }
    }
}
