#include "frmMessage.h"

#include "DataFiles.h"
#include "modINI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("Strings");
}

frmMessage::frmMessage(const DataFiles &files, QWidget *parent) : QDialog(parent), m_files(files)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Message Editor"));
    setModal(true);

    auto *window = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    window->addLayout(columns);
    auto *column = new QVBoxLayout;
    auto *players = new QVBoxLayout;
    auto *kinds = new QVBoxLayout;
    columns->addLayout(column);
    columns->addLayout(players);
    columns->addLayout(kinds);
    // A template the file lacks shows as what its reader uses without it
    // (empty for most), so that Apply never silences a command unasked.
    auto add = [&](const char *name, const QString &caption, const QString &key, QVBoxLayout *into = nullptr) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        auto *label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(edit);
        (into ? into : column)->addWidget(label);
        (into ? into : column)->addWidget(edit);
        m_fields.append({key, edit, TemplateDefault(key)});
        return edit;
    };
    txtConnect = add("txtConnect", QStringLiteral("Connect:"), QStringLiteral("Connect"));
    txtStart = add("txtStart", QStringLiteral("Start Trivia:"), QStringLiteral("Start"));
    txtStop = add("txtStop", QStringLiteral("Stop Trivia:"), QStringLiteral("Stop"));
    txtScore = add("txtScore", QStringLiteral("Check Score:"), QStringLiteral("Score"));
    txtQuestion = add("txtQuestion", QStringLiteral("Question:"), QStringLiteral("Question"));
    txtHint = add("txtHint", QStringLiteral("Hint:"), QStringLiteral("Hint"));
    txtTimeUp = add("txtTimeUp", QStringLiteral("Time Up:"), QStringLiteral("TimeUp"));
    txtUserAnswer = add("txtUserAnswer", QStringLiteral("User Answered:"), QStringLiteral("UserAnswer"));
    txtBan = add("txtBan", QStringLiteral("User Banned:"), QStringLiteral("Ban"));
    txtKick = add("txtKick", QStringLiteral("User Kicked:"), QStringLiteral("Kick"));
    txtWhois = add("txtWhois", QStringLiteral("User Whois:"), QStringLiteral("Whois"));
    txtAwardScore = add("txtAwardScore", QStringLiteral("Award, Score:"), QStringLiteral("AwardScore"));
    txtAwardRow = add("txtAwardRow", QStringLiteral("Award, Row:"), QStringLiteral("AwardRow"));
    txtTop = add("txtTop", QStringLiteral("Top Scores:"), QStringLiteral("Top"));
    txtSkip = add("txtSkip", QStringLiteral("Skip Vote:"), QStringLiteral("Skip"), players);
    txtStats = add("txtStats", QStringLiteral("Player Stats:"), QStringLiteral("Stats"), players);
    txtTopWeek = add("txtTopWeek", QStringLiteral("Top of the Week:"), QStringLiteral("TopWeek"), players);
    txtTopMonth = add("txtTopMonth", QStringLiteral("Top of the Month:"), QStringLiteral("TopMonth"), players);
    txtReport = add("txtReport", QStringLiteral("Report Noted:"), QStringLiteral("Report"), players);
    txtNoSet = add("txtNoSet", QStringLiteral("No Such Set:"), QStringLiteral("NoSet"), players);
    players->addStretch(1);
    txtKaosQuestion = add("txtKaosQuestion", QStringLiteral("KAOS Question:"), QStringLiteral("KaosQuestion"), kinds);
    txtKaosFound = add("txtKaosFound", QStringLiteral("KAOS Answer Found:"), QStringLiteral("KaosFound"), kinds);
    txtKaosMissed = add("txtKaosMissed", QStringLiteral("KAOS Answers Missed:"), QStringLiteral("KaosMissed"), kinds);
    txtScramble = add("txtScramble", QStringLiteral("Scramble:"), QStringLiteral("Scramble"), kinds);
    kinds->addStretch(1);

    // Plain buttons: Enter in a template field must not save the dialog.
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    for (QPushButton *b : {btnCancel, btnApply}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(btnApply, &QPushButton::clicked, this, &frmMessage::btnApply_Click);
    connect(btnCancel, &QPushButton::clicked, this, &frmMessage::btnCancel_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    window->addLayout(buttons);
    setMinimumWidth(960);

    QWidget *order[] = {txtConnect, txtStart, txtStop, txtScore, txtQuestion, txtHint, txtTimeUp,
                        txtUserAnswer, txtBan, txtKick, txtWhois, btnCancel, btnApply,
                        txtAwardScore, txtAwardRow, txtTop, txtSkip, txtStats, txtTopWeek, txtTopMonth,
                        txtReport, txtNoSet, txtKaosQuestion, txtKaosFound, txtKaosMissed, txtScramble};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // A missing key shows as empty, Connect included: the dialog shows what
    // the file holds, not the greeting reader's default. The commands' own
    // texts show for Top and the players' templates.
    const QString file = m_files.configFile();
    for (const Field &f : m_fields) {
        f.edit->setText(ReadINI(kSection, f.key, f.shownWhenMissing, file));
        f.edit->setCursorPosition(0);  // a long template shows its beginning
    }
}

void frmMessage::btnApply_Click()
{
    const QString file = m_files.configFile();
    for (const Field &f : m_fields)
        WriteINI(kSection, f.key, f.edit->text(), file);
    accept();
}

void frmMessage::btnCancel_Click()
{
    reject();
}
