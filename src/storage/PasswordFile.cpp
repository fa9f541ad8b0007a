#include "PasswordFile.h"

#include <QFile>
#include <QFileInfo>

namespace {
// A password, not a document: anything longer is not what was meant.
constexpr qint64 kMaxBytes = 4096;
} // namespace

std::optional<QString> ReadPasswordFile(const QString &path, QString *error, const QString &origin)
{
    auto refuse = [&](const QString &why) -> std::optional<QString> {
        // Both names: a copy that is missing or refused is not always the
        // original's fault.
        const QString name = origin.isEmpty() ? path : origin + QStringLiteral(" (read as its copy ") + path
                                                           + QLatin1Char(')');
        if (error)
            *error = QStringLiteral("password file ") + name + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("no such file"));
    if (!info.isFile())
        return refuse(QStringLiteral("not a regular file"));
#ifdef Q_OS_UNIX
    // Checked before reading: a secret others can read is already leaked,
    // and the operator must hear that rather than have it used.
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return refuse(QStringLiteral("readable by other users; allow its owner alone to read it (chmod 600)"));
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot be read (") + file.errorString() + QLatin1Char(')'));
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return refuse(QStringLiteral("longer than a password can be"));
    qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        end = bytes.size();
    if (end > 0 && bytes.at(end - 1) == '\r')
        --end;
    if (end == 0)
        return refuse(QStringLiteral("empty"));
    return QString::fromUtf8(bytes.left(end));
}
