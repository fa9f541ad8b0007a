// The logon against a scripted server side, without a socket.
#include "LogonHandshake.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bnet;

namespace {

// Feeds server replies straight into LogonHandshake and checks what it writes and reports through
// its Host. RecordingHost keeps the id of each complete frame written and stores or counts the
// callbacks, while frame() turns a reply struct into the Frame that take() expects. A test picks
// the step with reset(), passes replies to take() in server order and then reads the host's
// records. take() returns false for a reply that does not belong to the current step; it returns
// true for one that does, even if that is a refusal or cannot be decoded.
class RecordingHost : public LogonHandshake::Host
{
public:
    void write(const QByteArray &bytes) override
    {
        // A new splitter for each call keeps no bytes between writes, so a frame split over two
        // writes would not be recorded. A write of the protocol byte alone adds no id.
        FrameSplitter splitter;
        // The protocol byte goes first, before any frame.
        splitter.feed(bytes.startsWith('\x01') ? bytes.mid(1) : bytes);
        while (const std::optional<Frame> f = splitter.next())
            written.push_back(f->id);
    }
    bool info(const QString &text) override
    {
        infos << text;
        return true;
    }
    bool loggedOn() override
    {
        ++logons;
        return true;
    }
    void refused(const QString &text, ChatConnection::Refusal kind) override
    {
        refusals << text;
        kinds.push_back(kind);
    }
    void chatEntered() override { ++chats; }

    std::vector<quint8> written;
    QStringList infos, refusals;
    // Filled together with refusals, so the same index in both lists belongs to one refusal.
    std::vector<ChatConnection::Refusal> kinds;
    int logons = 0, chats = 0;
};

// Sends the reply through the real encoder and splitter, so take() sees the layout the wire would
// give. The dereference relies on encode() yielding one whole frame.
template<typename Reply>
Frame frame(const Reply &reply)
{
    FrameSplitter splitter;
    splitter.feed(encode(reply));
    return *splitter.next();
}

struct Account
{
    QString name = QStringLiteral("Brainwick"), password = QStringLiteral("Secret1"), product = QStringLiteral("RATS");
    ConnectionSettings settings;
};

} // namespace

TEST(LogonHandshake, GoesFromTheVersionCheckToTheChat)
{
    RecordingHost host;
    Account a;
    LogonHandshake logon(host, a.name, a.password, a.product, a.settings);
    logon.reset();
    logon.begin();
    const char *broken = nullptr;
    EXPECT_FALSE(logon.take(frame(LogonReply{}), &broken)) << "not at that step";
    ASSERT_TRUE(logon.take(frame(AuthInfoReply{}), &broken));
    ASSERT_TRUE(logon.take(frame(AuthCheckReply{}), &broken));
    ASSERT_TRUE(logon.take(frame(LogonReply{}), &broken));
    ASSERT_TRUE(logon.take(Frame{SID_ENTERCHAT, {}}, &broken));
    EXPECT_EQ(broken, nullptr);
    // The list is exact, so an answer to the LogonReply that came too early would show here as an
    // extra id.
    EXPECT_EQ(host.written, (std::vector<quint8>{SID_AUTH_INFO, SID_AUTH_CHECK, SID_LOGONRESPONSE2, SID_ENTERCHAT,
                                                 SID_GETCHANNELLIST, SID_JOINCHANNEL}));
    EXPECT_EQ(host.logons, 1);
    EXPECT_EQ(host.chats, 1);
    EXPECT_EQ(logon.step(), LogonHandshake::Step::Done);
    EXPECT_TRUE(host.refusals.isEmpty());
}

