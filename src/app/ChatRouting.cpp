/*
 * Connects the signals of one chat connection to the trivia game and to the log. The constructor
 * makes these connections once; from then on each signal ends in a coloured log entry, a call on
 * the game or its roster, or both. Channel talk goes to the game alone, while whispers are checked
 * against the user list before they can act as commands. Log text goes out through entry(), either
 * directly or by way of note(), and from there to the callback given at construction. A connection
 * policy is added separately, through follow().
 */
#include "ChatRouting.h"

#include "ChatColours.h"
#include "ChatConnection.h"
#include "ConnectionPolicy.h"
#include "DataFiles.h"
#include "LogonChecks.h"
#include "ProgramFolder.h"

using namespace ChatColour;

namespace {
// Every entry carries this at the end of its second part; entry() adds none, so a new caller must.
// Where the line end is the whole second part, its black colour has no text to show on.
const QString kLineEnd = QStringLiteral("\r\n");
// The bot's own whisper target, whose echo would only clutter the log.
const QString kSilentRecipient = QStringLiteral("Brain.wick_");
} // namespace

// Passing this as the context ends the connections along with this object. Build only one per bot
// and game: a second would ban, log and pass on each line again.
ChatRouting::ChatRouting(ChatConnection &bot, TriviaGame &game, const DataFiles &files, LogEntry log,
                         QObject *parent)
    : QObject(parent), m_bot(bot), m_game(game), m_files(files), m_log(std::move(log))
{
    ChatConnection *c = &m_bot;
    connect(c, &ChatConnection::ServerConnecting, this, [this] {
        // A flag left set from an earlier connection would otherwise hide the disconnect note of
        // this one.
        m_disconnectSaid = false;
        note(QStringLiteral("BNET: Connecting..."));
    });
    connect(c, &ChatConnection::ServerConnected, this,
            [this] { note(QStringLiteral("BNET: Connection Established!")); });
    connect(c, &ChatConnection::ServerDisconnected, this, [this] {
        // Reads and clears the flag in one step, so a set flag holds back a single note and the
        // next disconnect is logged again.
        if (!std::exchange(m_disconnectSaid, false))
            note(QStringLiteral("BNET: Disconnected!"));
    });
    connect(c, &ChatConnection::ServerError, this, [this](qint16 number, const QString &text) {
        note(QStringLiteral("BNET: Error") + QString::number(number) + QStringLiteral(" - ") + text);
    });
    connect(c, &ChatConnection::LoggedOn, this, [this](const QString &account, const QString &product) {
        if (product.left(4) == QLatin1String("PXES"))
            note(QStringLiteral("Logged on as ") + account + QStringLiteral(" (Client: StarCraft Brood War)."));
        for (const QString &line : LogonChecks(m_files, SamplesPlace()))
            note(line);
    });
    connect(c, &ChatConnection::ChannelJoined, this, [this](const QString &channel) {
        entry(QStringLiteral("Joined channel: ") + channel, kGreen, kLineEnd, kBlack);
    });
    connect(c, &ChatConnection::UserJoined, this,
            [this](const QString &name, qint32, const QString &joinText, qint32 ping) {
                // The value is compared as text: "-1" bans, while "1", "-2" or an empty value does
                // not. The join is logged and reaches the roster either way.
                if (m_files.accessValue(name, QString()) == QLatin1String("-1"))
                    m_bot.SendFrom(QStringLiteral("/ban ") + name, LineOrigin::moderation());
                entry(name + QStringLiteral(" has joined the channel. ") + joinText + QStringLiteral(" Ping: ")
                          + QString::number(ping),
                      kGreen, kLineEnd, kBlack);
            });
    connect(c, &ChatConnection::UserLeft, this, [this](const QString &name) {
        entry(name + QStringLiteral(" has left the channel."), kGreen, kLineEnd, kBlack);
    });
    connect(c, &ChatConnection::UserTalk, this,
            [this](const QString &name, qint32 flags, const QString &text, qint32 ping, qint32 reserved) {
                m_game.UserTalk(name, quint32(flags), text, quint32(ping), quint32(reserved));
            });
    connect(c, &ChatConnection::UserEmote, this, [this](const QString &name, qint32, const QString &text) {
        entry(QStringLiteral("EMOTE ") + name + QStringLiteral(" ") + text, kYellow, kLineEnd, kBlack);
    });
    connect(c, &ChatConnection::WhisperReceived, this,
            [this](const QString &sender, qint32 flags, const QString &text, qint32 ping) {
                // Holds the remark about an unlisted sender until the whisper itself is logged, so
                // that the log reads in that order. It stays empty for a listed one.
                QString unlisted;
                // A whisper can come from anywhere on the server: only listed
                // users command by whisper, whatever level the unlisted
                // players of the channel have there.
                if (m_files.isListed(sender))
                    m_game.interpreter().ProcessCommand(sender, quint32(flags), text, 0, quint32(ping),
                                                        Said::ByWhisper);
                else
                    unlisted = m_game.interpreter().NoteUnlisted(sender, text);
                entry(QStringLiteral("From ") + sender + QStringLiteral(": "), kYellow, text + kLineEnd,
                      kLightGrey);
                if (!unlisted.isEmpty())
                    note(unlisted);
            });
    connect(c, &ChatConnection::WhisperSent, this, [this](const QString &recipient, qint32, const QString &text) {
        // The comparison is exact, case included.
        if (recipient != kSilentRecipient)
            entry(QStringLiteral("To ") + recipient + QStringLiteral(": "), kYellow, text + kLineEnd, kLightGrey);
    });
    connect(c, &ChatConnection::InfoText, this,
            [this](const QString &text) { entry(text, kYellow, kLineEnd, kBlack); });
    connect(c, &ChatConnection::ErrorText, this, [this](const QString &text) { entry(text, kRed, kLineEnd, kBlack); });
    connect(c, &ChatConnection::NoticeText, this,
            [this](const QString &text) { entry(text, kYellow, kLineEnd, kBlack); });
    connect(c, &ChatConnection::LineSent, this, [this](const QString &text, bool own) {
        // Shown as it leaves for the server, after any wait in the flood
        // queue; the operator's own lines were echoed by the input line.
        if (own)
            entry(m_bot.Username() + QStringLiteral(": "), kCyan, text + kLineEnd, kWhite);
    });
    connect(c, &ChatConnection::SendBacklog, this, [this](const QString &text) { note(text); });

    // Tickets are the numbers SendFrom returns, which the game receives through
    // BotGameChannel::sendGameLine.
    connect(c, &ChatConnection::LineLeft, this, [this](quint64 ticket) { m_game.lineLeft(ticket); });
    connect(c, &ChatConnection::HomeChannelEntered, this, [this] { m_game.homeChannelEntered(); });
    connect(c, &ChatConnection::HomeChannelLeft, this, [this] { m_game.homeChannelLeft(); });
    // The game keeps its own roster of the channel.
    ChannelRoster &roster = m_game.roster();
    // Username() is read when the channel is joined, not when this connection is made, so the
    // roster gets the name in use by then.
    connect(c, &ChatConnection::ChannelJoined, this, [this, &roster] { roster.entered(m_bot.Username()); });
    connect(c, &ChatConnection::UserInChannel, this, [&roster](const QString &name) { roster.add(name); });
    connect(c, &ChatConnection::UserJoined, this, [&roster](const QString &name) { roster.add(name); });
    connect(c, &ChatConnection::UserLeft, this, [&roster](const QString &name) { roster.remove(name); });
    // Without this, names from the lost session would stay in the roster.
    connect(c, &ChatConnection::ServerDisconnected, this, [&roster] { roster.clear(); });
}

// Call this once per policy: a second call would connect again and log each text twice.
void ChatRouting::follow(ConnectionPolicy &policy)
{
    connect(&policy, &ConnectionPolicy::note, this, [this](const QString &text) { note(text); });
    connect(&policy, &ConnectionPolicy::problem, this,
            [this](const QString &text) { entry(text, kRed, kLineEnd, kBlack); });
}

void ChatRouting::note(const QString &text) const
{
    entry(text, kOrange, kLineEnd, kBlack);
}

void ChatRouting::entry(const QString &first, quint32 firstColour, const QString &second, quint32 secondColour) const
{
    // With an empty callback entries are dropped, but bans and game calls still happen.
    if (m_log)
        m_log(first, firstColour, second, secondColour);
}
