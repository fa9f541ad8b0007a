#include "CleanSlateBot.h"
#include "DataFiles.h"
#include "ProgramDir.h"
#include "frmChannel.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Connection stand-in: every line sent and every profile request, in order.
class RecordingBot : public CleanSlateBot
{
public:
    void Send(const QString &text) override { events << QStringLiteral("send:") + text; }
    void RequestProfile(qint32 count, const QString &account, const QStringList &keys) override
    {
        events << QStringLiteral("profile:%1:%2:%3").arg(count).arg(account, keys.join(u','));
    }
    // As the chat API: no profiles, no server commands.
    bool Can(Ability ability) const override
    {
        return !apiLike || (ability != Ability::ReadProfiles && ability != Ability::ServerCommands);
    }
    QStringList events;
    bool apiLike = false;
};

struct PromptCall
{
    QString message, title, defaultText;
};

class ChannelMenuTest : public ::testing::Test
{
protected:
    ChannelMenuTest()
    {
        m_txtSend.setText(QStringLiteral("hello there"));
        m_menu.setSelectedName(QStringLiteral("Bob"));
        m_menu.setPrompt([this](const QString &message, const QString &title, const QString &defaultText) {
            m_prompts.push_back({message, title, defaultText});
            return m_answer;
        });
        m_menu.setNotice([this](const QString &, const QString &text) { m_notices << text; });
    }

    void choose(const char *entry)
    {
        QAction *action = m_menu.mnuChannel->findChild<QAction *>(QLatin1String(entry));
        ASSERT_NE(action, nullptr) << entry;
        action->trigger();
    }

    QStringList dataFiles() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    ProgramDir m_dir;
    DataFiles m_files{m_dir.path()};
    RecordingBot m_bot;
    QLineEdit m_txtSend;
    frmChannel m_menu{m_bot, m_files, &m_txtSend};
    std::optional<QString> m_answer;  // what the operator types; nullopt cancels
    std::vector<PromptCall> m_prompts;
    QStringList m_notices;
};

TEST_F(ChannelMenuTest, EntriesInOrderWithTheirCaptions)
{
    const struct
    {
        const char *name;
        const char *caption;
        bool enabled;
    } expected[] = {
        {"mnuLine848", "", true},
        {"mnuCopy", "&Copy Name", true},
        {"mnuWhois", "B.net &Whois", true},
        {"mnuSquelch", "S&quelch", true},
        {"mnuUnsquelch", "&Unsquelch", true},
        {"mnuWhisper", "W&hisper", true},
        {"mnuProfile", "&Profile", true},
        {"mnuStats", "S&tats", true},
        {"mnuLine546", "", true},
        {"mnuKick", "&Kick from Channel", true},
        {"mnuBan", "&Ban from Channel", true},
        {"mnuDesignate", "&Designate", true},
        {"mnuLine3848", "", true},
        {"mnuTriviaBan", "Ba&r from Trivia", true},
        {"mnuAccess", "Set &Access", true},
        {"mnuScore", "Set &Score", true},
    };
    EXPECT_EQ(m_menu.windowTitle(), QStringLiteral("Channel Menu"));
    EXPECT_EQ(m_menu.mnuChannel->title(), QStringLiteral("ChannelMenu"));
    const QList<QAction *> actions = m_menu.mnuChannel->actions();
    ASSERT_EQ(actions.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actions[i]->objectName(), QLatin1String(expected[i].name));
        EXPECT_EQ(actions[i]->text(), QLatin1String(expected[i].caption));
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
        // The groups are parted by lines, and each entry says what it is.
        EXPECT_EQ(actions[i]->isSeparator(), QString(expected[i].caption).isEmpty());
        EXPECT_FALSE(actions[i]->text().contains("::"));
    }
    // One access key each, so that a letter never picks the wrong entry.
    QStringList keys;
    for (QAction *a : actions)
        if (!a->isSeparator())
            keys << a->text().mid(a->text().indexOf('&') + 1, 1).toLower();
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), actions.size() - 3);
}

TEST_F(ChannelMenuTest, NeverShownWithItsOwner)
{
    QWidget console;
    auto *menu = new frmChannel(m_bot, m_files, &m_txtSend, &console);
    console.show();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(menu->isWindow());
}

struct SendCase
{
    std::string name;
    const char *entry;
    QStringList events;     // what reaches the connection component
    const char *inputLeft;  // the input line afterwards
};

void PrintTo(const SendCase &c, std::ostream *os) { *os << c.name; }

