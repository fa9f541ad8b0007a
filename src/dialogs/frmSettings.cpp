#include "frmSettings.h"

#include "DataFiles.h"
#include "Products.h"
#include "SecretStore.h"
#include "modINI.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {
const QString kSection = QStringLiteral("BotSettings");
const QString kNotSet = QStringLiteral("n/a");
} // namespace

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
    txtServer->addItems(gatewayServers());

    txtHomeChannel = lineEdit("txtHomeChannel");
    txtOwner = lineEdit("txtOwner");
    txtHintDelay = lineEdit("txtHintDelay");
    txtQuestionDelay = lineEdit("txtQuestionDelay");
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
    addRow(QStringLiteral("Password:"), txtPassword);
    addRow(QStringLiteral("Client:"), txtClient);
    addRow(QStringLiteral("Server:"), txtServer);
    addRow(QStringLiteral("Home Channel:"), txtHomeChannel);
    addRow(QStringLiteral("Owner:"), txtOwner);
    addRow(QStringLiteral("Hint Delay:"), txtHintDelay);
    addRow(QStringLiteral("Question Delay:"), txtQuestionDelay);
    QLabel *triggerLabel = addRow(QStringLiteral("Trigger:"), nullptr);
    triggerLabel->setBuddy(txtTrigger);
    auto *lastRow = new QHBoxLayout;
    lastRow->addWidget(txtTrigger);
    lastRow->addStretch(1);
    lastRow->addWidget(btnCancel);
    lastRow->addWidget(btnApply);
    grid->addLayout(lastRow, row - 1, 1);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(320);

    QWidget *order[] = {txtUsername, txtPassword, txtClient, txtServer, txtHomeChannel, txtOwner,
                        txtHintDelay, txtQuestionDelay, txtTrigger, btnCancel, btnApply};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_report = [this](const QString &message) {
        QMessageBox::warning(this, windowTitle(), message);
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
    txtServer->setCurrentIndex(txtServer->findText(server));
    if (txtServer->currentIndex() < 0)
        txtServer->setEditText(server == kNotSet ? QString() : server);

    txtOwner->setText(read(QStringLiteral("Owner")));
    txtTrigger->setText(read(QStringLiteral("Trigger")).left(1));
    txtHintDelay->setText(read(QStringLiteral("HintDelay")));
    txtQuestionDelay->setText(read(QStringLiteral("QuestionDelay")));
    // The entry of the client a connect would present, however the file
    // writes its letters; Apply then writes the name as the list has it.
    const QString product = ProductCode(read(QStringLiteral("Client")));
    txtClient->setCurrentIndex(-1);
    for (int i = 0; i < clients().size() && !product.isEmpty(); ++i)
        if (ProductCode(clients().at(i)) == product)
            txtClient->setCurrentIndex(i);

    txtPassword->setPlaceholderText(QStringLiteral("reading the secret store..."));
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
        txtPassword->setPlaceholderText(QStringLiteral("not readable: the secret store cannot be reached"));
    else
        txtPassword->setPlaceholderText(QStringLiteral("not set"));
    if (m_passwordEdited)
        return;
    m_oldKeyToMove = fromOldKey && storeError.isEmpty();
    m_fillingPassword = true;
    txtPassword->setText(password.value_or(QString()));
    m_fillingPassword = false;
}

void frmSettings::btnApply_Click()
{
    const QString file = m_files.configFile();
    auto write = [&](const QString &key, const QString &value) { WriteINI(kSection, key, value, file); };
    write(QStringLiteral("Username"), txtUsername->text());
    write(QStringLiteral("HomeChannel"), txtHomeChannel->text());
    write(QStringLiteral("Server"), txtServer->currentText());
    write(QStringLiteral("Owner"), txtOwner->text());
    write(QStringLiteral("Trigger"), txtTrigger->text());
    write(QStringLiteral("HintDelay"), txtHintDelay->text());
    write(QStringLiteral("QuestionDelay"), txtQuestionDelay->text());
    write(QStringLiteral("Client"), txtClient->currentIndex() < 0 ? QString() : txtClient->currentText());

    // The password only when the operator typed one, or to move one left in
    // config.ini into the store: a field that shows nothing because the
    // store could not be read must never replace what the store holds. It
    // never goes to config.ini in the store's place.
    QString error;
    if (m_passwordEdited) {
        m_passwordStored = SavePassword(m_store, m_files, txtPassword->text(), &error);
        if (!m_passwordStored) {
            m_unstoredPassword = txtPassword->text();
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

void frmSettings::btnCancel_Click()
{
    reject();
}
