#pragma once
// The Profile Lookup dialog and the handler that fills it from the
// connection component's profile answers.
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmProfile : public QDialog
{
    Q_OBJECT
public:
    // Without a parent on purpose: the dialog stands on its own beside the
    // console. "&OK" (and any other way of closing) discards it.
    explicit frmProfile(QWidget *parent = nullptr);

    // Whose profile the boxes show: in the title. The boxes only show what
    // the server answered; nothing typed there would go anywhere.
    void setUser(const QString &name);

    QLineEdit *txtSex = nullptr;
    QLineEdit *txtLocation = nullptr;
    QPlainTextEdit *txtDescription = nullptr;
    QPushButton *btnOk = nullptr;

    void btnOk_Click();
};

// Owned by the main window; connect ChatConnection::ProfileData to
// ProfileData. Holds at most one dialog at a time.
class ProfileViewer : public QObject
{
    Q_OBJECT
public:
    explicit ProfileViewer(QObject *parent = nullptr);
    ~ProfileViewer() override;

    // The open dialog, or null before the first answer and after "&OK".
    frmProfile *dialog() const { return m_dialog; }

    // The user whose profile was just asked for: the answers that come
    // next are taken for that user's. The operator asks for one profile at
    // a time, and the server answers within a moment.
    void expect(const QString &name);
    void ProfileData(const QString &key, const QString &value);

private:
    frmProfile *ensureDialog();

    QPointer<frmProfile> m_dialog;
    QString m_user;
};
