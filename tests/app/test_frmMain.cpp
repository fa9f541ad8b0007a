/*
 * Drives the main window through its menus, keys and mouse, with a recording bot in place of the
 * network. What the server would report is played by emitting the bot's signals, and what the
 * window says to the server is read from bot.sent. A fixture test starts with a window and a bot
 * of its own. Where a box or menu may pop up, a ModalProbe is set up before the action that could
 * open it, as a modal box holds up the test until it is closed. The readme tests at the end put
 * fake desktop tools on the PATH, so the result does not depend on the machine.
 */
#include "ChatColours.h"
#include "ChatLogView.h"
#include "Eventually.h"
#include "LogProbe.h"
#include "ModalProbe.h"
#include "QtPrinters.h"
#include "RecordingBot.h"
#include "frmAbout.h"
#include "frmChannel.h"
#include "frmMain.h"
#include "modMaxMin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace ChatColour;

namespace {

class FrmMainTest : public ::testing::Test
{
protected:
    // Visibility, focus and resizing are checked as a user would meet them, which needs the window
    // on screen.
    void SetUp() override { window.show(); }

    // The log with a fixed stamp, emptied of the start-up line.
    void useFixedClock()
    {
        // The C locale fixes the form of the stamp and the clock its value, so whole log texts can
        // be compared, beginning with "[08:00:01] ".
        window.rtbChat->setTimeLocale(QLocale::c());
        window.rtbChat->setClock([] { return QTime(8, 0, 1); });
        window.rtbChat->emptyLog();
    }

    QStringList selectedNames() const
    {
        QStringList names;
        for (const QListWidgetItem *item : window.lstChannel->selectedItems())
            names << item->text();
        return names;
    }

    // Declared before the window, which keeps a pointer to it: the window is made after the bot
    // and destroyed before it.
    RecordingBot bot;
    frmMain window{&bot};
};

} // namespace

TEST_F(FrmMainTest, StartsAsTheConsoleWithTheEngagedLine)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("frmMain"));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Ostrand Brainwick v1.5 - By ")));
    // The beginning checked above is 28 characters long, so a longer title has something after "By
    // ".
    EXPECT_GT(window.windowTitle().size(), 28);
    EXPECT_EQ(window.centralWidget()->size(), QSize(593, 434));
    EXPECT_EQ(window.CleanSlate, &bot);

    // This test runs on the real clock and the user's locale, so the pattern asks only for
    // brackets with two digits in a row between them. The anchors at both ends make sure that
    // nothing else is in the log.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[[^\\]]*\\d\\d[^\\]]*\\] Brainwick engaged\\.\\n$"))
                    .match(window.rtbChat->toPlainText()).hasMatch())
        << qPrintable(window.rtbChat->toPlainText());
    EXPECT_EQ(colourOf(window.rtbChat, QStringLiteral("Brainwick engaged.")), toQColor(kCyan));

    EXPECT_EQ(window.tmrSend->interval(), 2000);
    EXPECT_FALSE(window.tmrSend->isActive());
    EXPECT_FALSE(window.tmrMain->isActive());
    EXPECT_FALSE(window.txtINVIS->isVisible());
    EXPECT_EQ(window.btnSend->text(), QStringLiteral("&Send"));
    EXPECT_FALSE(window.btnSend->isDefault());
    EXPECT_FALSE(window.btnSend->autoDefault());

    // findChild goes by object name, so this checks the names given to the controls, not just that
    // the members exist.
    for (const char *name : {"rtbChat", "txtSend", "btnSend", "lblChannel", "lstChannel", "txtINVIS"})
        EXPECT_NE(window.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    for (const char *name : {"tmrSend", "tmrMain"})
        EXPECT_NE(window.findChild<QTimer *>(QLatin1String(name)), nullptr) << name;
}

TEST(FrmMainOwnTest, CreatesItsOwnComponentWhenNoneIsGiven)
{
    frmMain window;
    ASSERT_NE(window.CleanSlate, nullptr);
    // Being its parent, the window deletes the component along with itself.
    EXPECT_EQ(window.CleanSlate->parent(), &window);
}

