#pragma once
#include "FileBytes.h"
// A throw-away program directory for the dialogs, its config.ini copied
// from a fixture, and helpers that look at the dialogs as the operator
// meets them.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline QString fixturePath(const char *name)
{
    return QStringLiteral(BRAINWICK_FIXTURES "/dialogs/") + QLatin1String(name);
}

class ConfigDir
{
public:
    // Without a fixture there is no config.ini at all.
    explicit ConfigDir(const char *fixture = nullptr)
    {
        EXPECT_TRUE(m_dir.isValid());
        if (fixture) {
            EXPECT_TRUE(QFile::copy(fixturePath(fixture), configFile())) << fixture;
        }
    }
    QString path() const { return m_dir.path(); }
    QString configFile() const { return m_dir.filePath(QStringLiteral("config.ini")); }
    QByteArray config() const { return readBytes(configFile()); }

private:
    QTemporaryDir m_dir;
};

// Object names of the dialog's controls in the order Tab visits them,
// starting at `first`. A control's inner parts (the line edit of an
// editable combo box) count as the control.
inline QStringList tabOrder(QWidget *first)
{
    QStringList names;
    QWidget *w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            QWidget *control = w;
            while (control && !control->objectName().startsWith(QLatin1String("txt"))
                   && !control->objectName().startsWith(QLatin1String("btn")))
                control = control->parentWidget();
            if (control && (names.isEmpty() || names.last() != control->objectName()))
                names << control->objectName();
        }
        w = w->nextInFocusChain();
    } while (w && w != first);
    return names;
}

// "caption->field" for every label, in the order they were made.
inline QStringList captions(QWidget *dialog)
{
    QStringList out;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        out << label->text() + QStringLiteral("->") + (label->buddy() ? label->buddy()->objectName() : QString());
    return out;
}