class ChannelMenuSendTest : public ChannelMenuTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(ChannelMenuSendTest, SendsExactlyOneLineAndStoresNothing)
{
    const SendCase &c = GetParam();
    choose(c.entry);
    EXPECT_EQ(m_bot.events, c.events);
    EXPECT_EQ(m_txtSend.text(), QLatin1String(c.inputLeft));
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_TRUE(m_notices.isEmpty());
    EXPECT_EQ(dataFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ChannelMenuSendTest,
    ::testing::Values(
        SendCase{"Whois", "mnuWhois", {"send:/whois Bob"}, "hello there"},
        SendCase{"Squelch", "mnuSquelch", {"send:/squelch Bob"}, "hello there"},
        SendCase{"Unsquelch", "mnuUnsquelch", {"send:/unsquelch Bob"}, "hello there"},
        SendCase{"Stats", "mnuStats", {"send:/stats Bob"}, "hello there"},
        SendCase{"Kick", "mnuKick", {"send:/kick Bob"}, "hello there"},
        SendCase{"OpsBan", "mnuBan", {"send:/ban Bob"}, "hello there"},
        SendCase{"Designate", "mnuDesignate", {"send:/designate Bob"}, "hello there"},
        SendCase{"WhisperTakesAndEmptiesTheInputLine", "mnuWhisper", {"send:/w Bob hello there"}, ""},
        SendCase{"Profile", "mnuProfile",
                 {"profile:1:Bob:Profile\\Age,Profile\\Sex,Profile\\Description,Profile\\Location"},
                 "hello there"},
        SendCase{"GeneralHeading", "mnuLine848", {}, "hello there"},
        SendCase{"OpsHeading", "mnuLine546", {}, "hello there"},
        SendCase{"TriviaHeading", "mnuLine3848", {}, "hello there"}),
    CaseName());

// On a connection that has no profiles and no server commands, the entries
// that need them are greyed each time the menu opens; the rest stay.
TEST_F(ChannelMenuTest, GreysWhatTheConnectionCannotDo)
{
    const auto enabled = [this] {
        QStringList on;
        emit m_menu.mnuChannel->aboutToShow();
        for (QAction *a : m_menu.mnuChannel->actions())
            if (!a->isSeparator() && a->isEnabled())
                on << a->objectName();
        return on;
    };
    const QStringList all = enabled();
    EXPECT_TRUE(all.contains("mnuProfile") && all.contains("mnuWhois"));
    m_bot.apiLike = true;
    const QStringList some = enabled();
    for (const char *greyed : {"mnuWhois", "mnuSquelch", "mnuUnsquelch", "mnuStats", "mnuProfile"})
        EXPECT_FALSE(some.contains(greyed)) << greyed;
    for (const char *kept : {"mnuCopy", "mnuWhisper", "mnuKick", "mnuBan", "mnuDesignate", "mnuTriviaBan"})
        EXPECT_TRUE(some.contains(kept)) << kept;
    m_bot.apiLike = false;
    EXPECT_EQ(enabled(), all);
}

TEST_F(ChannelMenuTest, CopyNamePutsTheNameOnTheClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    choose("mnuCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Bob"));
    EXPECT_TRUE(m_bot.events.isEmpty());
}

TEST_F(ChannelMenuTest, TheNameIsTakenWhenTheEntryIsChosen)
{
    QString selected = QStringLiteral("Ann");
    m_menu.setNameSource([&] { return selected; });
    selected = QStringLiteral("Cid");
    choose("mnuKick");
    selected.clear();  // the selection went away: nobody to act on
    choose("mnuKick");
    choose("mnuAccess");
    EXPECT_EQ(m_bot.events, QStringList{"send:/kick Cid"});
    EXPECT_TRUE(m_prompts.empty());
}

TEST_F(ChannelMenuTest, TriviaBanSendsTheFilledTemplateAndMarksTheUser)
{
    m_dir.write("config.ini", {"[Strings]", "Ban=*user* is out, *user*!"});
    choose("mnuTriviaBan");
    EXPECT_EQ(m_bot.events, QStringList{"send:Bob is out, Bob!"});
    EXPECT_EQ(m_files.accessValue(QStringLiteral("Bob"), kAbsent), QStringLiteral("-1"));
}