TEST_F(FrmMainTest, ArrangesControlsStepByStepSkippingNegativeSizes)
{
    struct Rects {
        QRect log, label, list, input, button;
    };
    const Rects initial{{1, 1, 445, 412}, {446, 1, 145, 17}, {446, 18, 145, 396}, {1, 413, 533, 20}, {534, 412, 57, 20}};
    const struct {
        const char *name;
        QSize client;
        Rects expected;
    } cases[] = {
        {"initial size", {593, 434}, initial},
        {"minimised: every size step negative", {0, 0}, initial},
        {"restored", {593, 434}, initial},
        // Only the input line's width is positive; the steps after it still run.
        {"tiny: later steps go on", {100, 10},
         {{1, 1, 445, 412}, {446, 1, 145, 17}, {446, 18, 145, 396}, {1, 413, 40, 20}, {41, 412, 57, 20}}},
        {"larger", {800, 600},
         {{1, 1, 652, 578}, {653, 1, 145, 17}, {653, 18, 145, 562}, {1, 579, 740, 20}, {741, 578, 57, 20}}},
    };
    // The cases share one window and their order matters, because a skipped step leaves the size
    // of the case before. At 100 by 10 the input line gets 100 - 60 = 40 and the button moves to x
    // 41, but the log would get 100 - 148 = -48 and keeps its 445.
    for (const auto &c : cases) {
        window.ArrangeControls(c.client);
        EXPECT_EQ(window.rtbChat->geometry(), c.expected.log) << c.name;
        EXPECT_EQ(window.lblChannel->geometry(), c.expected.label) << c.name;
        EXPECT_EQ(window.lstChannel->geometry(), c.expected.list) << c.name;
        EXPECT_EQ(window.txtSend->geometry(), c.expected.input) << c.name;
        EXPECT_EQ(window.btnSend->geometry(), c.expected.button) << c.name;
        // The button stands one pixel higher than the input line in all cases, those with skipped
        // steps included.
        EXPECT_EQ(window.btnSend->y() + 1, window.txtSend->y()) << c.name;
    }

    // A resize of the window runs the layout for the new client area.
    const int menuHeight = window.height() - window.centralWidget()->height();
    // resize counts the menu bar in, so its height is added for the central widget to come out at
    // 800 by 600.
    window.resize(800, 600 + menuHeight);
    EXPECT_EQ(window.centralWidget()->size(), QSize(800, 600));
    EXPECT_EQ(window.rtbChat->geometry(), QRect(1, 1, 652, 578));
    EXPECT_EQ(window.btnSend->geometry(), QRect(741, 578, 57, 20));
}

TEST_F(FrmMainTest, CannotBeMadeSmallerThanTheMinimumAndExitLiftsIt)
{
    // The limits hold for the window with its frame, while minimumSize leaves the frame out; the
    // difference is added back before comparing.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    EXPECT_EQ(window.minimumSize() + frame, QSize(modMaxMin::MinWidth, modMaxMin::MinHeight));
    EXPECT_EQ(modMaxMin::MinWidth, 300);
    EXPECT_EQ(modMaxMin::MinHeight, 200);

    window.resize(50, 50);
    EXPECT_EQ(window.frameGeometry().size(), QSize(300, 200));
    EXPECT_GT(window.rtbChat->width(), 0);
    EXPECT_GT(window.rtbChat->height(), 0);
    // The same 148 and 22 as in the layout test: at the smallest size the steps still give
    // positive sizes, so the log is really laid out anew and not left at an older size.
    EXPECT_EQ(window.rtbChat->width(), window.centralWidget()->width() - 148);
    EXPECT_EQ(window.rtbChat->height(), window.centralWidget()->height() - 22);

    window.mnuExitItem_Click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(modMaxMin::IsHooked(&window));
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_TRUE(bot.sent.isEmpty()) << "leaving says nothing to the server";
}

