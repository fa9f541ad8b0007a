// The whole program (window and real connection component) against the
// recordings in transcripts/ of its sessions with a real PvPGN server: the
// server's side is played back packet by packet, and every packet the bot
// sends is held against the recorded one (transcripts/README.md).
#include "CleanSlateBot.h"
#include "ConnectionPolicy.h"
#include "HeldTimers.h"
#include "PacketRules.h"
#include "ReplayPeer.h"
#include "SecretStore.h"
#include "Transcript.h"
#include "VirtualScheduler.h"
#include "frmMain.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kFolder = QStringLiteral(BRAINWICK_TRANSCRIPTS);
const QString kManifest = kFolder + QStringLiteral("/transcripts.ini");

// The component's own clock (flood spacing, keep-alive) runs this much
// faster than real time; the window's timers, and the waits of its
// connection policy (back to the home channel after a kick, say), move on
// when the peer says so.
constexpr double kClockScale = 25;

// The real component, keeping count of the lines it has taken on, so that
// the peer can tell when its queue has run empty.
class CountingBot : public CleanSlateBot
{
public:
    quint64 SendFrom(const QString &text, const LineOrigin &origin) override
    {
        const quint64 ticket = CleanSlateBot::SendFrom(text, origin);
        if (ticket != 0)
            m_tickets << ticket;
        return ticket;
    }
    int linesWaiting()
    {
        m_tickets.removeIf([this](quint64 ticket) { return !Waiting(ticket); });
        return int(m_tickets.size());
    }

private:
    QList<quint64> m_tickets;
};

// How a recording was made: its section of transcripts.ini.
struct Recording
{
    QString programDir;  // absolute, inside the transcripts' folder
    QString password;
    QList<QPair<QString, QString>> botSettings;  // that differ from the folder's
    QString error;
};

Recording RecordingOf(const QString &file)
{
    Recording r;
    QString folder;
    bool listed = false;
    modINI::forEachKey(file, kManifest, [&](const QString &key, const QString &value) {
        listed = true;
        if (key.compare(QLatin1String("ProgramDir"), Qt::CaseInsensitive) == 0)
            folder = value;
        else if (key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            r.password = value;
        else
            r.botSettings << qMakePair(key, value);
    });
    const QString root = QDir::cleanPath(kFolder);
    r.programDir = QDir::cleanPath(root + QLatin1Char('/') + folder);
    if (!listed)
        r.error = QStringLiteral("transcripts.ini has no section [%1]").arg(file);
    else if (folder.isEmpty() || r.password.isEmpty())
        r.error = QStringLiteral("[%1] of transcripts.ini needs ProgramDir and Password").arg(file);
    else if (QDir::isAbsolutePath(folder) || !r.programDir.startsWith(root + QLatin1Char('/'))
             || !QFileInfo(r.programDir).isDir())
        r.error = QStringLiteral("ProgramDir of [%1] is no folder beside the transcripts: %2").arg(file, folder);
    return r;
}

bool CopyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

std::vector<std::string> TranscriptFiles()
{
    std::vector<std::string> names;
    for (const QString &file : QDir(kFolder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        names.push_back(file.toStdString());
    return names;
}

class Replay : public ::testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite()
    {
        // The recordings were made in UTC, and the logon carries the time
        // zone: the run reproduces the recording's.
        qputenv("TZ", "UTC");
    }
};

TEST_P(Replay, TheBotSendsWhatTheServerRecorded)
{
    const QString file = QString::fromStdString(GetParam());
    const Transcript transcript = Transcript::load(kFolder + QLatin1Char('/') + file);
    ASSERT_TRUE(transcript.error.isEmpty()) << qPrintable(file + QStringLiteral(", ") + transcript.error);
    const Recording recording = RecordingOf(file);
    ASSERT_TRUE(recording.error.isEmpty()) << qPrintable(recording.error);

    QTemporaryDir dir;
    ASSERT_TRUE(CopyFolder(recording.programDir, dir.path()));
    const QString config = dir.filePath(QStringLiteral("config.ini"));
    for (const auto &[key, value] : recording.botSettings)
        WriteINI(QStringLiteral("BotSettings"), key, value, config);

    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    CountingBot bot;
    bot.setClock([elapsed] { return qint64(elapsed->elapsed() * kClockScale); }, kClockScale);
    MemorySecretStore store;
    store.entries.insert(PasswordEntryName(dir.path()), recording.password);
    VirtualScheduler waits;
    frmMain window(&bot, nullptr, &waits);
    window.setProgramDirectory(dir.path());
    window.setSecretStore(&store);
    HeldTimers timers({window.tmrSend, window.tmrMain});

    PacketRules rules(dir.path(), recording.password);
    // The game's timers first: the policy's waits matter where the game
    // waits for them, away from its channel, and its timer is stopped there.
    ReplayPeer peer(transcript, rules,
                    {[&bot] { return bot.linesWaiting(); }, [&] { return timers.fireNext() || waits.runNext(); },
                     [&window] { return window.connectionPolicy().state() == ConnectionPolicy::State::Waiting; }});
    ASSERT_TRUE(peer.listen());
    WriteINI(QStringLiteral("BotSettings"), QStringLiteral("Server"), QStringLiteral("127.0.0.1:%1").arg(peer.port()),
             config);

    window.mnuConnectItem_Click();
    const QString difference = peer.run();
    ASSERT_TRUE(difference.isEmpty()) << qPrintable(file + QStringLiteral(", ") + difference);
    const auto fromTheBot = std::count_if(transcript.packets.begin(), transcript.packets.end(),
                                          [](const RecordedPacket &p) { return p.fromClient && !(p.isFrame() && p.id() == 0x00); });
    EXPECT_EQ(peer.matched(), fromTheBot);
    window.endSession();
}

INSTANTIATE_TEST_SUITE_P(Transcripts, Replay, ::testing::ValuesIn(TranscriptFiles()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param.substr(0, info.param.rfind('.'));
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A folder that lost its recordings would otherwise pass with no case at all.
TEST(TranscriptFolder, HoldsRecordings)
{
    EXPECT_FALSE(TranscriptFiles().empty()) << qPrintable(kFolder);
}

} // namespace
