#include "ChatLogView.h"

#include "ChatColours.h"

#include <QFontDatabase>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

bool LogNeedsEmptying(int lineCount)
{
    return lineCount == kLogLineLimit || lineCount >= kLogLineCeiling;
}

QString TimeStampFormat(const QLocale &locale)
{
    // Drop unquoted time-zone letters ("t") and the blanks around them;
    // quoted literal text is kept as it is.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        result += ch;
    }
    return result.simplified();
}

ChatLogView::ChatLogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A scroll bar that comes and goes would change the wrap width, and with
    // it the line count, in the middle of an insertion.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"),
                      QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    setFont(font);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);

    connect(this, &QPlainTextEdit::textChanged, this, &ChatLogView::checkTrimming);
}

void ChatLogView::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void ChatLogView::setTimeLocale(const QLocale &locale)
{
    m_locale = locale;
}

QString ChatLogView::timeStamp() const
{
    const QTime now = m_clock ? m_clock() : QTime::currentTime();
    return m_locale.toString(now, TimeStampFormat(m_locale));
}

void ChatLogView::moveCaretToEnd()
{
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

void ChatLogView::insertColoured(const QString &text, quint32 colour)
{
    QTextCharFormat format;
    format.setForeground(ChatColour::toQColor(colour));
    QTextCursor cursor = textCursor();
    cursor.insertText(text, format);
    setTextCursor(cursor);
}

void ChatLogView::emptyLog()
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

// The document keeps a running sum of its blocks' line counts, and the
// plain-text layout lays out every block an edit touches, so this costs the
// same however long the log is.
int ChatLogView::lineCount() const
{
    return document()->lineCount();
}

void ChatLogView::layoutAll()
{
    auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout());
    if (!layout)
        return;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        layout->ensureBlockLayout(block);
}

void ChatLogView::checkTrimming()
{
    if (LogNeedsEmptying(lineCount())) {
        ++m_timesEmptied;
        emptyLog();
    }
}

ChatLogView::ReadingPlace ChatLogView::readingPlace() const
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    // Any part of the newest line in sight counts: a window on its way to or
    // from the task bar passes through sizes too low for a whole line.
    return {cursorRect(end).top() < viewport()->height(), firstVisibleBlock().blockNumber()};
}

// A new width or font re-wraps every line: the base class throws the old
// layout away and leaves an estimate of one line per block until the blocks
// are painted, which would throw the trimming count off. Its scroll position
// counts lines, and the same count means another place once the lines have
// been wrapped anew, so the place is taken down before and put back after.
void ChatLogView::relayout(const ReadingPlace &place)
{
    layoutAll();
    QScrollBar *bar = verticalScrollBar();
    if (place.newest) {
        bar->setValue(bar->maximum());
        return;
    }
    const QTextBlock top = document()->findBlockByNumber(place.topBlock);
    if (top.isValid())
        bar->setValue(top.firstLineNumber());
}

bool ChatLogView::event(QEvent *event)
{
    if (event->type() != QEvent::Resize)
        return QPlainTextEdit::event(event);
    // The viewport takes its new size before resizeEvent() runs, so the
    // place is taken down here, while it still describes what was shown.
    const ReadingPlace place = readingPlace();
    const bool handled = QPlainTextEdit::event(event);
    relayout(place);
    return handled;
}

void ChatLogView::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) {
        QPlainTextEdit::changeEvent(event);
        return;
    }
    const ReadingPlace place = readingPlace();
    QPlainTextEdit::changeEvent(event);
    relayout(place);
}
