#pragma once
// Every template of section "Strings" and the placeholders its sender
// fills in, in one table: the Message Editor lists them beside each field.
// A new template is one more row here.
#include <QList>
#include <QString>
#include <QStringList>

struct TemplateKey
{
    QString key;
    QStringList placeholders;  // as typed in the template, "*user*"
};

const QList<TemplateKey> &TemplateKeys();

// The placeholders of `key`; empty for a template that takes none, and for
// a key that is no template.
QStringList TemplatePlaceholders(const QString &key);