TEST_F(FrmMainTest, MenuBarMatchesTheMenuTable)
{
    const struct {
        const char *menu, *caption;
        std::vector<std::pair<const char *, const char *>> items;  // name, caption ("" = separator)
    } expected[] = {
        {"mnuMain", "&Main", {{"mnuConnectItem", "&Connect"}, {"mnuDisconnectItem", "&Disconnect"},
                              {"mnuMainLine1", ""}, {"mnuExitItem", "E&xit"}}},
        {"mnuBotSettings", "&Bot Settings", {{"mnuBotSettingsItem", "Bot &Settings"}, {"mnuMessage", "&Message Editor"}}},
        {"mnuTriviaSession", "&Trivia Session", {{"mnuStartTrivia", "&Start Trivia"}, {"mnuStopTrivia", "Sto&p Trivia"},
                                                  {"mnuTriviaLine1", ""}, {"mnuSkipQuestion", "S&kip Question"},
                                                  {"mnuShowAnswer", "Show &Answer"}, {"mnuTriviaLine2", ""},
                                                  {"mnuScores", "S&cores\u2026"}}},
        {"mnuHelp", "&Help", {{"mnuReadme", "&Readme"}, {"mnuAbout", "&About"}}},
    };
    const QList<QAction *> menus = window.menuBar()->actions();
    // Stops the test on a mismatch, since the loop below uses the menu's position as an index into
    // the table.
    ASSERT_EQ(menus.size(), int(std::size(expected)));
    for (int m = 0; m < menus.size(); ++m) {
        const auto &want = expected[m];
        EXPECT_EQ(menus[m]->text(), QLatin1String(want.caption));
        ASSERT_NE(menus[m]->menu(), nullptr);
        EXPECT_EQ(menus[m]->menu()->objectName(), QLatin1String(want.menu));
        EXPECT_TRUE(menus[m]->isEnabled());
        const QList<QAction *> items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), int(want.items.size())) << want.menu;
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->objectName(), QLatin1String(want.items[i].first));
            EXPECT_EQ(items[i]->isSeparator(), *want.items[i].second == '\0') << want.items[i].first;
            if (!items[i]->isSeparator()) {
                // Read as UTF-8 for the ellipsis in the Scores caption, whose three bytes Latin-1
                // would turn into three characters.
                EXPECT_EQ(items[i]->text(), QString::fromUtf8(want.items[i].second));
            }
            // Offline with no game, what can do nothing is greyed.
            const QStringList idle = {"mnuDisconnectItem", "mnuStopTrivia", "mnuSkipQuestion", "mnuShowAnswer"};
            // Separators are expected to be enabled too, as they are not in the idle list.
            EXPECT_EQ(items[i]->isEnabled(), !idle.contains(items[i]->objectName())) << want.items[i].first;
        }
        // Each item has a letter of its own: two alike would make the key run neither.
        QSet<QChar> letters;
        for (const QAction *item : items) {
            const qsizetype amp = item->text().indexOf(u'&');
            // Separators have no ampersand and so no letter to compare.
            if (amp < 0)
                continue;
            // Lower case, because the shortcut keys do not tell case apart. The Trivia Session
            // menu, for one, gives s, p, k, a and c.
            const QChar letter = item->text().at(amp + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << qPrintable(item->text());
            letters.insert(letter);
        }
    }
}

TEST_F(FrmMainTest, TabGoesLogInputButtonList)
{
    QList<QWidget *> order;
    QWidget *w = window.rtbChat;
    // The focus chain is a ring, so the walk ends when it is back at the log. The test stands at
    // the end of the loop because the walk also starts there.
    do {
        // The chain also runs through widgets that Tab skips, hidden ones and inner parts of the
        // controls. Only visible direct children of the central widget that accept Tab are
        // counted.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && window.isAncestorOf(w) && !order.contains(w)
            && w->parentWidget() == window.centralWidget())
            order << w;
        w = w->nextInFocusChain();
    } while (w != window.rtbChat);
    const QList<QWidget *> expected = {window.rtbChat, window.txtSend, window.btnSend, window.lstChannel};
    EXPECT_EQ(order, expected);
}

TEST_F(FrmMainTest, SendsTheInputLineOnlyWhileConnected)
{
    enum Via { Button, EnterKey };
    const struct {
        const char *name;
        bool connected;
        Via via;
        QString typed;
        QString log;
        QStringList sent;
        QString inputAfter;
    } cases[] = {
        {"offline button", false, Button, "hello", "", {}, "hello"},
        {"offline enter", false, EnterKey, "hello", "", {}, "hello"},
        {"online button", true, Button, "hello all", "[08:00:01] brainwick: hello all\n", {"hello all"}, ""},
        {"online enter", true, EnterKey, "hello all", "[08:00:01] brainwick: hello all\n", {"hello all"}, ""},
        {"server command", true, EnterKey, "/join Lobby", "[08:00:01] brainwick: /join Lobby\n", {"/join Lobby"}, ""},
        {"empty line", true, EnterKey, "", "[08:00:01] brainwick: \n", {""}, ""},
        {"markup stays text", true, Button, "<b>hi</b>", "[08:00:01] brainwick: <b>hi</b>\n", {"<b>hi</b>"}, ""},
    };
    for (const auto &c : cases) {
        // Empties the log as well, so the comparison below sees only what this case wrote.
        useFixedClock();
        bot.sent.clear();
        bot.connected = c.connected;
        window.txtSend->setText(c.typed);
        if (c.via == Button)
            QTest::mouseClick(window.btnSend, Qt::LeftButton);
        else
            QTest::keyClick(window.txtSend, Qt::Key_Return);

        EXPECT_EQ(window.rtbChat->toPlainText(), c.log) << c.name;
        EXPECT_EQ(bot.sent, c.sent) << c.name;
        // Offline the typed text stays in the line, so the user can send it after connecting; once
        // sent, the line is cleared.
        EXPECT_EQ(window.txtSend->text(), c.inputAfter) << c.name;
    }
    // Looks at the log of the last case, the one with markup: the name and the text after it have
    // colours of their own, and the tags are shown as typed.
    EXPECT_EQ(colourOf(window.rtbChat, QStringLiteral("brainwick: ")), toQColor(kCyan));
    EXPECT_EQ(colourOf(window.rtbChat, QStringLiteral("<b>hi</b>")), toQColor(kWhite));
}

