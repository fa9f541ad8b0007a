#pragma once
// Start Trivia's dialog: the set, from a drop-down of the sets there are or
// typed, and the match's points, empty for no match. Tab goes from the set
// to the points, then OK, then Cancel, so that what is typed after the set
// lands in the points.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class frmStartTrivia : public QDialog
{
    Q_OBJECT
public:
    // `sets`: the first one proposed; `matchTo`: the points proposed.
    frmStartTrivia(const QStringList &sets, const QString &matchTo, QWidget *parent = nullptr);

    QString set() const;
    QString matchTo() const;

    QComboBox *cboSet = nullptr;
    QLineEdit *txtMatchTo = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
