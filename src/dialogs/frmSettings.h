#pragma once
// The Bot Settings dialog: section "BotSettings" of config.ini, with the
// account password kept in the secret store. Created at each opening, so it
// always shows what the file holds then.
#include <QDialog>
#include <functional>

class DataFiles;
class QComboBox;
class QLineEdit;
class QPushButton;
class SecretStore;

class frmSettings : public QDialog
{
    Q_OBJECT
public:
    // Tells the operator why Apply saved nothing.
    using ErrorReporter = std::function<void(const QString &message)>;

    frmSettings(SecretStore &store, const DataFiles &files, QWidget *parent = nullptr);

    // A stand-in for the message box, for tests.
    void setErrorReporter(ErrorReporter report) { m_report = std::move(report); }

    // The four gateway host names offered in the server list, in order.
    static const QStringList &gatewayServers();
    // The entries of the client list, in order.
    static const QStringList &clients();

    QLineEdit *txtUsername = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *txtClient = nullptr;
    QComboBox *txtServer = nullptr;
    QLineEdit *txtHomeChannel = nullptr;
    QLineEdit *txtOwner = nullptr;
    QLineEdit *txtHintDelay = nullptr;
    QLineEdit *txtQuestionDelay = nullptr;
    QLineEdit *txtTrigger = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnApply = nullptr;

    void btnApply_Click();
    void btnCancel_Click();

private:
    void load();

    SecretStore &m_store;
    const DataFiles &m_files;
    ErrorReporter m_report;
};