TEST(LogonHandshake, EachRefusalIsToldWithItsKind)
{
    using Kind = ChatConnection::Refusal;
    // Each row starts at its own step and gives one answer that must end in one refusal. The text
    // is only a part of the expected message, in UTF-8: reason "Brainwick" with 0x201 must show up
    // as "in use (Brainwick)".
    const struct
    {
        const char *name;
        LogonHandshake::Step at;
        Frame answer;
        bool createAccount;
        Kind kind;
        const char *text;
    } cases[] = {
        {"wrong password", LogonHandshake::Step::Logon, frame(LogonReply{2, {}}), false, Kind::WrongPassword,
         "wrong password"},
        {"no account, creation off", LogonHandshake::Step::Logon, frame(LogonReply{1, {}}), false,
         Kind::NoSuchAccount, "does not exist"},
        {"creation refused", LogonHandshake::Step::CreateAccount, frame(CreateAccountReply{4, {}}), true,
         Kind::NoSuchAccount, "exists already"},
        // The server's reason as it sent it, fullwidth solidus and all.
        {"closed, with the server's reason", LogonHandshake::Step::Logon,
         frame(LogonReply{6, "Locked \xef\xbc\x8f by admin"}), false, Kind::Other, "Locked \uff0f by admin."},
        {"key in use", LogonHandshake::Step::AuthCheck, frame(AuthCheckReply{0x201, "Brainwick"}), false,
         Kind::KeyInUse, "in use (Brainwick)"},
        {"logon type we lack", LogonHandshake::Step::AuthInfo, frame(AuthInfoReply{2, 0, 0, 0, {}, {}}), false,
         Kind::VersionOrKey, "logon type 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Account a;
        a.settings.createAccount = c.createAccount;
        LogonHandshake logon(host, a.name, a.password, a.product, a.settings);
        logon.reset(c.at);
        const char *broken = nullptr;
        ASSERT_TRUE(logon.take(c.answer, &broken));
        // Stops here if nothing was refused, since front() and first() below need an element.
        ASSERT_EQ(host.kinds.size(), 1u);
        EXPECT_EQ(host.kinds.front(), c.kind);
        EXPECT_TRUE(host.refusals.first().contains(QString::fromUtf8(c.text))) << qPrintable(host.refusals.first());
    }
}

// The first "no account" reply leads to SID_CREATEACCOUNT2, the successful creation to a new
// SID_LOGONRESPONSE2, and the second "no account" reply to a refusal with nothing more written.
TEST(LogonHandshake, AMissingAccountIsCreatedOnlyOnce)
{
    RecordingHost host;
    Account a;
    a.settings.createAccount = true;
    LogonHandshake logon(host, a.name, a.password, a.product, a.settings);
    logon.reset(LogonHandshake::Step::Logon);
    const char *broken = nullptr;
    ASSERT_TRUE(logon.take(frame(LogonReply{1, {}}), &broken));
    ASSERT_TRUE(logon.take(frame(CreateAccountReply{}), &broken));
    ASSERT_TRUE(logon.take(frame(LogonReply{1, {}}), &broken)) << "still none: not created again";
    EXPECT_EQ(host.written, (std::vector<quint8>{SID_CREATEACCOUNT2, SID_LOGONRESPONSE2}));
    EXPECT_EQ(host.infos, QStringList{QStringLiteral("Created the account \"Brainwick\".")});
    ASSERT_EQ(host.kinds.size(), 1u);
    EXPECT_EQ(host.kinds.front(), ChatConnection::Refusal::NoSuchAccount);
}

// The id fits the step but the one-byte payload does not decode, so take() still returns true,
// sets broken to the packet's name and sends nothing.
TEST(LogonHandshake, ABrokenAnswerIsNamed)
{
    RecordingHost host;
    Account a;
    LogonHandshake logon(host, a.name, a.password, a.product, a.settings);
    logon.reset(LogonHandshake::Step::Logon);
    const char *broken = nullptr;
    EXPECT_TRUE(logon.take(Frame{SID_LOGONRESPONSE2, QByteArray("\x01", 1)}, &broken));
    EXPECT_STREQ(broken, "SID_LOGONRESPONSE2");
    EXPECT_TRUE(host.written.empty());
}
