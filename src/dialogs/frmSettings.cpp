#include "frmSettings.h"

#include "DataFiles.h"
#include "Products.h"
#include "SecretStore.h"
#include "ServerAddress.h"
#include "modINI.h"

#include <QComboBox>
#include <QRegularExpressionValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("BotSettings");
const QString kNotSet = QStringLiteral("n/a");
const QString kConnection = QStringLiteral("Connection");
const QString kRecentServers = QStringLiteral("RecentServers");
// Enough to come back to the servers an operator moves between.
constexpr int kRecentServersKept = 8;
// The game takes a delay of 1 to 65535 ms; the field counts tenths of a
// second, so it reaches up to 65.5 s.
constexpr double kDelayMinSeconds = 0.1;
constexpr double kDelayMaxSeconds = 65.5;
// Property of a delay field: the text its key held when it was read, and
// the value shown for it.
const char *const kLoadedText = "loadedText";
const char *const kLoadedValue = "loadedValue";
const QString kReadingStore = QStringLiteral("reading the secret store...");
const QString kStoreUnreadable = QStringLiteral("secret store not readable");
const QString kPasswordNotSet = QStringLiteral("not set");

// A number field that shows its unit inside, after the number, as a spin
// box shows its suffix; the unit is no part of the text.
class UnitLineEdit : public QLineEdit
{
public:
    UnitLineEdit(const QString &unit, QWidget *parent) : QLineEdit(parent), m_unit(unit)
    {
        setProperty("unit", unit);
        setTextMargins(0, 0, fontMetrics().horizontalAdvance(QLatin1Char(' ') + unit) + 2, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const QRect inside = rect().adjusted(0, 0, -4, 0);
        painter.drawText(inside, Qt::AlignRight | Qt::AlignVCenter, m_unit);
    }

private:
    QString m_unit;
};
// The server list names the chat API's endpoint for what it is; the entry
// itself stays the address, which is what config.ini keeps.
class ServerListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        return text == QLatin1String(kOfficialChatApiUrl) ? QStringLiteral("Battle.net chat API  ") + text : text;
    }
};
} // namespace

const QStringList &frmSettings::offeredServers()
{
    static const QStringList servers = gatewayServers() + QStringList{QLatin1String(kOfficialChatApiUrl)};
    return servers;
}

const QStringList &frmSettings::gatewayServers()
{
    static const QStringList servers = {
        QStringLiteral("useast.battle.net"),
        QStringLiteral("uswest.battle.net"),
        QStringLiteral("europe.battle.net"),
        QStringLiteral("asia.battle.net"),
    };
    return servers;
}

const QStringList &frmSettings::clients()
{
    static const QStringList names = ClientNames();
    return names;
}

