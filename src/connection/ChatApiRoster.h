#pragma once
#include "ChatApiCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Who is in the channel, by the API's user id and by toon name.
class ChatApiRoster
{
public:
    struct User
    {
        qint64 id = 0;
        QString name;
        qint32 flags = 0; // the binary protocol's bits
        QString product;  // the binary protocol's code, "NB2W"
    };

    void clear()
    {
        m_byId.clear();
        m_byName.clear();
    }
    const User *find(qint64 id) const
    {
        const auto it = m_byId.constFind(id);
        return it == m_byId.constEnd() ? nullptr : &*it;
    }
    // The toon name in any letter case, else the one user whose name is
    // that after its "[B]"-style tag.
    const User *find(const QString &name) const;
    // Applies an update; false when it names a user never announced and
    // gives no name.
    bool update(const capi::UserUpdateEvent &e, bool *added);
    void remove(qint64 id);

    static qint32 flagBits(const QStringList &flags);
    static QString productCode(const QList<capi::Attribute> &attributes);

private:
    QHash<qint64, User> m_byId;
    QHash<QString, qint64> m_byName; // folded
};
