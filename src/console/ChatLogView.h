#pragma once
// The chat log view (`rtbChat`): a read-only plain-text view on a dark
// background that counts its displayed lines, wrapped lines included, and
// empties itself by the trimming rule after every change of its text.
#include <QLocale>
#include <QPlainTextEdit>
#include <QTime>
#include <functional>

// The log is emptied when a change leaves it showing exactly this many lines.
constexpr int kLogLineLimit = 500;
// A single wrapped insertion can carry the count past kLogLineLimit, and
// appends alone never bring it back, so without a ceiling such a log would
// grow for the rest of the run. Far above anything the exact rule reaches.
constexpr int kLogLineCeiling = 5000;

// True when a log that now shows `lineCount` lines is to be emptied.
bool LogNeedsEmptying(int lineCount);

// The regional long time format with hours, minutes and seconds but without
// the time-zone name some locales append to it.
QString TimeStampFormat(const QLocale &locale);

class ChatLogView : public QPlainTextEdit
{
    Q_OBJECT
public:
    using Clock = std::function<QTime()>;

    explicit ChatLogView(QWidget *parent = nullptr);

    // Displayed lines, wrapped lines included; an empty log shows one.
    int lineCount() const;

    // The time of day the stamps show; the local clock unless replaced.
    void setClock(Clock clock);
    void setTimeLocale(const QLocale &locale);
    QString timeStamp() const;

    void moveCaretToEnd();
    // Inserts plain text at the caret in a 0x00BBGGRR colour.
    void insertColoured(const QString &text, quint32 colour);
    // Empties the whole text.
    void emptyLog();

    // How many times the trimming rule emptied the log.
    int timesEmptied() const { return m_timesEmptied; }

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void checkTrimming();
    void layoutAll();
    // Where the operator is reading: at the newest line, or from some entry on.
    struct ReadingPlace {
        bool newest;
        int topBlock;
    };
    ReadingPlace readingPlace() const;
    // Lays every line out anew and scrolls back to `place`.
    void relayout(const ReadingPlace &place);

    Clock m_clock;
    QLocale m_locale = QLocale::system();
    int m_timesEmptied = 0;
};
