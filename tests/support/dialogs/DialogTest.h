#pragma once
// The fixture of a test that opens the program's dialogs: common controls and RichEdit
// ready, a product key of its own, the settings record at its built-in values, an empty
// "pellwk.xml" in a temporary folder (also the log folder), and recorders for message
// boxes, the shell and the help file, so nothing blocks and nothing leaves the process.
//
//     class MyPageTest : public pwtest::DialogTest {};
//     TEST_F(MyPageTest, OkStoresTheField)
//     {
//         pwtest::ModalOutcome run = pwtest::RunModal([] { return CreatePropertySheet(nullptr); },
//                                                     [](HWND sheet) {
//                                                         pwtest::DialogDriver d(sheet);
//                                                         d.ShowPage(4);
//                                                         d.SetText(IDC_SOME_EDIT, "value");
//                                                         d.Screenshot("settings_my_page");
//                                                         d.OK();
//                                                     });
//         EXPECT_TRUE(run.closedByScript);
//         EXPECT_EQ(key.GetString("SomeValue"), "value");   // what SaveConfig wrote
//         EXPECT_TRUE(boxes.Boxes().empty());
//     }
//
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "support/MessageBoxRecorder.h"
#include "support/TestConfigKey.h"
#include "support/TestSupport.h"
#include "support/dialogs/DialogDriver.h"

namespace pwtest {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The lines of "log.txt" in the temporary folder, with their time stamps cut off
    // (each line from the first ": " on).
    std::vector<std::string> LogLines() const;
    // Every field of the settings record as a load from an empty product key leaves it
    // (the loader's defaults; a text without one is emptied), for pages whose settings
    // have no built-in value.
    static void FreshConfig();
    // Opens the settings sheet, shows the page of that tab and runs script there (the
    // page must be the one shown, or the script is skipped with a failure).
    static ModalOutcome OnSettingsPage(int tab, const std::function<void(DialogDriver&)>& script);

    TempDir dir;
    TestConfigKey key;
    MessageBoxRecorder boxes{IDOK};
    ShellLaunchRecorder shell;
    HelpTopicRecorder help;
};

} // namespace pwtest
