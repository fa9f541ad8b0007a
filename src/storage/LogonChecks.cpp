/*
 * Builds the list of findings by putting one question after another to DataFiles: about the
 * message templates, the access list, the level of unlisted users and the question sets. The
 * checks run in that fixed order and a finding does not end the run, so several problems show up
 * together. An empty list means that no check had anything to say. The samples text is only pasted
 * into the messages.
 */
#include "LogonChecks.h"
#include "OneLine.h"

#include <QFileInfo>

namespace {

// "A", "A and B", "A, B and C".
QString listed(const QStringList &names)
{
    // One name comes back bare and an empty list gives an empty string, so last() below is not
    // reached without an element.
    if (names.size() < 2)
        return names.join(QString());
    // For Start, Hint and Stop, mid(0, 2) joins to "Start, Hint", and " and Stop" follows.
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

QStringList LogonChecks(const DataFiles &files, const QString &samples)
{
    QStringList lines;

    // Collected in the order of kGameTemplates, which is also the order the message names them in.
    QStringList empty;
    for (const QString &key : kGameTemplates)
        if (files.templateText(key).isEmpty())
            empty << key;
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a folder name
    // stays plain text.
    if (empty.size() == 1)
        lines << QStringLiteral("The game's template %1 in [Strings] of config.ini is empty, so the channel never "
                                "hears it; copy it from the sample config.ini in %2.")
                     .arg(empty.first(), samples);
    else if (!empty.isEmpty())
        lines << QStringLiteral("The game's templates %1 in [Strings] of config.ini are empty, so the channel "
                                "never hears them; copy them from the sample config.ini in %2.")
                     .arg(listed(empty), samples);

    // An older config.ini lacks the newer templates; their features still
    // speak, but the operator should know whose words the channel hears.
    if (const QStringList missing = files.templatesMissing(); missing.size() == 1)
        lines << QStringLiteral("[Strings] of config.ini lacks the template %1, so the bot says its built-in text; "
                                "copy the line from the sample config.ini in %2 to word it your own way.")
                     .arg(missing.first(), samples);
    else if (!missing.isEmpty())
        lines << QStringLiteral("[Strings] of config.ini lacks the templates %1, so the bot says their built-in "
                                "texts; copy the lines from the sample config.ini in %2 to word them your own way.")
                     .arg(listed(missing), samples);

    // The owner passes every level test, but only once listed at all.
    const QString owner = files.owner();
    // Worded to follow "add" in both messages below: an owner Ann gives "the line Ann=10".
    const QString entry = owner.isEmpty() ? QStringLiteral("a line NAME=10 for yourself")
                                          : QStringLiteral("the line %1=10").arg(owner);
    // At most one of these two is reported. Without the file an owner missing from it is no
    // separate finding, and without a configured owner there is no name to look up.
    if (!QFileInfo::exists(files.commandsFile()))
        lines << QStringLiteral("There is no commands.ini, so the bot takes no command from anyone; copy it from "
                                "the samples in %1 and add %2 under [UserAccess].")
                     .arg(samples, entry);
    else if (!owner.isEmpty() && !files.givesCommands(owner))
        lines << QStringLiteral("The owner %1 is not in [UserAccess] of commands.ini, so the bot takes no command "
                                "from %1; add %2 under [UserAccess] there.")
                     .arg(owner, entry);

    // An absent key is no finding. The value is quoted from the file, so OneLine keeps control
    // characters in it from splitting the log line.
    if (const QString unlisted = files.unlistedValue(); unlisted != kAbsent && !files.unlistedLevel())
        lines << QStringLiteral("Unlisted=%1 in [Defaults] of commands.ini is no level from 0 to 32767, so users "
                                "not in [UserAccess] give no commands; write a level such as Unlisted=0.")
                     .arg(OneLine(unlisted));

    QStringList emptySets;
    for (const QString &set : files.questionSetNames())
        if (!files.hasQuestions(set))
            emptySets << set;
    // A game of such a set would refuse to start.
    if (!emptySets.isEmpty())
        lines << (emptySets.size() == 1
                      ? QStringLiteral("The question set %1 has no questions; no game of it can start.")
                      : QStringLiteral("The question sets %1 have no questions; no game of them can start."))
                     .arg(listed(emptySets));
    // With one set, arg() fills both places of %1: trivia also gives questions/trivia.dat. Several
    // sets name just the folder.
    if (const QStringList unreadable = files.unreadableQuestionSets(); !unreadable.isEmpty())
        lines << (unreadable.size() == 1
                      ? QStringLiteral("The question set %1 cannot be read (see the permissions of questions/%1.dat).")
                      : QStringLiteral("The question sets %1 cannot be read (see the permissions of questions/)."))
                     .arg(listed(unreadable));

    // The loop over the set names finds nothing to report when there are no names, so this case
    // needs its own check.
    if (files.questionSetNames().isEmpty())
        lines << QStringLiteral("The folder questions/ holds no question set, so no game can start; copy "
                                "questions/trivia.dat from the samples in %1.")
                     .arg(samples);
    return lines;
}
