#pragma once
// The structure of a profile file as a reader sees it, for checks that no
// input changed it: its section names in order, and whether every other
// non-blank line is a key line or a comment. A missing file is not well
// formed.
#include <QFile>
#include <QStringList>

inline QStringList profileSections(const QString &path, bool &wellFormed)
{
    QStringList sections;
    QFile f(path);
    wellFormed = f.open(QIODevice::ReadOnly);
    if (!wellFormed)
        return sections;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.contains('='))
            continue;
        if (line.startsWith('[') && line.endsWith(']'))
            sections << QString::fromLatin1(line);
        else
            wellFormed = false;
    }
    return sections;
}
