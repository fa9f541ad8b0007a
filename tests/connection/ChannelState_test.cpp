/*
 * Plays server events on a ChannelState and compares the effects each one returns, with no bot,
 * socket or clock: times are plain millisecond numbers passed in by the steps. Small helpers build
 * a Step from a call and the effects it must return. The table strings such steps into cases, and
 * one parameterized test runs each case on a fresh object, after the joins of a logon. State
 * carries over from step to step, so a step has its meaning only behind those before it. Plain
 * tests then cover a logon that ends elsewhere, when the home join may go, and a closed
 * connection.
 */
#include "ChannelState.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <functional>
#include <vector>

namespace {

using Effect = ChannelState::Effect;
using Effects = ChannelState::Effects;

} // namespace

// Readable failures: "LeftHome", "MovedFromHome(The Void; reason)".
void PrintTo(const ChannelState::Effect &e, std::ostream *os)
{
    // Indexed by the kind's number, so the names must stand in the order of the enumerators, and a
    // new kind needs its name here or the lookup runs past the array. The function sits outside
    // the unnamed namespace because GoogleTest finds it by the namespace of its argument's type.
    static const char *const kNames[] = {"LeftHome",      "EnteredHome",     "HomeChanged",
                                         "MovedFromHome", "HomeJoinRefused", "JoinsSettled"};
    *os << kNames[e.kind];
    if (!e.channel.isEmpty() || !e.reason.isEmpty())
        *os << '(' << e.channel.toStdString() << "; " << e.reason.toStdString() << ')';
}

namespace {

// One server event (or own step) and what the rest of the program must hear.
struct Step
{
    // Makes one call on the state. For calls that yield no effects it returns an empty list, so
    // that every step can be compared in the same way.
    std::function<Effects(ChannelState &)> act;
    Effects expected;
};

Step enter(const char *channel, qint64 at, Effects expected)
{
    // The capture copies only the pointer; the text is converted when the step runs. The arguments
    // must therefore outlive the table, as string literals do.
    return {[=](ChannelState &s) { return s.entered(QString::fromUtf8(channel), at); }, std::move(expected)};
}
Step error(const char *text, Effects expected = {})
{
    return {[=](ChannelState &s) { return s.errorLine(QString::fromUtf8(text)); }, std::move(expected)};
}
Step ownJoin(const char *target, qint64 at)
{
    // Notes that a join of the bot's own has left. A later enter of that channel within
    // kJoinAnswerMs then counts as its answer and not as a move by the server.
    return {[=](ChannelState &s) {
                s.ownJoinLeft(QString::fromUtf8(target), at);
                return Effects{};
            },
            {}};
}
Step kickNotice(const char *reason)
{
    // Yields nothing by itself: the state keeps the reason and gives it with the MovedFromHome of
    // the enter that follows.
    return {[=](ChannelState &s) {
                s.movingOut(QString::fromUtf8(reason));
                return Effects{};
            },
            {}};
}
Step homeJoin()
{
    return {[](ChannelState &s) {
                // Checks inside the step that the state accepts a home join at this point, since
                // the effects could not show it.
                EXPECT_TRUE(s.homeJoinSent());
                return Effects{};
            },
            {}};
}
Step refused(const char *reason, Effects expected = {})
{
    return {[=](ChannelState &s) { return s.joinRefused(QString::fromUtf8(reason)); }, std::move(expected)};
}

const Effect left{Effect::LeftHome};
const Effect entered{Effect::EnteredHome};
const Effect settled{Effect::JoinsSettled};
Effect changed(const char *channel) { return {Effect::HomeChanged, QString::fromUtf8(channel)}; }
// The empty default stands for a move that no kick notice came before.
Effect moved(const char *channel, const char *reason = "")
{
    return {Effect::MovedFromHome, QString::fromUtf8(channel), QString::fromUtf8(reason)};
}
Effect homeRefused(const char *reason) { return {Effect::HomeJoinRefused, {}, QString::fromUtf8(reason)}; }

const char *const kKick = "trivbot has been kicked by op.";
const char *const kBanned = "You are banned from that channel.";

struct Case
{
    const char *name;
    const char *home;  // as set; "" for none
    std::vector<Step> steps;
    const char *homeAtEnd;
};

// Every case starts with the logon's joins: the product's channel, then the
// home channel when one is set.
std::vector<Step> logon(const char *home)
{
    // The number given to loggedOn is how many channel entries belong to the logon. Without a home
    // the single entry settles it; with one, the entry into the first channel must yield nothing
    // and the second settles it.
    if (*home == '\0')
        return {{[](ChannelState &s) {
                     s.loggedOn(1);
                     return Effects{};
                 },
                 {}},
                enter("Starcraft-1", 0, {entered, settled})};
    return {{[](ChannelState &s) {
                 s.loggedOn(2);
                 return Effects{};
             },
             {}},
            enter("Starcraft-1", 0, {}), enter(home, 0, {entered, settled})};
}

// Channel names match in any letter case: "LOBBY" answers the join to "Lobby", and home takes the
// server's spelling. The case of the late answer enters at exactly 1000 + kJoinAnswerMs, so the
// limit itself is already too late.
const Case kCases[] = {
    {"an own move after an unrelated error line stays its own",
     "Trivia",
     {ownJoin("Lobby", 1000), error("That user is not logged on."), enter("Lobby", 1200, {left, changed("Lobby"), entered}),
      kickNotice(kKick), enter("The Void", 5000, {left, moved("The Void", kKick)})},
     "Lobby"},
    {"an error line of an earlier request answering after the join left",
     "Trivia",
     {ownJoin("Lobby", 1000), error("You have to be at least a Channel Operator to use this command."),
      error("This channel is moderated."), enter("LOBBY", 1100, {left, changed("LOBBY"), entered})},
     "LOBBY"},
    {"a kick while the own join waits, then its answer",
     "Trivia",
     {ownJoin("Lobby", 1000), kickNotice(kKick), enter("The Void", 1100, {left, moved("The Void", kKick)}),
      enter("Lobby", 1200, {changed("Lobby"), entered})},
     "Lobby"},
    {"an own join refused: the server's move after it is a move out",
     "Trivia",
     {ownJoin("Secret", 1000), error(kBanned), enter("The Void", 1100, {left, moved("The Void")})},
     "Trivia"},
    {"an own join to the home channel from elsewhere is a return",
     "Trivia",
     {kickNotice(kKick), enter("The Void", 1000, {left, moved("The Void", kKick)}), ownJoin("trivia", 2000),
      enter("Trivia", 2100, {entered})},
     "Trivia"},
    {"an own join unanswered for too long is over",
     "Trivia",
     {ownJoin("Lobby", 1000), enter("Lobby", 1000 + ChannelState::kJoinAnswerMs, {left, moved("Lobby")})},
     "Trivia"},
    {"a refusal in so many words ends the own join",
     "Trivia",
     {ownJoin("Full", 1000), refused("The channel Full is full."), enter("Full", 1100, {left, moved("Full")})},
     "Trivia"},
    {"no home set: the logon's channel is home, and a kick leads back there",
     "",
     {kickNotice(kKick), enter("The Void", 1000, {left, moved("The Void", kKick)}), homeJoin(),
      enter("Starcraft-1", 6000, {entered})},
     "Starcraft-1"},
    {"a refused home join, and the move that comes with it",
     "Trivia",
     {kickNotice("trivbot has been banned by op."),
      enter("The Void", 1000, {left, moved("The Void", "trivbot has been banned by op.")}), homeJoin(),
      error(kBanned, {homeRefused(kBanned)}), enter("The Void", 31000, {}), error("This channel is moderated.")},
     "Trivia"},
};

class ChannelStateCase : public testing::TestWithParam<Case>
{
};

TEST_P(ChannelStateCase, TellsWhatEachEventMeans)
{
    const Case &c = GetParam();
    ChannelState state;
    state.setHome(QString::fromUtf8(c.home));
    // The logon's steps come first and count in the trace: with a home set, a case's own first
    // step is step 3, without one it is step 2.
    std::vector<Step> steps = logon(c.home);
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(steps[i].act(state), steps[i].expected);
    }
    EXPECT_EQ(state.home(), QString::fromUtf8(c.homeAtEnd));
}

