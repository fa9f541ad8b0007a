#pragma once
// How the bot's own lines are written on the wire. The servers pass chat
// bytes through as each client sent them; the classic clients show them in
// the Windows code page (and send theirs in it), while some communities use
// clients that show UTF-8.
#include <QByteArray>
#include <QString>
#include <optional>

class ChatEncoding
{
public:
    enum Kind { Windows1252, Utf8 };

    ChatEncoding(Kind kind = Windows1252) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    bool operator==(const ChatEncoding &other) const { return m_kind == other.m_kind; }

    // "windows-1252" or "utf-8", in any letter case; nothing for anything else.
    static std::optional<ChatEncoding> fromName(const QString &name);
    QString name() const;

    // The bytes the channel gets. In Windows-1252 a character outside the
    // code page goes out as its Latin transliteration ("Ł" as "L", "Ж" as
    // "Zh"), and as "?" when it has none; characters of the code page stay
    // themselves.
    QByteArray encode(const QString &text) const;
    QString decode(const QByteArray &bytes) const;
    // What the channel's clients show of `text` once the bot has said it.
    QString asShown(const QString &text) const { return decode(encode(text)); }
    // Whether a line may be cut just before bytes[at] without splitting a
    // character.
    bool startsCharacter(const QByteArray &bytes, qsizetype at) const;

    // The transliteration `encode` writes for what the code page lacks,
    // applied to the whole of `text`: "Łódź" as "Lodz", "Москва" as
    // "Moskva", "Æ" as "AE". What it does not reach stays as it was, and
    // so does everything when ICU's data is missing. Whoever compares what
    // players type with what they were shown folds both sides with this.
    static QString toLatin(const QString &text);

private:
    Kind m_kind;
};
