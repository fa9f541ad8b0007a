#include "DataFiles.h"
#include "DialogFixture.h"
#include "SecretStore.h"
#include "SlowKeychain.h"
#include "frmSettings.h"
#include "modINI.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTest>
#include <functional>

namespace {

// The store, the DataFiles and the error list belong to the fixture, so they outlive the dialog a
// test holds as a local. Each open() replaces m_files and destroys the one handed to the dialog
// before, so tests that open several let each dialog go before the next.
class SettingsTest : public ::testing::Test
{
protected:
    // A dialog over `dir` whose error messages land in m_errors.
    std::unique_ptr<frmSettings> open(const ConfigDir &dir)
    {
        m_files = std::make_unique<DataFiles>(dir.path());
        auto dialog = std::make_unique<frmSettings>(m_store, *m_files);
        dialog->setErrorReporter([this](const QString &message) { m_errors << message; });
        return dialog;
    }

    // Entries are kept per program directory. No entry gives nullopt, which is different from an
    // entry holding an empty password.
    std::optional<QString> storedPassword(const ConfigDir &dir)
    {
        const auto it = m_store.entries.constFind(PasswordEntryName(dir.path()));
        return it == m_store.entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

    // Its `reachable` and `holdReads` switches have to be set before open() to affect the dialog's
    // read of the password.
    MemorySecretStore m_store;
    std::unique_ptr<DataFiles> m_files;
    QStringList m_errors;
};

// A password that was never set shows as an empty field and stays unset:
// "n/a" is no password to log on with.
TEST_F(SettingsTest, NoConfigFileShowsNotSetAndApplyWritesItBack)
{
    ConfigDir dir;
    auto dialog = open(dir);
    for (QLineEdit *box : {dialog->txtUsername, dialog->txtHomeChannel, dialog->txtOwner})
        EXPECT_EQ(box->text(), QStringLiteral("n/a")) << box->objectName().toStdString();
    // The delays as the game plays them without a key.
    EXPECT_EQ(dialog->txtHintDelay->text(), QStringLiteral("7.0"));
    EXPECT_EQ(dialog->txtQuestionDelay->text(), QStringLiteral("15.0"));
    EXPECT_EQ(dialog->txtPassword->text(), QString());
    EXPECT_EQ(dialog->txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->txtTrigger->text(), QStringLiteral("n"));
    EXPECT_EQ(dialog->txtClient->currentIndex(), -1);
    EXPECT_EQ(dialog->txtClient->currentText(), QString());
    EXPECT_EQ(dialog->txtServer->currentText(), QString());

    dialog->btnApply->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_none_applied.ini")));
    EXPECT_EQ(storedPassword(dir), std::nullopt);
    EXPECT_TRUE(m_errors.isEmpty());
}

// Brood War selected, a server of the operator's own kept as it is, a
// two-character trigger cut to one, and the old Password key moved into
// the store.
TEST_F(SettingsTest, FullFileRoundTripsAndThePasswordLeavesTheFile)
{
    ConfigDir dir("settings_full.ini");
    auto dialog = open(dir);
    EXPECT_EQ(dialog->txtUsername->text(), QStringLiteral("brainwick"));
    EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(dialog->txtPassword->displayText(), QString(7, dialog->txtPassword->displayText().at(0)));
    EXPECT_NE(dialog->txtPassword->displayText(), QStringLiteral("hunter2"));
    EXPECT_EQ(dialog->txtClient->currentText(), QStringLiteral("Brood War"));
    EXPECT_EQ(dialog->txtServer->currentIndex(), -1);
    EXPECT_EQ(dialog->txtServer->currentText(), QStringLiteral("myserver.example:6200"));
    EXPECT_EQ(dialog->txtHomeChannel->text(), QStringLiteral("Trivia"));
    EXPECT_EQ(dialog->txtOwner->text(), QStringLiteral("Alice"));
    EXPECT_EQ(dialog->txtHintDelay->text(), QStringLiteral("7.0"));
    EXPECT_EQ(dialog->txtQuestionDelay->text(), QStringLiteral("15.0"));
    EXPECT_EQ(dialog->txtTrigger->text(), QStringLiteral("!"));

    dialog->btnApply->click();
    EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_full_applied.ini")));
    EXPECT_EQ(storedPassword(dir), QStringLiteral("hunter2"));
    EXPECT_FALSE(dir.config().contains("hunter2"));
}

// Without a store every other setting is still saved; the password the
// operator typed is not written anywhere, the operator is told how to give
// it, and the window may keep it for this run.
TEST_F(SettingsTest, UnreachableStoreSavesTheRestAndSaysHowToGiveThePassword)
{
    ConfigDir dir("settings_full.ini");
    // Set before open(), so that both the read on opening and the write on Apply meet an
    // unreachable store.
    m_store.reachable = false;
    auto dialog = open(dir);
    dialog->show();
    EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("hunter2"));  // the old key still works
    dialog->txtPassword->setText(QStringLiteral("new secret"));
    dialog->txtOwner->setText(QStringLiteral("Bob"));
    dialog->btnApply->click();

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("password is not"))) << qPrintable(m_errors[0]);
    EXPECT_TRUE(m_errors[0].contains(QStringLiteral("--password-file"))) << qPrintable(m_errors[0]);
    // The message may name the problem but must not repeat the password itself.
    EXPECT_FALSE(m_errors[0].contains(QStringLiteral("new secret")));
    EXPECT_EQ(dialog->unstoredPassword(), QStringLiteral("new secret"));
    EXPECT_FALSE(dialog->passwordStored());
    // Starts from the result of the ordinary round trip and changes two lines. The owner is the
    // new one, and the old Password line is put back with its old value, because it is not removed
    // while the store cannot take the password over.
    QByteArray expected = readBytes(fixturePath("settings_full_applied.ini"));
    expected.replace("Owner=Alice", "Owner=Bob");
    expected.replace("Username=brainwick\r\n", "Username=brainwick\r\nPassword=hunter2\r\n");
    EXPECT_EQ(dir.config(), expected);
    EXPECT_TRUE(m_store.entries.isEmpty());
}

