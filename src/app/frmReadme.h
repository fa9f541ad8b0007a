#pragma once
// The readme in a window of the program's own, for a desktop that has no
// program for text files (or no desktop services at all).
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class frmReadme : public QDialog
{
    Q_OBJECT
public:
    explicit frmReadme(const QString &path, QWidget *parent = nullptr);

    QLabel *lblPath = nullptr;
    QPlainTextEdit *txtReadme = nullptr;
    QPushButton *btnClose = nullptr;
};
