#pragma once
// A throw-away program directory holding the data files a test writes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Names each parameterised case after the `name` field of its row.
struct CaseName
{
    template <typename Info>
    std::string operator()(const Info &info) const { return info.param.name; }
};

class ProgramDir
{
public:
    ProgramDir() { EXPECT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.path(); }

    // Writes `lines` as a profile file at `relativePath`, CR LF line ends.
    void write(const QString &relativePath, const QStringList &lines) const
    {
        const QString file = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    }

private:
    QTemporaryDir m_dir;
};
