/*
 * Holds the table that ties each message template's key to the placeholders shown for it, and a
 * lookup by key over that table. The Message Editor walks the table to build one field per row,
 * and uses the key both for the field's object name and for reading and writing the template in
 * the config file. A changed key therefore no longer finds the text saved under the old one.
 */
#include "TemplateKeys.h"

// The order of the rows is the order on screen: the editor puts the first (rows + 1) / 2 in its
// left column, so 34 rows give 17 and Stats ends that column. Tab follows the same order, with the
// two buttons coming straight after Whois.
const QList<TemplateKey> &TemplateKeys()
{
    // Built once, at the first call, and constant from then on, so the returned reference stays
    // good while the program runs.
    static const QList<TemplateKey> keys = {
        {QStringLiteral("Connect"), {}},
        {QStringLiteral("Start"), {}},
        {QStringLiteral("Stop"), {}},
        {QStringLiteral("Score"), {QStringLiteral("*user*"), QStringLiteral("*score*")}},
        {QStringLiteral("Question"), {QStringLiteral("*question*")}},
        {QStringLiteral("Hint"), {QStringLiteral("*hint*")}},
        {QStringLiteral("TimeUp"), {QStringLiteral("*answer*")}},
        {QStringLiteral("UserAnswer"),
         {QStringLiteral("*user*"), QStringLiteral("*answer*"), QStringLiteral("*score*"), QStringLiteral("*points*")}},
        {QStringLiteral("Ban"), {QStringLiteral("*user*")}},
        {QStringLiteral("Kick"), {QStringLiteral("*user*")}},
        {QStringLiteral("Whois"), {QStringLiteral("*user*"), QStringLiteral("*access*")}},
        {QStringLiteral("AwardScore"), {QStringLiteral("*user*"), QStringLiteral("*score*"), QStringLiteral("*award*")}},
        {QStringLiteral("AwardRow"), {QStringLiteral("*user*"), QStringLiteral("*row*"), QStringLiteral("*award*")}},
        {QStringLiteral("Top"), {QStringLiteral("*list*")}},
        {QStringLiteral("TopWeek"), {QStringLiteral("*list*")}},
        {QStringLiteral("TopMonth"), {QStringLiteral("*list*")}},
        {QStringLiteral("Stats"),
         {QStringLiteral("*user*"), QStringLiteral("*score*"), QStringLiteral("*answers*"), QStringLiteral("*row*"),
          QStringLiteral("*fastest*"), QStringLiteral("*rank*")}},
        {QStringLiteral("Skip"), {QStringLiteral("*votes*"), QStringLiteral("*needed*")}},
        {QStringLiteral("Report"), {QStringLiteral("*user*")}},
        {QStringLiteral("NoSet"), {QStringLiteral("*set*")}},
        {QStringLiteral("NoHintLeft"), {}},
        {QStringLiteral("Target"),
         {QStringLiteral("*user*"), QStringLiteral("*points*"), QStringLiteral("*name*"), QStringLiteral("*rank*")}},
        {QStringLiteral("TargetLeader"), {QStringLiteral("*user*"), QStringLiteral("*score*")}},
        {QStringLiteral("KaosQuestion"), {QStringLiteral("*question*"), QStringLiteral("*count*")}},
        {QStringLiteral("KaosFound"),
         {QStringLiteral("*user*"), QStringLiteral("*answer*"), QStringLiteral("*score*"), QStringLiteral("*left*")}},
        {QStringLiteral("KaosMissed"), {QStringLiteral("*answer*")}},
        {QStringLiteral("Scramble"), {QStringLiteral("*scramble*"), QStringLiteral("*question*")}},
        {QStringLiteral("TopDay"), {QStringLiteral("*list*")}},
        {QStringLiteral("TopYear"), {QStringLiteral("*list*")}},
        {QStringLiteral("NoQuestions"), {QStringLiteral("*set*")}},
        {QStringLiteral("StartUsage"), {QStringLiteral("*sets*")}},
        {QStringLiteral("MatchWon"),
         {QStringLiteral("*user*"), QStringLiteral("*points*"), QStringLiteral("*target*"), QStringLiteral("*top*")}},
        {QStringLiteral("MatchScore"),
         {QStringLiteral("*user*"), QStringLiteral("*points*"), QStringLiteral("*target*"), QStringLiteral("*score*")}},
        {QStringLiteral("MatchUsage"), {}},
    };
    return keys;
}

QStringList TemplatePlaceholders(const QString &key)
{
    // A plain scan with an exact, case-sensitive match: "Hint" gives "*hint*", while "hint" gives
    // nothing. Were a key entered twice, the first row would win.
    for (const TemplateKey &t : TemplateKeys())
        if (t.key == key)
            return t.placeholders;
    // Looks the same to the caller as a row without placeholders, such as "Connect", so an empty
    // result does not prove the key unknown.
    return {};
}