TEST_F(FrmMainTest, OtherKeysInTheInputLineOnlyType)
{
    bot.connected = true;
    window.txtSend->clear();
    QTest::keyClicks(window.txtSend, QStringLiteral("ab"));
    EXPECT_EQ(window.txtSend->text(), QStringLiteral("ab"));
    EXPECT_TRUE(bot.sent.isEmpty());
}

TEST_F(FrmMainTest, RightPressChoosesTheUserUnderThePointerForTheMenu)
{
    window.lstChannel->addItems({QStringLiteral("brainwick"), QStringLiteral("quizzer")});
    QWidget *viewport = window.lstChannel->viewport();
    const QRect second = window.lstChannel->visualItemRect(window.lstChannel->item(1));
    // A full row height under the last entry, in the empty part of the list. The two checks below
    // make sure that no entry is there and that the click still lands inside the list.
    const QPoint belowLast(second.center().x(), second.bottom() + second.height());
    ASSERT_EQ(window.lstChannel->itemAt(belowLast), nullptr);
    ASSERT_TRUE(viewport->rect().contains(belowLast));
    window.lstChannel->setCurrentRow(0);

    {
        // Without a callback the probe only counts what pops up.
        ModalProbe probe(nullptr, ModalProbe::Popup);
        QTest::mouseClick(viewport, Qt::RightButton, {}, belowLast);
        // Gives a menu that came up late the time to be counted before the check for none.
        QTest::qWait(30);
        EXPECT_EQ(probe.seen(), 0) << "no entry under the pointer: no menu";
        EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("brainwick")});
        EXPECT_TRUE(bot.sent.isEmpty());
    }
    {
        QWidget *shown = nullptr;
        ModalProbe probe(
            [&](QWidget *popup) {
                shown = popup;
                // Chosen while the menu is up, as a user would do it, so the command has to act on
                // the entry under the pointer and not on the one selected earlier.
                window.channelWindow()->mnuWhois->trigger();
            },
            ModalProbe::Popup);
        QTest::mousePress(viewport, Qt::RightButton, {}, second.center());
        EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("quizzer")}) << "chosen by the press, before any menu";
        EXPECT_EQ(probe.seen(), 0);
        // The press has only selected; the menu comes with the release. That order lets the menu's
        // commands find the right user.
        QTest::mouseRelease(viewport, Qt::RightButton, {}, second.center());
        EXPECT_EQ(probe.seen(), 1);
        EXPECT_EQ(shown, window.channelMenu());
        EXPECT_EQ(bot.sent, QStringList{QStringLiteral("/whois quizzer")});
    }
    {
        ModalProbe probe(nullptr, ModalProbe::Popup);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, second.center());
        QTest::qWait(30);
        EXPECT_EQ(probe.seen(), 0) << "the left button shows no menu";
    }
}

