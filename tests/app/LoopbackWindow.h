#pragma once
// The main window with the real connection component, set up to log on to
// an in-process loopback server as TriviaBot (Brood War) and enter the
// channel "Trivia"; the password waits in a memory secret store. The waits
// of the connection policy run on a virtual clock that the test moves on.
#include "BnetTestServer.h"
#include "SecretStore.h"
#include "VirtualScheduler.h"
#include "frmMain.h"
#include "modINI.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

class LoopbackWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.addAccount("TriviaBot", "secret");
        window.setProgramDirectory(dir.path());
        window.setSecretStore(&store);
        store.entries.insert(PasswordEntryName(dir.path()), "secret");
        const QString config = window.files().configFile();
        WriteINI("BotSettings", "Username", "TriviaBot", config);
        WriteINI("BotSettings", "Server", "127.0.0.1:" + QString::number(server.port()), config);
        WriteINI("BotSettings", "HomeChannel", "Trivia", config);
        WriteINI("BotSettings", "Client", "Brood War", config);
    }

    QTemporaryDir dir;
    MemorySecretStore store;
    BnetTestServer server;
    VirtualScheduler clock;
    frmMain window{nullptr, nullptr, &clock};
};
