// The set-up wizard's "requires SSL" through the program's own path: the wizard stores the
// server, the start-up copies it into "pellwk.xml", the worker engine reads that file, and
// the first connection to the private INN2 server's implicit-TLS port speaks TLS with the
// server's certificate checked against the fixture's CA. The settings sheet then shows the
// box ticked and its OK keeps it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "connections/CPWNNTP.h"
#include "connections/OpenSSLLoader.h"
#include "dialogs/res/DialogIds.h"
#include "dialogs/settings/SettingsSheet.h"
#include "dialogs/wizard/NewWizard.h"
#include "engine/CPW.h"
#include "foundation/PWThread.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/RegistryToXml.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "connections/NNTPScript.h"
#include "support/dialogs/DialogTest.h"

namespace {

using nntptest::JobEnd;
using nntptest::PumpTicking;
using pwtest::DialogDriver;
using pwtest::RunModal;
using pwtest::ServerXmlValue;

class Conn : public CPWNNTP {
public:
    Conn() : CPWNNTP(nullptr, nullptr, nullptr, nullptr) {}
};

class WizardTlsInn : public pwtest::DialogTest {
protected:
    void SetUp() override
    {
        pwtest::DialogTest::SetUp();
        pwtest::StartWinsock();
        SetServerDelay(1);
        SetRejectDelay(1);
        JobEnd::count = 0;
    }
    void TearDown() override
    {
        if (started) engine.Stop();
        SetSSLCAFile("");
        g_NNTPServerLookup = nullptr;
        pwtest::DialogTest::TearDown();
    }
    PWThread engine;
    bool started = false;
};

TEST_F(WizardTlsInn, WizardSslReachesTheFirstConnectionAndTheServerPage)
{
    int port = pwtest::InnPort("tls_port");
    ASSERT_GT(port, 0);
    ASSERT_TRUE(SetSSLCAFile(pwtest::InnCaFile()));
    const std::string portText = std::to_string(port);

    bool closed = RunModal([] {
                               CNewWizard wizard;
                               return wizard.Run();
                           },
                           [&](HWND sheet) {
                               DialogDriver d(sheet);
                               d.Click(IDC_DIAL_DONTDIAL);
                               d.Next();
                               d.Next();
                               d.SetText(IDC_SERVER_ADDRESS, "localhost");
                               d.SetText(IDC_SERVER_PORT, portText);
                               d.SetCheck(IDC_SERVER_REQUIRESSL, true);
                               d.Finish();
                           })
                      .closedByScript;
    ASSERT_TRUE(closed);
    // The start-up's next steps: the registry's server into the file, then the engine
    // reads the file on its own thread.
    RegistryToXml();
    EXPECT_EQ(ServerXmlValue("localhost", "RequiresSSL"), "1");
    InstallEngineFactory();
    started = engine.Start();
    ASSERT_TRUE(started);
    ASSERT_NE(engine.m_pEngine, nullptr);
    std::string path = gSettingsXml.GetFullPath();
    SendMessageA(engine.m_pEngine->GetHwnd(), PW_ENGINE_LOADSETTINGS, 0, reinterpret_cast<LPARAM>(path.c_str()));
    ASSERT_TRUE(g_NNTPServerLookup && g_NNTPServerLookup->IsKnownServer("localhost"));

    // Port 0: the connection takes the port from the server list, as a session does.
    Conn c;
    c.StartJob(CPWNNTP::JobHeaders, CPWNNTP::cmdSelectGroup1, "localhost", 0, "", "", "pellwick.test",
               JobEnd::Callback, 0, 0);
    bool ended = PumpTicking([&] { return JobEnd::count > 0; }, 30000);
    bool tls = c.IsTLS();
    int result = c.GetLastResult();
    c.CloseHandle();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(tls);
    EXPECT_EQ(result, 0);

    pwtest::ModalOutcome sheet = RunModal([] { return CreatePropertySheet(nullptr); },
                                          [](HWND window) {
                                              DialogDriver d(window);
                                              EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), "localhost");
                                              EXPECT_TRUE(d.Checked(IDC_SERVER_REQUIRESSL));
                                              d.OK();
                                          });
    EXPECT_TRUE(sheet.closedByScript);
    EXPECT_EQ(ServerXmlValue("localhost", "RequiresSSL"), "1");
    EXPECT_EQ(key.GetDword("RequiresSSL"), 1u);
}

} // namespace