TEST_F(FrmMainTest, AUserWhoLeavesTakesTheSelectionAlong)
{
    const QStringList present = {QStringLiteral("brainwick"), QStringLiteral("alice"), QStringLiteral("bob")};
    const struct {
        const char *name;
        int selectedRow;
        QString leaving;
        QStringList selectedAfter;
    } cases[] = {
        {"first entry leaves", 0, QStringLiteral("brainwick"), {}},
        {"middle entry leaves", 1, QStringLiteral("alice"), {}},
        {"last entry leaves", 2, QStringLiteral("bob"), {}},
        {"someone else leaves", 1, QStringLiteral("bob"), {QStringLiteral("alice")}},
    };
    for (const auto &c : cases) {
        // Joining a channel empties the list, so each case starts from the same three rows.
        emit bot.ChannelJoined(QStringLiteral("Trivia"), 0, 0);
        for (const QString &name : present)
            emit bot.UserInChannel(name, 0, QString(), 0, QString(), 0, 0);
        window.lstChannel->setCurrentRow(c.selectedRow);
        bot.sent.clear();

        // When the current entry is removed, a Qt list moves on to a neighbour by itself. A menu
        // command would then hit someone the operator never chose, so the selection has to be
        // empty instead.
        emit bot.UserLeft(c.leaving, 0, 0);
        EXPECT_EQ(selectedNames(), c.selectedAfter) << c.name;
        // What the menu would now act on.
        window.channelWindow()->mnuKick->trigger();
        // With alice selected and bob leaving, the kick still goes to alice. When alice herself
        // leaves, nothing may be sent.
        const QStringList kicked =
            c.selectedAfter.isEmpty() ? QStringList() : QStringList{QStringLiteral("/kick ") + c.selectedAfter.first()};
        EXPECT_EQ(bot.sent, kicked) << c.name;
    }

    // Entering another channel empties the list, the selection with it.
    window.lstChannel->setCurrentRow(0);
    // The same names come back in the new channel, and the old selection must not come back with
    // them.
    emit bot.ChannelJoined(QStringLiteral("Lobby"), 0, 0);
    for (const QString &name : present)
        emit bot.UserInChannel(name, 0, QString(), 0, QString(), 0, 0);
    bot.sent.clear();
    EXPECT_TRUE(selectedNames().isEmpty());
    window.channelWindow()->mnuKick->trigger();
    EXPECT_TRUE(bot.sent.isEmpty());
}

TEST_F(FrmMainTest, ChannelMenuIsTheHiddenChannelWindowsMenu)
{
    ASSERT_NE(window.channelMenu(), nullptr);
    EXPECT_EQ(window.channelMenu()->objectName(), "mnuChannel");
    // The menu belongs to the channel window and is deleted with it, though it is used over the
    // main window's list.
    EXPECT_EQ(window.channelMenu()->parentWidget(), window.channelWindow());
    EXPECT_FALSE(window.channelWindow()->isVisible());
}

TEST_F(FrmMainTest, ReadmeOpensTheFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    window.setProgramDirectory(dir.path());
    QList<QUrl> opened;
    // The opener reports through done whether the desktop took the file. This one says yes at
    // once, before it returns.
    window.setDocumentOpener([&](const QUrl &url, std::function<void(bool)> done) { opened << url; done(true); });

    {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // The box is read while it is open, into variables that outlive it, because it is gone by
        // the time the click handler returns.
        ModalProbe probe([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
        });
        window.mnuReadme_Click();
        EXPECT_EQ(probe.seen(), 1);
        EXPECT_EQ(text, QStringLiteral("Error loading readme.txt.\nFile may be missing."));
        EXPECT_EQ(title, QStringLiteral("Error"));
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // A missing file is noticed before the desktop is asked, so the opener hears nothing.
        EXPECT_TRUE(opened.isEmpty());
    }
    {
        // An empty file will do here: only its being there decides whether the opener is called.
        QFile readme(dir.filePath(QStringLiteral("readme.txt")));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.close();
        ModalProbe probe(nullptr);
        window.mnuReadme_Click();
        QTest::qWait(30);
        EXPECT_EQ(probe.seen(), 0);
        EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("readme.txt")))});
    }
    {
        // The desktop cannot open it: the program shows it in a window of
        // its own, with where it is, and the console stays free.
        opened.clear();
        // Written again with text this time, as the program's own window has to show the contents.
        QFile readme(dir.filePath(QStringLiteral("readme.txt")));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.write("Brainwick\nHow to play: type the answer.\n");
        readme.close();
        window.setDocumentOpener([&](const QUrl &url, std::function<void(bool)> done) {
            opened << url;
            done(false);
        });
        ModalProbe probe(nullptr);
        window.mnuReadme_Click();
        QTest::qWait(30);
        // The probe sees no modal box, so the readme window leaves the console usable.
        EXPECT_EQ(probe.seen(), 0);
        EXPECT_EQ(opened.size(), 1);
        auto *shown = window.findChild<QDialog *>(QStringLiteral("frmReadme"));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        auto *text = shown->findChild<QPlainTextEdit *>(QStringLiteral("txtReadme"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->toPlainText(), QStringLiteral("Brainwick\nHow to play: type the answer.\n"));
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_TRUE(shown->findChild<QLabel *>(QStringLiteral("lblPath"))->text().contains(
            QDir::toNativeSeparators(dir.filePath(QStringLiteral("readme.txt")))));
        shown->close();
    }
}

