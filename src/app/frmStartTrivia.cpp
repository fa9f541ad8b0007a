/*
 * Asks for a question set and a match's points and hands both back as plain text. The constructor
 * fills in the proposals and ties OK to accept and Cancel to reject; set() and matchTo() then read
 * the fields as they stand. Nothing is checked here, so an empty name or points that are no number
 * come back as typed.
 */
#include "frmStartTrivia.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmStartTrivia::frmStartTrivia(const QStringList &sets, const QString &matchTo, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgPrompt"));
    setWindowTitle(QStringLiteral("Start Trivia"));

    cboSet = new QComboBox(this);
    cboSet->setObjectName(QStringLiteral("cboSet"));
    cboSet->setEditable(true);
    cboSet->addItems(sets);
    // A typed name stays as typed: the drop-down offers, it does not correct.
    cboSet->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would take the first Enter for itself, and change
    // the letter case of a name typed.
    if (QCompleter *completer = cboSet->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        // With "Trivia" in the list, typing "trivia" brings up no suggestion and set() returns
        // "trivia".
        completer->setCaseSensitivity(Qt::CaseSensitive);
    }
    cboSet->setMinimumContentsLength(24);
    if (!sets.isEmpty())
        cboSet->setCurrentIndex(0);
    auto *setLabel = new QLabel(QStringLiteral("Question &set:"), this);
    setLabel->setBuddy(cboSet);

    txtMatchTo = new QLineEdit(matchTo, this);
    txtMatchTo->setObjectName(QStringLiteral("txtMatchTo"));
    auto *matchLabel = new QLabel(QStringLiteral("Match to &points (empty for no match):"), this);
    matchLabel->setBuddy(txtMatchTo);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(setLabel);
    layout->addWidget(cboSet);
    layout->addWidget(matchLabel);
    layout->addWidget(txtMatchTo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Each call places its second widget right after its first, so the pairs must be chained in
    // this order.
    setTabOrder(cboSet, txtMatchTo);
    setTabOrder(txtMatchTo, btnOK);
    setTabOrder(btnOK, btnCancel);
    cboSet->setFocus();
}

QString frmStartTrivia::set() const
{
    // The text of the edit field, which need not match an entry of the list; blanks around it are
    // kept.
    return cboSet->currentText();
}

QString frmStartTrivia::matchTo() const
{
    return txtMatchTo->text();
}