// The password is written only when the operator typed one: a field left
// empty because the store could not be read, or because its answer has not
// come yet, never replaces what the store holds.
TEST_F(SettingsTest, PasswordIsWrittenOnlyWhenTyped)
{
    struct Case
    {
        const char *name;
        bool readable;       // the store answers the dialog's read
        bool held;           // ... only later
        bool typed;          // the operator types "typed" before that
        bool answerFirst;    // a held answer comes before Apply
        const char *stored;  // what the store holds after Apply
    };
    // In the first two cases the field is still empty at Apply, so "real" has to survive. In the
    // last two the operator typed something, and that has to win over a read that came before or
    // comes after the typing.
    const Case cases[] = {
        {"Unreadable", false, false, false, false, "real"},
        {"AnswerNotYetCome", true, true, false, false, "real"},
        {"Typed", true, false, true, false, "typed"},
        {"TypedBeforeTheAnswer", true, true, true, true, "typed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigDir dir;
        // The store is shared by the cases, so its entry and both switches are set anew for each.
        m_store.entries = {{PasswordEntryName(dir.path()), QStringLiteral("real")}};
        m_store.reachable = c.readable;
        m_store.holdReads = c.held;
        auto dialog = open(dir);
        dialog->show();
        // The dialog has made its read by now. From here on the store works again, so that "real"
        // survives because Apply wrote nothing and not because writing was impossible.
        m_store.reachable = true;
        m_store.holdReads = false;
        if (c.typed) {
            // In the Typed case the field already holds "real". Selecting it lets the typed text
            // replace it instead of being added to it.
            dialog->txtPassword->selectAll();
            QTest::keyClicks(dialog->txtPassword, QStringLiteral("typed"));
        }
        if (c.answerFirst)
            m_store.releaseReads();
        if (c.typed) {
            EXPECT_EQ(dialog->txtPassword->text(), QStringLiteral("typed"));  // not replaced by the answer
        }
        dialog->btnApply->click();
        // Lets the held answer of AnswerNotYetCome arrive after Apply.
        m_store.releaseReads();
        EXPECT_EQ(storedPassword(dir), QLatin1String(c.stored));
        EXPECT_TRUE(m_errors.isEmpty());
    }
}

TEST_F(SettingsTest, ClosedWhileTheStoreThinksIsSafe)
{
    ConfigDir dir;
    m_store.holdReads = true;
    // The dialog lives just for this statement, so it is gone while its read is still held.
    // releaseReads() must then come back with 0.
    open(dir).reset();
    EXPECT_EQ(m_store.releaseReads(), 0);
}

TEST_F(SettingsTest, CancelAndEveryOtherWayOfClosingWriteNothing)
{
    // Enter is not in this list because Apply is the default button here and Enter would save.
    const std::pair<const char *, std::function<void(frmSettings &)>> ways[] = {
        {"Cancel", [](frmSettings &d) { d.btnCancel->click(); }},
        {"Escape", [](frmSettings &d) { QTest::keyClick(d.txtOwner, Qt::Key_Escape); }},
        {"Close", [](frmSettings &d) { d.close(); }},
    };
    for (const auto &[name, closeIt] : ways) {
        SCOPED_TRACE(name);
        ConfigDir dir("settings_full.ini");
        auto dialog = open(dir);
        dialog->show();
        // One letter, so it also fits the trigger box, which takes a single character.
        for (QLineEdit *box : {dialog->txtUsername, dialog->txtPassword, dialog->txtHomeChannel, dialog->txtOwner,
                               dialog->txtHintDelay, dialog->txtQuestionDelay, dialog->txtTrigger})
            box->setText(QStringLiteral("x"));
        // The fixture has Brood War and a server outside the list, so index 0 is a change in both
        // boxes.
        dialog->txtClient->setCurrentIndex(0);
        dialog->txtServer->setCurrentIndex(0);
        closeIt(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_full.ini")));
        // The file still has an old Password key. Opening the dialog does not move it into the
        // store; that happens on Apply.
        EXPECT_TRUE(m_store.entries.isEmpty());
    }
}

// One stored server and client, what the dialog shows for them and what Apply writes back. An
// index of -1 means that no list entry is selected.
struct ListCase
{
    std::string name;
    QStringList settings;  // lines of [BotSettings]
    const char *shownServer;
    int serverIndex;
    int clientIndex;
    const char *savedServer;
    const char *savedClient;
};

// Lets googletest print a case by its name instead of its raw bytes. It has to be in the namespace
// of ListCase to be found.
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test beside the one SettingsTest already has.
class SettingsListTest : public SettingsTest, public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(SettingsListTest, ShowsAndSavesTheStoredEntry)
{
    const ListCase &c = GetParam();
    ConfigDir dir;
    {
        // The inner block closes the file, and so writes out its buffer, before the dialog reads
        // it.
        QFile f(dir.configFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // For StoredEmpty this writes three lines, "[BotSettings]", "Server=" and "Client=", each
        // ended by CR LF.
        f.write((QStringList{"[BotSettings]"} + c.settings).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    auto dialog = open(dir);
    EXPECT_EQ(dialog->txtServer->currentText(), QLatin1String(c.shownServer));
    EXPECT_EQ(dialog->txtServer->currentIndex(), c.serverIndex);
    EXPECT_EQ(dialog->txtClient->currentIndex(), c.clientIndex);
    dialog->btnApply->click();
    const QString file = dir.configFile();
    EXPECT_EQ(ReadINI("BotSettings", "Server", kAbsent, file), QLatin1String(c.savedServer));
    EXPECT_EQ(ReadINI("BotSettings", "Client", kAbsent, file), QLatin1String(c.savedClient));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, SettingsListTest,
    ::testing::Values(
        ListCase{"Gateways", {"Server=uswest.battle.net", "Client=StarCraft"}, "uswest.battle.net", 1, 0,
                 "uswest.battle.net", "StarCraft"},
        ListCase{"LastEntries", {"Server=asia.battle.net", "Client=WarCraft 2"}, "asia.battle.net", 3, 3,
                 "asia.battle.net", "WarCraft 2"},
        ListCase{"OwnServerWithPort", {"Server=bnet.example.org:6112"}, "bnet.example.org:6112", -1, -1,
                 "bnet.example.org:6112", ""},
        // A server is shown as written; a client's name in any letter case
        // is that client, as a connect takes it.
        ListCase{"OtherCase", {"Server=USEast.battle.net", "Client=brood war"}, "USEast.battle.net", -1, 1,
                 "USEast.battle.net", "Brood War"},
        ListCase{"NoClient", {"Client=Brood Wars"}, "", -1, -1, "", ""},
        ListCase{"Missing", {"Username=x"}, "", -1, -1, "", ""},
        ListCase{"StoredEmpty", {"Server=", "Client="}, "", -1, -1, "", ""}),
    [](const auto &info) { return info.param.name; });

TEST_F(SettingsTest, TypedServerTriggerAndEnterToApply)
{
    ConfigDir dir;
    auto dialog = open(dir);
    dialog->show();
    dialog->txtTrigger->clear();
    QTest::keyClicks(dialog->txtTrigger, QStringLiteral("?!"));
    EXPECT_EQ(dialog->txtTrigger->text(), QStringLiteral("?"));
    QTest::keyClicks(dialog->txtServer->lineEdit(), QStringLiteral("my.host:6112"));
    QTest::keyClick(dialog->txtOwner, Qt::Key_Return);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->txtServer->count(), 5);
    const QString file = dir.configFile();
    EXPECT_EQ(ReadINI("BotSettings", "Server", kAbsent, file), QStringLiteral("my.host:6112"));
    EXPECT_EQ(ReadINI("BotSettings", "Trigger", kAbsent, file), QStringLiteral("?"));
}

TEST_F(SettingsTest, LayoutListsAndTabOrder)
{
    ConfigDir dir;
    auto dialog = open(dir);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bot Settings"));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(captions(dialog.get()),
              (QStringList{"Username:->txtUsername", "Password:->txtPassword", "Client:->txtClient",
                           "Server:->txtServer", "Home Channel:->txtHomeChannel", "Owner:->txtOwner",
                           "Hint Delay:->txtHintDelay", "Question Delay:->txtQuestionDelay", "Trigger:->txtTrigger"}));
    for (QLabel *label : dialog->findChildren<QLabel *>())
        EXPECT_TRUE(label->alignment() & Qt::AlignRight) << label->text().toStdString();
    QStringList clients, servers;
    for (int i = 0; i < dialog->txtClient->count(); ++i)
        clients << dialog->txtClient->itemText(i);
    for (int i = 0; i < dialog->txtServer->count(); ++i)
        servers << dialog->txtServer->itemText(i);
    EXPECT_EQ(clients, (QStringList{"StarCraft", "Brood War", "Diablo 2", "WarCraft 2"}));
    EXPECT_EQ(servers, (QStringList{"useast.battle.net", "uswest.battle.net", "europe.battle.net", "asia.battle.net",
                                    "wss://connect-bot.classic.blizzard.com/v1/rpc/chat"}));
    EXPECT_FALSE(dialog->txtClient->isEditable());
    EXPECT_EQ(dialog->txtTrigger->maxLength(), 1);
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(dialog->btnApply->text(), QStringLiteral("&Apply"));
    EXPECT_TRUE(dialog->btnApply->isDefault());
    EXPECT_EQ(tabOrder(dialog->txtUsername),
              (QStringList{"txtUsername", "txtPassword", "txtClient", "txtServer", "txtHomeChannel", "txtOwner",
                           "txtHintDelay", "txtQuestionDelay", "txtTrigger", "btnCancel", "btnApply"}));
}

// The official servers take bots through the chat API: its entry names
// itself in the list, keeps its address in the file, and the password
// field asks for the key while it is chosen.
TEST_F(SettingsTest, TheChatApiEntryAsksForAKey)
{
    ConfigDir dir;
    auto dialog = open(dir);
    const int api = dialog->txtServer->count() - 1;
    auto *delegate = qobject_cast<QStyledItemDelegate *>(dialog->txtServer->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QString shown = delegate->displayText(dialog->txtServer->itemText(api), QLocale());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Battle.net chat API"))) << qPrintable(shown);
    EXPECT_TRUE(shown.endsWith(dialog->txtServer->itemText(api)));
    EXPECT_EQ(dialog->lblPassword->text(), QStringLiteral("Password:"));
    dialog->txtServer->setCurrentIndex(api);
    EXPECT_EQ(dialog->lblPassword->text(), QStringLiteral("API key:"));
    dialog->btnApply_Click();
    EXPECT_EQ(ReadINI("BotSettings", "Server", kAbsent, dir.configFile()),
              QStringLiteral("wss://connect-bot.classic.blizzard.com/v1/rpc/chat"));
    // A server of the binary protocol typed over it wants a password again.
    dialog->txtServer->setEditText(QStringLiteral("pvpgn.example.org"));
    EXPECT_EQ(dialog->lblPassword->text(), QStringLiteral("Password:"));
    // ...and reopened, the file's key shows as the API entry.
    auto again = open(dir);
    EXPECT_EQ(again->txtServer->currentIndex(), api);
    EXPECT_EQ(again->lblPassword->text(), QStringLiteral("API key:"));
}

// A delay is a number of seconds with its unit; the file keeps
// milliseconds as before. Text never gets in, a value the field cannot show
// to the millisecond is kept while untouched, and a key the game does not
// take shows what the game plays instead.
TEST_F(SettingsTest, DelaysAreSecondsInTheFieldAndMillisecondsInTheFile)
{
    struct Case
    {
        const char *name;
        const char *stored;  // HintDelay in the file; nullptr: no key
        const char *typed;   // typed over the whole field; nullptr: untouched
        const char *shown;   // the field before Apply
        const char *written; // nullptr: Apply refuses, the file keeps `stored`
    };
    const Case cases[] = {
        {"Untouched", "7000", nullptr, "7.0", "7000"},
        {"OddMillisecondsKept", "65535", nullptr, "65.5", "65535"},
        {"TypedTenths", "7000", "2.5", "2.5", "2500"},
        {"UnitIsNoPartOfTheNumber", "7000", "2 s", "2", "2000"},
        {"LettersAreRefused", "7000", "abc", "7.0", "7000"},
        {"ZeroIsNoDelay", "7000", "0", "0", nullptr},
        {"AboveTheLongest", "7000", "65.6", "65.6", nullptr},
        {"HundredthsAreRefused", "7000", "1.25", "1.2", "1200"},
        {"UnitTypedBefore", "2 s", nullptr, "7.0", "7000"},
        {"NoKey", nullptr, nullptr, "7.0", "7000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigDir dir;
        if (c.stored)
            WriteINI("BotSettings", "HintDelay", QString::fromLatin1(c.stored), dir.configFile());
        auto dialog = open(dir);
        dialog->show();
        if (c.typed) {
            dialog->txtHintDelay->selectAll();
            QTest::keyClicks(dialog->txtHintDelay, QLatin1String(c.typed));
        }
        EXPECT_EQ(dialog->txtHintDelay->text(), QLatin1String(c.shown));
        m_errors.clear();
        dialog->btnApply->click();
        const QString written = ReadINI("BotSettings", "HintDelay", kAbsent, dir.configFile());
        if (c.written) {
            EXPECT_EQ(written, QLatin1String(c.written));
            EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.value(0));
        } else {
            EXPECT_EQ(written, QLatin1String(c.stored));
            EXPECT_EQ(m_errors.size(), 1);
        }
    }
}

// Apply with a delay field emptied: nothing is written, the operator is
// told which field, and the dialog stays open on it.
TEST_F(SettingsTest, AnEmptyDelayIsRefusedByNameAndNothingIsWritten)
{
    for (const char *field : {"txtHintDelay", "txtQuestionDelay"}) {
        SCOPED_TRACE(field);
        m_errors.clear();
        ConfigDir dir("settings_full.ini");
        auto dialog = open(dir);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->txtOwner->setText(QStringLiteral("Bob"));
        auto *box = dialog->findChild<QLineEdit *>(QLatin1String(field));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(m_errors.size(), 1);
        const QString name = box == dialog->txtHintDelay ? QStringLiteral("Hint Delay") : QStringLiteral("Question Delay");
        EXPECT_TRUE(m_errors[0].contains(name + " is empty")) << qPrintable(m_errors[0]);
        EXPECT_EQ(dir.config(), readBytes(fixturePath("settings_full.ini")));
        EXPECT_TRUE(m_store.entries.isEmpty());
    }
}

// The server list offers, after the gateways and the chat API, the servers this folder was
// set to before, most recent first, each once; a gateway left behind is
// no news.
TEST_F(SettingsTest, TheServerListOffersTheServersUsedBefore)
{
    ConfigDir dir;
    const QString file = dir.configFile();
    for (const char *server : {"first.example:6112", "useast.battle.net", "second.example", "first.example:6112"}) {
        auto dialog = open(dir);
        dialog->txtServer->setEditText(QLatin1String(server));
        dialog->btnApply->click();
    }
    EXPECT_EQ(ReadINI("Connection", "RecentServers", kAbsent, file), QStringLiteral("second.example"));
    auto dialog = open(dir);
    QStringList servers;
    for (int i = 0; i < dialog->txtServer->count(); ++i)
        servers << dialog->txtServer->itemText(i);
    EXPECT_EQ(servers, (QStringList{"useast.battle.net", "uswest.battle.net", "europe.battle.net", "asia.battle.net",
                                    "wss://connect-bot.classic.blizzard.com/v1/rpc/chat", "second.example"}));
    dialog->txtServer->setCurrentIndex(5);
    dialog->btnApply->click();
    EXPECT_EQ(ReadINI("BotSettings", "Server", kAbsent, file), QStringLiteral("second.example"));
    EXPECT_EQ(ReadINI("Connection", "RecentServers", kAbsent, file), QStringLiteral("first.example:6112"));
}

// However many and however long the servers, the list keeps whole names
// only, as many as one value of the file holds.
TEST_F(SettingsTest, TheServersUsedBeforeAreKeptWhole)
{
    ConfigDir dir;
    for (int i = 0; i < 12; ++i) {
        auto dialog = open(dir);
        dialog->txtServer->setEditText(QString("server-number-%1.with-a-long-name.example:6112").arg(i));
        dialog->btnApply->click();
    }
    const QString kept = ReadINI("Connection", "RecentServers", kAbsent, dir.configFile());
    EXPECT_LE(kept.size(), modINI::kMaxValueLength);
    const QStringList servers = kept.split(',');
    EXPECT_EQ(servers.first(), "server-number-10.with-a-long-name.example:6112");
    for (const QString &server : servers)
        EXPECT_TRUE(server.startsWith("server-number-") && server.endsWith(".example:6112")) << qPrintable(server);
}

// The trigger stands in a row of its own, the buttons under it; the
// password field shows its notes whole.
TEST_F(SettingsTest, TriggerHasItsOwnRowAndThePasswordNoteShowsWhole)
{
    ConfigDir dir;
    m_store.reachable = false;
    auto dialog = open(dir);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_GT(dialog->btnApply->y(), dialog->txtTrigger->geometry().bottom());
    EXPECT_GT(dialog->txtTrigger->y(), dialog->txtQuestionDelay->geometry().bottom());
    // Each delay shows its unit, which is no part of its text.
    for (QLineEdit *delay : {dialog->txtHintDelay, dialog->txtQuestionDelay}) {
        EXPECT_EQ(delay->property("unit").toString(), "s") << delay->objectName().toStdString();
        EXPECT_GT(delay->textMargins().right(), 0);
    }
    const QString note = dialog->txtPassword->placeholderText();
    EXPECT_FALSE(note.isEmpty());
    EXPECT_LT(dialog->txtPassword->fontMetrics().horizontalAdvance(note), dialog->txtPassword->width() - 8);
}

// A store that answers only after Apply gave up: the warning says the
// answer is still to come, never that the password was not stored, and the
// late answer takes its place in the open box instead of contradicting it.
TEST(SettingsLateStore, TheLateAnswerReplacesTheWarning)
{
    ConfigDir dir;
    DataFiles files(dir.path());
    SlowKeychain store(50, 400);
    store.readResult = SecretRead{};
    frmSettings dialog(store, files);
    store.setLateReport(&dialog, [&](const QString &text) { dialog.storeAnswered(text); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.txtPassword->setText(QStringLiteral("typed"));

    QStringList seen;  // the box's text: when it opened, and once it changed
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (seen.isEmpty() || seen.last() != box->text())
            seen << box->text();
        if (seen.size() == 2)
            box->close();
    });
    watch.start();
    QTimer::singleShot(5000, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    dialog.btnApply->click();
    watch.stop();

    ASSERT_EQ(seen.size(), 2) << qPrintable(seen.join(" | "));
    EXPECT_TRUE(seen[0].contains("has not answered")) << qPrintable(seen[0]);
    EXPECT_FALSE(seen[0].contains("not stored")) << qPrintable(seen[0]);
    EXPECT_FALSE(seen[0].contains("password is not")) << qPrintable(seen[0]);
    EXPECT_EQ(seen[1], QStringLiteral("The secret store answered late: the password is stored now."));
    EXPECT_EQ(dialog.unstoredPassword(), QStringLiteral("typed"));
}

} // namespace