TEST_F(FrmMainTest, AboutItemShowsTheAboutBoxModal)
{
    QString caption;
    ModalProbe probe([&](QWidget *w) {
        EXPECT_NE(qobject_cast<frmAbout *>(w), nullptr);
        // Copied while the box is open, for the check after it has closed.
        caption = w->windowTitle();
    });
    window.mnuAbout->trigger();
    EXPECT_EQ(probe.seen(), 1);
    EXPECT_EQ(caption, QStringLiteral("About Ostrand Brainwick"));
}

namespace {

// A PATH whose xdg-mime answers `answer` to every query, and whose
// xdg-open, when given, runs `open` as its script.
class FakeXdgMime
{
public:
    explicit FakeXdgMime(const QByteArray &answer, const QByteArray &open = {}) : m_path(qgetenv("PATH"))
    {
        // The answer becomes a printf format inside single quotes, so it must hold no quote or
        // percent sign. The callers write a double backslash before the n, which leaves it to the
        // script's printf to make the line break.
        script("xdg-mime", "printf '" + answer + "'\n");
        if (!open.isEmpty())
            script("xdg-open", open);
        // The folder goes in front, so the fakes are found before the real tools, while the rest
        // of the PATH stays in reach.
        qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + m_path);
    }
    // Puts the PATH back before the folder is removed, as members are destroyed after this body
    // has run.
    ~FakeXdgMime() { qputenv("PATH", m_path); }

private:
    void script(const char *name, const QByteArray &body)
    {
        QFile file(m_dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Without the execute permission the script could not be started as a program.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace

// The desktop names a program for text files, but the handler fails, as
// xdg-open does with a terminal editor and no terminal: the program shows
// the readme in its own read-only window all the same.
TEST_F(FrmMainTest, ReadmeShowsItsOwnWindowWhenTheDesktopsHandlerFails)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The database names an editor, so the readme is handed over; the failure shows only later,
    // when xdg-open ends with status 3.
    FakeXdgMime desktop("vim.desktop\\n", "echo 'xdg-open: x-terminal-emulator: not found' >&2\nexit 3");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile readme(dir.filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("Brainwick\n");
    readme.close();
    window.setProgramDirectory(dir.path());
    // The real opener this time, which runs the fake tools found on the PATH.
    window.setDocumentOpener(DesktopDocumentOpener());
    window.mnuReadme_Click();
    // The handler is a process of its own and its failure is not known when the click returns, so
    // the window is waited for, up to 5 s.
    ASSERT_EVENTUALLY(window.findChild<QDialog *>(QStringLiteral("frmReadme")) != nullptr, 5000);
    auto *shown = window.findChild<QDialog *>(QStringLiteral("frmReadme"));
    auto *text = shown->findChild<QPlainTextEdit *>(QStringLiteral("txtReadme"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Brainwick\n"));
    EXPECT_TRUE(text->isReadOnly());
    shown->close();
#else
    GTEST_SKIP() << "no xdg-open here";
#endif
}

// A desktop with no program for text files says so through its database:
// the readme is then refused at once, and the program shows it itself,
// rather than handing it to a desktop that would show nothing.
TEST(DesktopUrlOpenerTest, AFileNoProgramIsSetForIsRefused)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    {
        // An empty answer stands for a desktop with no program set. The block ends this fake
        // before the next one is made, which therefore saves the real PATH.
        FakeXdgMime none("");
        EXPECT_FALSE(DesktopHasProgramFor(QStringLiteral("text/plain")));
        QTemporaryDir dir;
        QFile readme(dir.filePath(QStringLiteral("readme.txt")));
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.close();
        // No fake xdg-open is given here: the refusal has to come from the database's answer
        // alone, as the direct result of the call.
        EXPECT_FALSE(DesktopUrlOpener()(QUrl::fromLocalFile(readme.fileName())));
    }
    FakeXdgMime editor("org.gnome.TextEditor.desktop\\n");
    // Only the question is put to the database; no file is handed over, so no editor starts.
    EXPECT_TRUE(DesktopHasProgramFor(QStringLiteral("text/plain")));
#else
    GTEST_SKIP() << "no freedesktop database here";
#endif
}
