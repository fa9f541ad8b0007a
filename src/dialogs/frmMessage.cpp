#include "frmMessage.h"

#include "DataFiles.h"
#include "TemplateKeys.h"
#include "modINI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kSection = QStringLiteral("Strings");
// Fields never narrower than this many characters.
constexpr int kFieldCharacters = 40;

// The placeholders of one template, on its caption's line: drawn text, no
// label, so that each caption stays the one label of its field.
class PlaceholderNote : public QWidget
{
public:
    PlaceholderNote(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setFocusPolicy(Qt::NoFocus);
        setProperty("text", text);
        setToolTip(QStringLiteral("Placeholders the bot fills in"));
    }
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};
} // namespace

frmMessage::frmMessage(const DataFiles &files, QWidget *parent) : QDialog(parent), m_files(files)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Message Editor"));
    setModal(true);

    auto *window = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    window->addLayout(columns);
    // Eight a column, so that the dialog fits a small screen.
    QVBoxLayout *column[] = {new QVBoxLayout, new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout *c : column)
        columns->addLayout(c, 1);
    // A template the file lacks shows as what its reader uses without it
    // (empty for most), so that Apply never silences a command unasked.
    const int fieldWidth = fontMetrics().averageCharWidth() * kFieldCharacters;
    auto add = [&](const char *name, const QString &caption, const QString &key) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMinimumWidth(fieldWidth);
        auto *label = new QLabel(caption, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(edit);
        const QStringList placeholders = TemplatePlaceholders(key);
        auto *note = new PlaceholderNote(placeholders.isEmpty() ? QStringLiteral("no placeholders")
                                                                : placeholders.join(QLatin1Char(' ')),
                                         this);
        note->setObjectName(QStringLiteral("tip") + key);
        auto *captionRow = new QHBoxLayout;
        captionRow->addWidget(label);
        captionRow->addStretch(1);
        captionRow->addWidget(note);
        QVBoxLayout *target = column[qMin(m_fields.size() / 8, qsizetype(2))];
        target->addLayout(captionRow);
        target->addWidget(edit);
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
    txtSkip = add("txtSkip", QStringLiteral("Skip Vote:"), QStringLiteral("Skip"));
    txtStats = add("txtStats", QStringLiteral("Player Stats:"), QStringLiteral("Stats"));
    txtTopWeek = add("txtTopWeek", QStringLiteral("Top of the Week:"), QStringLiteral("TopWeek"));
    txtTopMonth = add("txtTopMonth", QStringLiteral("Top of the Month:"), QStringLiteral("TopMonth"));
    txtReport = add("txtReport", QStringLiteral("Report Noted:"), QStringLiteral("Report"));
    txtNoSet = add("txtNoSet", QStringLiteral("No Such Set:"), QStringLiteral("NoSet"));
    txtKaosQuestion = add("txtKaosQuestion", QStringLiteral("KAOS Question:"), QStringLiteral("KaosQuestion"));
    txtKaosFound = add("txtKaosFound", QStringLiteral("KAOS Answer Found:"), QStringLiteral("KaosFound"));
    txtKaosMissed = add("txtKaosMissed", QStringLiteral("KAOS Answers Missed:"), QStringLiteral("KaosMissed"));
    txtScramble = add("txtScramble", QStringLiteral("Scramble:"), QStringLiteral("Scramble"));
    for (QVBoxLayout *c : column)
        c->addStretch(1);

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
        f.edit->setToolTip(f.edit->text());
    }
    fitFields();
}

void frmMessage::fitFields()
{
    // Each column as wide as its longest text, so that every template shows
    // whole, as far as the screen has room for both columns.
    const QScreen *shown = screen();
    const int room = shown ? shown->availableGeometry().width() / 2 - 40 : 800;
    for (int firstOfColumn : {0, 10}) {
        int widest = 0;
        for (int i = firstOfColumn; i < std::min(firstOfColumn + 10, int(m_fields.size())); ++i) {
            QLineEdit *edit = m_fields[i].edit;
            widest = std::max(widest, edit->fontMetrics().horizontalAdvance(edit->text()) + 16);
        }
        for (int i = firstOfColumn; i < std::min(firstOfColumn + 10, int(m_fields.size())); ++i) {
            QLineEdit *edit = m_fields[i].edit;
            edit->setMinimumWidth(std::clamp(widest, edit->minimumWidth(), std::max(edit->minimumWidth(), room)));
        }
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

void frmMessage::showEvent(QShowEvent *event)
{
    // Centred over the console, and kept on its screen whole, whatever the
    // window manager would choose.
    QDialog::showEvent(event);
    QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *shown = over ? over->screen() : screen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(over ? over->frameGeometry().center() : area.center());
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    move(frame.topLeft());
}
