#pragma once
// The Message Editor: every template of section "Strings" of config.ini,
// in the order of the one table of templates (TemplateKeys.h), each with
// the placeholders it takes on its caption's line. The fields stand in two
// columns in a pane that scrolls, so the dialog fits a 1366 x 768 screen
// however many templates there are. Created at each opening, so it always
// shows the file's text; shown centred over the window that opens it.
#include <QDialog>

class DataFiles;
class QLineEdit;
class QPushButton;
class QScrollArea;

class frmMessage : public QDialog
{
    Q_OBJECT
public:
    explicit frmMessage(const DataFiles &files, QWidget *parent = nullptr);

    // The first templates' fields by their own names; every field, these
    // too, is named "txt" + its key and found with field().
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
    QPushButton *btnCancel = nullptr;
    QPushButton *btnApply = nullptr;
    QScrollArea *scrTemplates = nullptr;

    // The field of template `key`; nullptr for a key that is no template.
    QLineEdit *field(const QString &key) const;

    void btnApply_Click();
    void btnCancel_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // As high as the fields need, as far as the screen has room.
    void fitScreen();

    struct Field
    {
        QString key;
        QLineEdit *edit;
    };
    QList<Field> m_fields;  // in the order of the table
    const DataFiles &m_files;
};
