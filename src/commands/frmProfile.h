#pragma once
// The Profile Lookup dialog and the handler that fills it from the
// connection component's profile answers.
#include <QDialog>
#include <QObject>
#include <QPointer>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmProfile : public QDialog
{
    Q_OBJECT
public:
    // Without a parent on purpose: the dialog stands on its own beside the
    // console. "&Ok" (and any other way of closing) discards it.
    explicit frmProfile(QWidget *parent = nullptr);

    QLineEdit *txtSex = nullptr;
    QLineEdit *txtLocation = nullptr;
    QPlainTextEdit *txtDescription = nullptr;
    QPushButton *btnOk = nullptr;

    void btnOk_Click();
};

// Owned by the main window; connect CleanSlateBot::ProfileData to
// ProfileData. Holds at most one dialog at a time.
class ProfileViewer : public QObject
{
    Q_OBJECT
public:
    explicit ProfileViewer(QObject *parent = nullptr);
    ~ProfileViewer() override;

    // The open dialog, or null before the first answer and after "&Ok".
    frmProfile *dialog() const { return m_dialog; }

    void ProfileData(const QString &key, const QString &value);

private:
    frmProfile *ensureDialog();

    QPointer<frmProfile> m_dialog;
};
