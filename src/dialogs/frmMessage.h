#pragma once
// The Message Editor: twenty-four templates of section "Strings" of
// config.ini in three columns of eight, each with the placeholders it takes
// on its caption's line: the game's and the commands', the players'
// commands (skip, statistics, period tops, reports) and the answer to a
// start of a set that does not exist, and the lines of KAOS questions and
// scrambles. Created at each opening, so it always shows the file's text;
// shown centred over the window that opens it.
#include <QDialog>

class DataFiles;
class QLineEdit;
class QPushButton;

class frmMessage : public QDialog
{
    Q_OBJECT
public:
    explicit frmMessage(const DataFiles &files, QWidget *parent = nullptr);

    QLineEdit *txtConnect = nullptr;
    QLineEdit *txtStart = nullptr;
    QLineEdit *txtStop = nullptr;
    QLineEdit *txtScore = nullptr;
    QLineEdit *txtQuestion = nullptr;
    QLineEdit *txtHint = nullptr;
    QLineEdit *txtTimeUp = nullptr;
    QLineEdit *txtUserAnswer = nullptr;
    QLineEdit *txtBan = nullptr;
    QLineEdit *txtKick = nullptr;
    QLineEdit *txtWhois = nullptr;
    QLineEdit *txtAwardScore = nullptr;
    QLineEdit *txtAwardRow = nullptr;
    QLineEdit *txtTop = nullptr;
    QLineEdit *txtSkip = nullptr;
    QLineEdit *txtStats = nullptr;
    QLineEdit *txtTopWeek = nullptr;
    QLineEdit *txtTopMonth = nullptr;
    QLineEdit *txtReport = nullptr;
    QLineEdit *txtNoSet = nullptr;
    QLineEdit *txtKaosQuestion = nullptr;
    QLineEdit *txtKaosFound = nullptr;
    QLineEdit *txtKaosMissed = nullptr;
    QLineEdit *txtScramble = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnApply = nullptr;

    void btnApply_Click();
    void btnCancel_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitFields();

    struct Field
    {
        QString key;
        QLineEdit *edit;
        QString shownWhenMissing;
    };
    QList<Field> m_fields;  // in the order of the file's keys
    const DataFiles &m_files;
};