TEST_F(ChannelMenuTest, TriviaBanWithoutATemplateSendsNothingButStillMarks)
{
    for (const QStringList &config : {QStringList{"[Strings]", "Ban="}, QStringList{"[Strings]", "Kick=x"}}) {
        m_dir.write("config.ini", config);
        m_dir.write("commands.ini", {"[UserAccess]", "Bob=5"});
        choose("mnuTriviaBan");
        EXPECT_TRUE(m_bot.events.isEmpty());
        EXPECT_EQ(m_files.accessValue(QStringLiteral("Bob"), kAbsent), QStringLiteral("-1"));
    }
}

struct NumberCase
{
    std::string name;
    std::optional<QString> typed;  // nullopt: the prompt is cancelled
    const char *stored;            // the value afterwards
    bool notice;                   // the operator is told nothing was stored
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << c.name; }

class SetAccessTest : public ChannelMenuTest, public ::testing::WithParamInterface<NumberCase>
{
};

// Bob starts banned: a valid level replaces the mark and lifts the ban;
// anything else leaves it as it was.
TEST_P(SetAccessTest, StoresOnlyA16BitWholeNumber)
{
    const NumberCase &c = GetParam();
    m_dir.write("commands.ini", {"[UserAccess]", "Bob=-1"});
    m_answer = c.typed;
    choose("mnuAccess");
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].message, QStringLiteral("Specify access level:"));
    EXPECT_EQ(m_prompts[0].title, QStringLiteral("Set Access"));
    EXPECT_EQ(m_prompts[0].defaultText, QStringLiteral("1"));
    EXPECT_EQ(m_files.accessValue(QStringLiteral("Bob"), kAbsent), QLatin1String(c.stored));
    EXPECT_EQ(m_notices.size(), c.notice ? 1 : 0);
    EXPECT_EQ(m_files.isBanned(QStringLiteral("Bob")), QLatin1String(c.stored) == QLatin1String("-1"));
    EXPECT_TRUE(m_bot.events.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SetAccessTest,
    ::testing::Values(NumberCase{"DefaultLiftsTheBan", QStringLiteral("1"), "1", false},
                      NumberCase{"Lowest", QStringLiteral("-32768"), "-32768", false},
                      NumberCase{"Highest", QStringLiteral("32767"), "32767", false},
                      NumberCase{"LeadingZerosWrittenPlain", QStringLiteral("007"), "7", false},
                      NumberCase{"MinusZeroWrittenPlain", QStringLiteral("-0"), "0", false},
                      NumberCase{"Cancelled", std::nullopt, "-1", false},
                      NumberCase{"Empty", QStringLiteral(""), "-1", true},
                      NumberCase{"TooHigh", QStringLiteral("32768"), "-1", true},
                      NumberCase{"TooLow", QStringLiteral("-32769"), "-1", true},
                      NumberCase{"Text", QStringLiteral("five"), "-1", true},
                      NumberCase{"Fraction", QStringLiteral("2.5"), "-1", true},
                      NumberCase{"Blanks", QStringLiteral(" 5"), "-1", true},
                      NumberCase{"PlusSign", QStringLiteral("+5"), "-1", true}),
    CaseName());

TEST_F(ChannelMenuTest, SetScoreOffersTheCurrentScoreOrNothing)
{
    m_dir.write("userscores.ini", {"[UserScores]", "Ann=7"});
    m_answer = QStringLiteral("12");
    choose("mnuScore");  // Bob has no score yet
    m_menu.setSelectedName(QStringLiteral("Ann"));
    m_answer = QStringLiteral("40000");
    choose("mnuScore");
    m_answer = std::nullopt;
    choose("mnuScore");

    ASSERT_EQ(m_prompts.size(), 3u);
    EXPECT_EQ(m_prompts[0].message, QStringLiteral("Score of Bob (none yet):"));
    EXPECT_EQ(m_prompts[0].title, QStringLiteral("Set Score"));
    EXPECT_EQ(m_prompts[0].defaultText, QString());
    EXPECT_EQ(m_prompts[1].message, QStringLiteral("Score of Ann (now 7):"));
    EXPECT_EQ(m_prompts[1].defaultText, QStringLiteral("7"));
    EXPECT_EQ(m_files.score(QStringLiteral("Bob"), kAbsent), QStringLiteral("12"));
    EXPECT_EQ(m_files.score(QStringLiteral("Ann"), kAbsent), QStringLiteral("7"));
    EXPECT_EQ(m_notices.size(), 1);
    EXPECT_TRUE(m_bot.events.isEmpty());
    EXPECT_FALSE(QFile::exists(m_files.commandsFile()));
}

} // namespace
