#pragma once
// The Bot Settings dialog: section "BotSettings" of config.ini, with the
// account password kept in the secret store. Created at each opening, so it
// always shows what the file holds then.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class DataFiles;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class SecretStore;

class frmSettings : public QDialog
{
    Q_OBJECT
public:
    // Tells the operator that Apply could not store the password, or what
    // it refused to save.
    using ErrorReporter = std::function<void(const QString &message)>;

    frmSettings(SecretStore &store, const DataFiles &files, QWidget *parent = nullptr);

    // A stand-in for the message box, for tests.
    void setErrorReporter(ErrorReporter report) { m_report = std::move(report); }

    // The four gateway host names offered in the server list, in order.
    static const QStringList &gatewayServers();
    // The gateways, then the official chat API's endpoint, which the list
    // shows as "Battle.net chat API" beside its address.
    static const QStringList &offeredServers();
    // The entries of the client list, in order.
    static const QStringList &clients();
    // The servers this program folder used before the one set now, most
    // recent first ([Connection] RecentServers in config.ini); the server
    // list offers them after the gateways.
    static QStringList recentServers(const DataFiles &files);

    QLineEdit *txtUsername = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *txtClient = nullptr;
    QComboBox *txtServer = nullptr;
    QLineEdit *txtHomeChannel = nullptr;
    QLineEdit *txtOwner = nullptr;
    // In seconds, to a tenth, with the unit beside them; the file keeps
    // milliseconds. They take digits and one point, nothing else.
    QLineEdit *txtHintDelay = nullptr;
    QLineEdit *txtQuestionDelay = nullptr;
    QLineEdit *txtTrigger = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnApply = nullptr;
    // "Password:", or "API key:" while the server is the chat API.
    QLabel *lblPassword = nullptr;

    void btnApply_Click();
    void btnCancel_Click();

    // The password the operator entered when Apply could not store it; the
    // window keeps it in memory for this run.
    std::optional<QString> unstoredPassword() const { return m_unstoredPassword; }
    // Apply put a password the operator typed into the store.
    bool passwordStored() const { return m_passwordStored; }

    // The store answered a write it had kept waiting (the late report): a
    // warning still open about that password says now what became of it,
    // in place of what it said.
    void storeAnswered(const QString &text);

private:
    void load();
    // The delay a key holds, shown as the game plays it.
    void loadDelay(QLineEdit *box, const QString &key, int playedMs);
    // What Apply writes for a delay: the file's own text when the field
    // shows what it held, so that a value the field cannot show to the
    // millisecond is not rounded by merely looking at it; nothing when the
    // field holds no delay.
    std::optional<QString> delayText(const QLineEdit *box) const;
    void rememberServer(const QString &replaced, const QString &now);
    void passwordRead(const std::optional<QString> &password, bool fromOldKey, const QString &storeError);

    SecretStore &m_store;
    const DataFiles &m_files;
    ErrorReporter m_report;
    QPointer<QMessageBox> m_warning;  // the default reporter's box while it is open
    // The store is read in the background: the field is filled when the
    // answer comes, unless the operator has typed in it by then. Only a
    // password the operator typed is ever written.
    bool m_passwordEdited = false;
    bool m_fillingPassword = false;
    bool m_oldKeyToMove = false;
    std::optional<QString> m_unstoredPassword;
    bool m_passwordStored = false;
};