INSTANTIATE_TEST_SUITE_P(Events, ChannelStateCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and they must still differ after the replacement. The cast
                             // matters because isalnum is undefined for negative values.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Banned from the home channel before the logon: the logon's joins end in
// The Void, which shows as a move out once lines may go; error lines on the
// way answer nothing in particular.
TEST(ChannelState, ALogonThatEndsOutsideHomeIsAMoveOut)
{
    ChannelState state;
    state.setHome(QStringLiteral("Trivia"));
    state.loggedOn(2);
    EXPECT_EQ(state.entered(QStringLiteral("Starcraft-1"), 0), Effects{});
    EXPECT_EQ(state.errorLine(QString::fromUtf8(kBanned)), Effects{});
    // The order is part of the check: the joins settle first, then the move is told. There is no
    // LeftHome, as the bot was never home on this connection.
    EXPECT_EQ(state.entered(QStringLiteral("The Void"), 0), (Effects{settled, moved("The Void")}));
    EXPECT_EQ(state.state(), ChannelState::State::Away);
    EXPECT_TRUE(state.homeJoinSent());
}

TEST(ChannelState, TheHomeJoinGoesOnlyWhenItCanHelp)
{
    ChannelState state;
    EXPECT_FALSE(state.homeJoinSent()) << "offline";
    state.loggedOn(1);
    EXPECT_FALSE(state.homeJoinSent()) << "the logon's joins still wait";
    // Giving up ends the wait for the logon's joins. With no channel entered and no home set, the
    // home join stays refused even then.
    EXPECT_EQ(state.joinsGivenUp(), Effects{settled}) << "nowhere and no home: nothing to go back to";
    EXPECT_FALSE(state.homeJoinSent());
    EXPECT_EQ(state.entered(QStringLiteral("Lobby"), 0), Effects{entered}) << "the first channel is home";
    EXPECT_FALSE(state.homeJoinSent()) << "home already";
}

TEST(ChannelState, AClosedConnectionForgetsWhatWaited)
{
    ChannelState state;
    state.setHome(QStringLiteral("Trivia"));
    state.loggedOn(2);
    state.entered(QStringLiteral("Starcraft-1"), 0);
    state.entered(QStringLiteral("Trivia"), 0);
    state.ownJoinLeft(QStringLiteral("Lobby"), 10);
    EXPECT_EQ(state.closed(), Effects{left});
    EXPECT_EQ(state.state(), ChannelState::State::Offline);
    EXPECT_FALSE(state.ownJoinWaits());
    EXPECT_EQ(state.entered(QStringLiteral("Lobby"), 20), Effects{}) << "nothing counts offline";
    state.loggedOn(2);
    state.entered(QStringLiteral("Starcraft-1"), 0);
    // Had the join to Lobby outlived the close, this entry would be its answer and would make
    // Lobby the new home.
    EXPECT_EQ(state.entered(QStringLiteral("Lobby"), 30), (Effects{settled, moved("Lobby")}))
        << "the join of the old connection was not answered on this one";
}

} // namespace
