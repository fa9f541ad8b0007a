#include "frmChannel.h"

#include "ChatConnection.h"
#include "DataFiles.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

namespace {
// The limits are those of the qint16 that askNumber parses into, so the text and that type have to
// change together.
const QString kNotANumber = QStringLiteral("Nothing was stored: enter a whole number from -32768 to 32767.");
}

frmChannel::frmChannel(ChatConnection &bot, const DataFiles &files, QLineEdit *txtSend, QWidget *parent)
    : QWidget(parent), m_bot(bot), m_files(files), m_txtSend(txtSend)
{
    setObjectName(QStringLiteral("frmChannel"));
    setWindowTitle(QStringLiteral("Channel Menu"));
    // A window of its own, so that a parent only owns it: as a child widget
    // it would appear inside the console when that is shown.
    setWindowFlags(Qt::Window);

    mnuChannel = new QMenu(QStringLiteral("ChannelMenu"), this);
    mnuChannel->setObjectName(QStringLiteral("mnuChannel"));

    // Lines, not captions, between the groups: a heading that looks like
    // an entry only gets clicked.
    auto line = [this](const char *name) {
        QAction *a = mnuChannel->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto entry = [this](const char *name, const QString &caption, void (frmChannel::*handler)()) {
        QAction *a = mnuChannel->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    mnuLine848 = line("mnuLine848");
    mnuCopy = entry("mnuCopy", QStringLiteral("&Copy Name"), &frmChannel::mnuCopy_Click);
    mnuWhois = entry("mnuWhois", QStringLiteral("B.net &Whois"), &frmChannel::mnuWhois_Click);
    mnuSquelch = entry("mnuSquelch", QStringLiteral("S&quelch"), &frmChannel::mnuSquelch_Click);
    mnuUnsquelch = entry("mnuUnsquelch", QStringLiteral("&Unsquelch"), &frmChannel::mnuUnsquelch_Click);
    mnuWhisper = entry("mnuWhisper", QStringLiteral("W&hisper"), &frmChannel::mnuWhisper_Click);
    mnuProfile = entry("mnuProfile", QStringLiteral("&Profile"), &frmChannel::mnuProfile_Click);
    mnuStats = entry("mnuStats", QStringLiteral("S&tats"), &frmChannel::mnuStats_Click);
    mnuLine546 = line("mnuLine546");
    mnuKick = entry("mnuKick", QStringLiteral("&Kick from Channel"), &frmChannel::mnuKick_Click);
    mnuBan = entry("mnuBan", QStringLiteral("&Ban from Channel"), &frmChannel::mnuBan_Click);
    mnuDesignate = entry("mnuDesignate", QStringLiteral("&Designate"), &frmChannel::mnuDesignate_Click);
    mnuLine3848 = line("mnuLine3848");
    // Bars the user from the bot, not from the channel: a word of its own.
    mnuTriviaBan = entry("mnuTriviaBan", QStringLiteral("Ba&r from Trivia"), &frmChannel::mnuTriviaBan_Click);
    mnuAccess = entry("mnuAccess", QStringLiteral("Set &Access"), &frmChannel::mnuAccess_Click);
    mnuScore = entry("mnuScore", QStringLiteral("Set &Score"), &frmChannel::mnuScore_Click);

    // What the connection cannot do is offered greyed, never sent to fail:
    // the chat API has no profiles and no server commands.
    connect(mnuChannel, &QMenu::aboutToShow, this, &frmChannel::offerWhatTheConnectionCan);

    // The prompts and notices belong over the console, not over this
    // window, which is never shown.
    m_prompt = [this](const QString &message, const QString &title, const QString &defaultText)
        -> std::optional<QString> {
        bool ok = false;
        QWidget *owner = m_txtSend ? m_txtSend->window() : nullptr;
        const QString text = QInputDialog::getText(owner, title, message, QLineEdit::Normal, defaultText, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    m_notice = [this](const QString &title, const QString &text) {
        QMessageBox::warning(m_txtSend ? m_txtSend->window() : nullptr, title, text);
    };
}

void frmChannel::offerWhatTheConnectionCan()
{
    const bool commands = m_bot.Can(ChatConnection::Ability::ServerCommands);
    for (QAction *a : {mnuWhois, mnuSquelch, mnuUnsquelch, mnuStats})
        a->setEnabled(commands);
    mnuProfile->setEnabled(m_bot.Can(ChatConnection::Ability::ReadProfiles));
}

void frmChannel::setSelectedName(const QString &name)
{
    // The lambda keeps its own copy of the name. It takes the place of a source given to
    // setNameSource, and a later call there replaces it in turn: the last one set wins.
    m_nameSource = [name] { return name; };
}

QString frmChannel::selectedName() const
{
    // Calling an empty std::function throws, so the case of no source yet is answered here with an
    // empty name.
    return m_nameSource ? m_nameSource() : QString();
}

// The list only offers the menu with a user selected; an empty name here
// means the selection went away meanwhile, and no entry acts on nobody.
void frmChannel::sendWithName(const QString &command)
{
    const QString name = selectedName();
    if (!name.isEmpty())
        m_bot.Send(command + name);
}

void frmChannel::mnuCopy_Click()
{
    // With nobody selected the clipboard keeps what it held.
    const QString name = selectedName();
    if (!name.isEmpty())
        QGuiApplication::clipboard()->setText(name);
}

// These literals end in a blank because sendWithName joins the parts without adding one: "/kick "
// and "Bob" give "/kick Bob".
void frmChannel::mnuWhois_Click() { sendWithName(QStringLiteral("/whois ")); }
void frmChannel::mnuSquelch_Click() { sendWithName(QStringLiteral("/squelch ")); }
void frmChannel::mnuUnsquelch_Click() { sendWithName(QStringLiteral("/unsquelch ")); }
void frmChannel::mnuStats_Click() { sendWithName(QStringLiteral("/stats ")); }
void frmChannel::mnuKick_Click() { sendWithName(QStringLiteral("/kick ")); }
void frmChannel::mnuBan_Click() { sendWithName(QStringLiteral("/ban ")); }
void frmChannel::mnuDesignate_Click() { sendWithName(QStringLiteral("/designate ")); }

void frmChannel::mnuWhisper_Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // The blank matters: "/w Bobhello" would whisper to a user "Bobhello".
    const QString text = m_txtSend ? m_txtSend->text() : QString();
    m_bot.Send(QStringLiteral("/w ") + name + u' ' + text);
    // Reached only after the message was handed over, so typed text stays in the line when nobody
    // is selected.
    if (m_txtSend)
        m_txtSend->clear();
}

void frmChannel::mnuProfile_Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    emit profileRequested(name);
    m_bot.RequestProfile(1, name,
                         {QStringLiteral("Profile\\Age"), QStringLiteral("Profile\\Sex"),
                          QStringLiteral("Profile\\Description"), QStringLiteral("Profile\\Location")});
}

void frmChannel::mnuTriviaBan_Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    const QString message = m_files.fillTemplate(QStringLiteral("Ban"), {{QStringLiteral("*user*"), name}});
    if (!message.isEmpty())
        m_bot.Send(message);
    // Done whether or not the template gave a message: an empty one silences the announcement, not
    // the ban.
    m_files.setAccess(name, QStringLiteral("-1"));
}

std::optional<QString> frmChannel::askNumber(const QString &message, const QString &title, const QString &defaultText)
{
    // A cancelled prompt ends silently, while bad input below brings a notice. Callers see
    // std::nullopt for both and need only skip the storing.
    const std::optional<QString> entered = m_prompt(message, title, defaultText);
    if (!entered)
        return std::nullopt;
    const std::optional<qint16> number = ParseInt16(*entered);
    if (!number) {
        m_notice(title, kNotANumber);
        return std::nullopt;
    }
    // Written as plain decimal whatever was typed ("007" -> "7", "-0" -> "0").
    return QString::number(*number);
}

void frmChannel::mnuAccess_Click()
{
    // Taken before the prompt opens and kept: a modal dialog runs its own event loop, so the
    // selection may change while it is up, and the number must still go to the user it was asked
    // for.
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // The condition tests whether there is a value, not whether it is nonzero, so an entered "0"
    // is stored too.
    if (const auto level = askNumber(QStringLiteral("Specify access level:"), QStringLiteral("Set Access"),
                                     QStringLiteral("1")))
        m_files.setAccess(name, *level);
}

void frmChannel::mnuScore_Click()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    const QString current = m_files.score(name, QString());
    // The operator sees whose score he changes, and from what.
    const QString message = current.isEmpty()
                                ? QStringLiteral("Score of %1 (none yet):").arg(name)
                                : QStringLiteral("Score of %1 (now %2):").arg(name, current);
    if (const auto score = askNumber(message, QStringLiteral("Set Score"), current))
        if (m_files.setScore(name, *score))
            emit scoreSet(name);
}
