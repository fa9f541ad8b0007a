#include "frmMessage.h"

#include "DataFiles.h"
#include "TemplateKeys.h"
#include "modINI.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
const QString kSection = QStringLiteral("Strings");
// Fields never narrower than this many characters.
constexpr int kFieldCharacters = 44;
// What the window manager adds around a window, at most: its title bar and
// frame.
constexpr int kFrameRoom = 60;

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

    auto *pane = new QWidget;
    pane->setObjectName(QStringLiteral("paneTemplates"));
    auto *columns = new QHBoxLayout(pane);
    QVBoxLayout *column[] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout *c : column)
        columns->addLayout(c, 1);
    const QList<TemplateKey> &keys = TemplateKeys();
    const qsizetype perColumn = (keys.size() + 1) / 2;
    const int fieldWidth = fontMetrics().averageCharWidth() * kFieldCharacters;
    // A template the file lacks shows as what its reader says without it:
    // nothing for the first ones, the built-in text for the newer ones, so
    // that Apply never silences a line unasked.
    const QString file = m_files.configFile();
    for (const TemplateKey &t : keys) {
        auto *edit = new QLineEdit(pane);
        edit->setObjectName(QStringLiteral("txt") + t.key);
        edit->setMinimumWidth(fieldWidth);
        edit->setText(ReadINI(kSection, t.key, TemplateDefault(t.key), file));
        edit->setCursorPosition(0);  // a long template shows its beginning
        edit->setToolTip(edit->text());
        auto *label = new QLabel(t.caption, pane);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(edit);
        auto *note = new PlaceholderNote(t.placeholders.isEmpty() ? QStringLiteral("no placeholders")
                                                                  : t.placeholders.join(QLatin1Char(' ')),
                                         pane);
        note->setObjectName(QStringLiteral("tip") + t.key);
        auto *captionRow = new QHBoxLayout;
        captionRow->addWidget(label);
        captionRow->addStretch(1);
        captionRow->addWidget(note);
        QVBoxLayout *target = column[m_fields.size() < perColumn ? 0 : 1];
        target->addLayout(captionRow);
        target->addWidget(edit);
        m_fields.append({t.key, edit});
    }
    for (QVBoxLayout *c : column)
        c->addStretch(1);
    const std::pair<QLineEdit **, const char *> named[] = {
        {&txtConnect, "Connect"}, {&txtStart, "Start"},     {&txtStop, "Stop"},
        {&txtScore, "Score"},     {&txtQuestion, "Question"}, {&txtHint, "Hint"},
        {&txtTimeUp, "TimeUp"},   {&txtUserAnswer, "UserAnswer"}, {&txtBan, "Ban"},
        {&txtKick, "Kick"},       {&txtWhois, "Whois"},     {&txtAwardScore, "AwardScore"},
        {&txtAwardRow, "AwardRow"},
    };
    for (const auto &[member, key] : named)
        *member = field(QLatin1String(key));

    // The templates scroll; the buttons stay in sight below them.
    scrTemplates = new QScrollArea(this);
    scrTemplates->setObjectName(QStringLiteral("scrTemplates"));
    scrTemplates->setWidget(pane);
    scrTemplates->setWidgetResizable(true);
    scrTemplates->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrTemplates->setFrameShape(QFrame::NoFrame);
    scrTemplates->setFocusPolicy(Qt::NoFocus);  // Tab goes from field to field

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

    auto *window = new QVBoxLayout(this);
    window->addWidget(scrTemplates, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    window->addLayout(buttons);

    // The first templates down to Whois, the buttons, then the rest.
    QList<QWidget *> order;
    for (const Field &f : m_fields) {
        order << f.edit;
        if (f.edit == txtWhois)
            order << btnCancel << btnApply;
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // A field reached by Tab scrolls into sight.
    for (const Field &f : m_fields)
        f.edit->installEventFilter(this);
    fitScreen();
}

QLineEdit *frmMessage::field(const QString &key) const
{
    for (const Field &f : m_fields)
        if (f.key == key)
            return f.edit;
    return nullptr;
}

bool frmMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *edit = qobject_cast<QLineEdit *>(watched))
            scrTemplates->ensureWidgetVisible(edit, 8, 24);
    return QDialog::eventFilter(watched, event);
}

void frmMessage::fitScreen()
{
    const QScreen *shown = screen();
    const QRect area = shown ? shown->availableGeometry() : QRect(0, 0, 1366, 768);
    QWidget *pane = scrTemplates->widget();
    const int scrollBar = scrTemplates->verticalScrollBar()->sizeHint().width();
    const int buttons = btnApply->sizeHint().height();
    const QMargins margins = layout()->contentsMargins();
    const int chrome = margins.top() + margins.bottom() + layout()->spacing() + buttons;
    // Room for the title bar and the window's frame, which the window
    // manager adds.
    const int width = std::min(pane->sizeHint().width() + scrollBar + margins.left() + margins.right(),
                               area.width() - kFrameRoom);
    const int height = std::min(pane->sizeHint().height() + chrome, area.height() - kFrameRoom);
    resize(width, height);
}

// Writes every field, edited or not, so a template that was shown only as a fallback is handed to
// WriteINI too.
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
