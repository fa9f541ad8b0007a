#pragma once
// Every template of section "Strings": its caption in the Message Editor,
// the placeholders its sender fills in and the text the bot says while
// config.ini lacks the key. A new template is one more row here.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct TemplateKey
{
    QString key;
    QString caption;           // "Start Trivia:"
    QStringList placeholders;  // as typed in the template, "*user*"
    // What a missing key says. The first templates have none: an operator
    // who left one out of config.ini chose a bot that does not say it.
    // Each newer one has a text, because an older config.ini cannot know
    // the key, and its feature would speak only in dashes or not at all.
    std::optional<QString> builtIn;
};

// In the order the Message Editor shows them, the first ones first.
const QList<TemplateKey> &TemplateKeys();

// The row of `key`; nullptr for a key that is no template.
const TemplateKey *FindTemplateKey(const QString &key);

// The placeholders of `key`; empty for a template that takes none, and for
// a key that is no template.
QStringList TemplatePlaceholders(const QString &key);

// The built-in text of `key`, empty for a key that has none.
QString TemplateDefault(const QString &key);