frmSettings::frmSettings(SecretStore &store, const DataFiles &files, QWidget *parent)
    : QDialog(parent), m_store(store), m_files(files)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Bot Settings"));
    setModal(true);

    auto lineEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    txtUsername = lineEdit("txtUsername");
    txtPassword = lineEdit("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);

    txtClient = new QComboBox(this);
    txtClient->setObjectName(QStringLiteral("txtClient"));
    txtClient->addItems(clients());

    // Editable: besides the four gateways, operators run servers of their
    // own, reached by a host name and an optional ":port".
    txtServer = new QComboBox(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setEditable(true);
    txtServer->setInsertPolicy(QComboBox::NoInsert);
    txtServer->addItems(offeredServers());
    txtServer->setItemDelegate(new ServerListDelegate(txtServer));

    txtHomeChannel = lineEdit("txtHomeChannel");
    txtOwner = lineEdit("txtOwner");
    // Number fields: a delay that is no number would only be replaced by
    // the game's own without a word.
    auto delayBox = [&](const char *name) {
        QLineEdit *box = new UnitLineEdit(QStringLiteral("s"), this);
        box->setObjectName(QLatin1String(name));
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}([.][0-9]?)?")), box));
        box->setAlignment(Qt::AlignRight);
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000.0 s")) + 24);
        return box;
    };
    txtHintDelay = delayBox("txtHintDelay");
    txtQuestionDelay = delayBox("txtQuestionDelay");
    txtTrigger = lineEdit("txtTrigger");
    txtTrigger->setMaxLength(1);
    txtTrigger->setFixedWidth(txtTrigger->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply = new QPushButton(QStringLiteral("&Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnCancel->setAutoDefault(false);
    btnApply->setDefault(true);
    connect(btnApply, &QPushButton::clicked, this, &frmSettings::btnApply_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmSettings::btnCancel_Click);

    auto *grid = new QGridLayout(this);
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        if (field)
            grid->addWidget(field, row, 1);
        ++row;
        return label;
    };
    addRow(QStringLiteral("Username:"), txtUsername);
    lblPassword = addRow(QStringLiteral("Password:"), txtPassword);
    // The chat API takes a key where the binary protocol takes a password.
    connect(txtServer, &QComboBox::currentTextChanged, this, [this](const QString &server) {
        lblPassword->setText(IsChatApiUrl(server) ? QStringLiteral("API key:") : QStringLiteral("Password:"));
    });
    addRow(QStringLiteral("Client:"), txtClient);
    addRow(QStringLiteral("Server:"), txtServer);
    addRow(QStringLiteral("Home Channel:"), txtHomeChannel);
    addRow(QStringLiteral("Owner:"), txtOwner);
    addRow(QStringLiteral("Hint Delay:"), txtHintDelay);
    addRow(QStringLiteral("Question Delay:"), txtQuestionDelay);
    // The trigger in a row of its own, narrow, the buttons under it.
    auto *triggerRow = new QHBoxLayout;
    triggerRow->addWidget(txtTrigger);
    triggerRow->addStretch(1);
    addRow(QStringLiteral("Trigger:"), nullptr)->setBuddy(txtTrigger);
    grid->addLayout(triggerRow, row - 1, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(btnCancel);
    buttonRow->addWidget(btnApply);
    grid->addLayout(buttonRow, row, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(320);
    // Every text the password field may show in place of a password, whole.
    int placeholder = 0;
    for (const QString &text : {kReadingStore, kStoreUnreadable, kPasswordNotSet})
        placeholder = std::max(placeholder, txtPassword->fontMetrics().horizontalAdvance(text));
    txtPassword->setMinimumWidth(placeholder + 24);

    QWidget *order[] = {txtUsername, txtPassword, txtClient, txtServer, txtHomeChannel, txtOwner,
                        txtHintDelay, txtQuestionDelay, txtTrigger, btnCancel, btnApply};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_report = [this](const QString &message) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("dlgSettingsWarning"));
        m_warning = &box;
        box.exec();
    };

    load();
}

void frmSettings::load()
{
    const QString file = m_files.configFile();
    auto read = [&](const QString &key) { return ReadINI(kSection, key, kNotSet, file); };

    txtUsername->setText(read(QStringLiteral("Username")));
    txtHomeChannel->setText(read(QStringLiteral("HomeChannel")));

    // A gateway selects its entry; any other host shows as typed; "n/a" is
    // the unset server and shows empty, so Apply writes it back empty.
    const QString server = read(QStringLiteral("Server"));
    txtServer->addItems(recentServers(m_files));
    txtServer->setCurrentIndex(txtServer->findText(server));
    if (txtServer->currentIndex() < 0)
        txtServer->setEditText(server == kNotSet ? QString() : server);

    txtOwner->setText(read(QStringLiteral("Owner")));
    txtTrigger->setText(read(QStringLiteral("Trigger")).left(1));
    loadDelay(txtHintDelay, QStringLiteral("HintDelay"), m_files.hintDelayMs());
    loadDelay(txtQuestionDelay, QStringLiteral("QuestionDelay"), m_files.questionDelayMs());
    // The entry of the client a connect would present, however the file
    // writes its letters; Apply then writes the name as the list has it.
    const QString product = ProductCode(read(QStringLiteral("Client")));
    txtClient->setCurrentIndex(-1);
    for (int i = 0; i < clients().size() && !product.isEmpty(); ++i)
        if (ProductCode(clients().at(i)) == product)
            txtClient->setCurrentIndex(i);

    txtPassword->setPlaceholderText(kReadingStore);
    connect(txtPassword, &QLineEdit::textChanged, this, [this] {
        if (!m_fillingPassword)
            m_passwordEdited = true;
    });
    ReadPassword(m_store, m_files, this, [this](const PasswordRead &r) {
        passwordRead(r.password, r.fromOldKey, r.storeError);
    });
}

void frmSettings::passwordRead(const std::optional<QString> &password, bool fromOldKey, const QString &storeError)
{
    if (!storeError.isEmpty())
        txtPassword->setPlaceholderText(kStoreUnreadable);
    else
        txtPassword->setPlaceholderText(kPasswordNotSet);
    txtPassword->setToolTip(storeError);
    if (m_passwordEdited)
        return;
    m_oldKeyToMove = fromOldKey && storeError.isEmpty();
    m_fillingPassword = true;
    txtPassword->setText(password.value_or(QString()));
    m_fillingPassword = false;
}

void frmSettings::loadDelay(QLineEdit *box, const QString &key, int playedMs)
{
    // A key the game does not take (missing, "n/a", "2 s") shows the delay
    // the game plays with instead, which is what Apply then writes.
    box->setText(QString::number(playedMs / 1000.0, 'f', 1));
    box->setProperty(kLoadedText, ReadINI(kSection, key, kNotSet, m_files.configFile()));
    box->setProperty(kLoadedValue, box->text());
}

std::optional<QString> frmSettings::delayText(const QLineEdit *box) const
{
    bool number = false;
    const double seconds = box->text().toDouble(&number);
    const int ms = qRound(seconds * 10.0) * 100;
    if (!number || ms < qRound(kDelayMinSeconds * 1000) || ms > qRound(kDelayMaxSeconds * 1000))
        return std::nullopt;
    const QString loaded = box->property(kLoadedText).toString();
    bool whole = false;
    const int loadedMs = loaded.toInt(&whole);
    if (whole && loadedMs >= 1 && loadedMs <= 65535 && box->text() == box->property(kLoadedValue).toString())
        return loaded;
    return QString::number(ms);
}

QStringList frmSettings::recentServers(const DataFiles &files)
{
    QStringList servers;
    const QStringList listed =
        ReadINI(kConnection, kRecentServers, QString(), files.configFile()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : listed) {
        const QString server = entry.trimmed();
        if (!server.isEmpty() && !offeredServers().contains(server) && !servers.contains(server))
            servers << server;
    }
    return servers;
}

void frmSettings::rememberServer(const QString &replaced, const QString &now)
{
    // A server left for another is one the folder used; the gateways are
    // always offered, and one server never appears twice.
    const QString old = replaced.trimmed();
    if (old.isEmpty() || old == kNotSet || old == now.trimmed() || offeredServers().contains(old)
        || old.contains(QLatin1Char(',')))
        return;
    QStringList servers = recentServers(m_files);
    servers.removeAll(old);
    servers.prepend(old);
    servers.removeAll(now.trimmed());
    // As many as a value of the file holds whole: a server cut in two
    // would be offered as a host that does not exist.
    QString kept;
    for (const QString &server : servers.mid(0, kRecentServersKept)) {
        const QString longer = kept.isEmpty() ? server : kept + QLatin1Char(',') + server;
        if (longer.size() > modINI::kMaxValueLength)
            break;
        kept = longer;
    }
    WriteINI(kConnection, kRecentServers, kept, m_files.configFile());
}

void frmSettings::btnApply_Click()
{
    // A delay field left empty, or holding no delay, is refused before
    // anything is written: the operator hears which one, and the dialog
    // stays open on it.
    std::optional<QString> delays[2];
    QLineEdit *const delayBoxes[2] = {txtHintDelay, txtQuestionDelay};
    for (int i = 0; i < 2; ++i) {
        QLineEdit *box = delayBoxes[i];
        delays[i] = delayText(box);
        if (delays[i])
            continue;
        const QString name = box == txtHintDelay ? QStringLiteral("Hint Delay") : QStringLiteral("Question Delay");
        const QString what = box->text().trimmed().isEmpty() ? QStringLiteral("is empty") : QStringLiteral("is no delay");
        m_report(QStringLiteral("Nothing is saved: %1 %2. Give it in seconds, from %3 to %4.")
                     .arg(name, what, QString::number(kDelayMinSeconds, 'f', 1),
                          QString::number(kDelayMaxSeconds, 'f', 1)));
        box->setFocus();
        box->selectAll();
        return;
    }
    const QString file = m_files.configFile();
    const QString replacedServer = ReadINI(kSection, QStringLiteral("Server"), QString(), file);
    auto write = [&](const QString &key, const QString &value) { WriteINI(kSection, key, value, file); };
    write(QStringLiteral("Username"), txtUsername->text());
    write(QStringLiteral("HomeChannel"), txtHomeChannel->text());
    write(QStringLiteral("Server"), txtServer->currentText());
    write(QStringLiteral("Owner"), txtOwner->text());
    write(QStringLiteral("Trigger"), txtTrigger->text());
    write(QStringLiteral("HintDelay"), *delays[0]);
    write(QStringLiteral("QuestionDelay"), *delays[1]);
    write(QStringLiteral("Client"), txtClient->currentIndex() < 0 ? QString() : txtClient->currentText());
    rememberServer(replacedServer, txtServer->currentText());

    // The password only when the operator typed one, or to move one left in
    // config.ini into the store: a field that shows nothing because the
    // store could not be read must never replace what the store holds. It
    // never goes to config.ini in the store's place.
    QString error;
    if (m_passwordEdited) {
        // The store may keep this waiting while it asks on the desktop: no
        // second Apply meanwhile.
        btnApply->setEnabled(false);
        btnCancel->setEnabled(false);
        m_passwordStored = SavePassword(m_store, m_files, txtPassword->text(), &error);
        btnApply->setEnabled(true);
        btnCancel->setEnabled(true);
        if (!m_passwordStored) {
            m_unstoredPassword = txtPassword->text();
            if (error.contains(kSecretStoreNoAnswer))
                // Not refused: the store may still answer, and then says
                // what became of the password; nothing here may say "not
                // stored" against it.
                m_report(QStringLiteral("The other settings are saved. The secret store has not answered about "
                                        "the password yet: it may still be asking something on the desktop."
                                        "\n\nThe bot uses the password until the program ends; the log says "
                                        "whether the store kept it when it answers."));
            else
                m_report(QStringLiteral("The other settings are saved, but the password is not. ") + error
                         + QStringLiteral("\n\nThe bot uses it until the program ends. To keep it, store it "
                                          "when the secret store is back, or start the bot with "
                                          "--password-file FILE (a file only you can read)."));
        }
    } else if (m_oldKeyToMove) {
        // Where it cannot move, it stays where it was and still works.
        SavePassword(m_store, m_files, txtPassword->text(), &error);
    }
    accept();
}

void frmSettings::storeAnswered(const QString &text)
{
    if (!m_warning)
        return;
    m_warning->setIcon(text.contains(QLatin1String("stored now")) ? QMessageBox::Information : QMessageBox::Warning);
    m_warning->setText(text);
}

void frmSettings::btnCancel_Click()
{
    reject();
}
