/*
 * Prepares the process for each dialog test and offers helpers for the settings sheet and the log.
 * SetUp points both the settings document and the log at the fixture's temporary folder, and
 * TearDown takes the log folder away again before that folder is deleted with the fixture.
 */
#include "support/dialogs/DialogTest.h"

#include <commctrl.h>

#include "dialogs/settings/SettingsSheet.h"
#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "support/MessagePump.h"

namespace pwtest {

void DialogTest::SetUp()
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&icc);
    // Static, so the library is loaded once and stays loaded for later tests.
    static HMODULE richEdit = LoadLibraryExA("RICHED20.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    (void)richEdit;
    SetConfigDefaults();
    ResetSettingsXml(dir.Path());
    SetLogFolder(dir.Path().c_str());
    g_LogOn = 0;
}

void DialogTest::TearDown()
{
    g_LogOn = 0;
    SetLogFolder("");
    // Lets messages still queued run while the recorders are alive.
    PumpFor(10);
}

void DialogTest::FreshConfig()
{
    for (const ConfigField& f : gConfigFields) {
        if (!f.isText && f.num) *f.num = f.numDefault;
        if (f.isText && f.text) StrAssignCopy(f.text, f.textDefault ? f.textDefault : "");
    }
}

ModalOutcome DialogTest::OnSettingsPage(int tab, const std::function<void(DialogDriver&)>& script)
{
    return RunModal([] { return CreatePropertySheet(nullptr); },
                    [&](HWND sheet) {
                        DialogDriver d(sheet);
                        d.ShowPage(tab);
                        // A failed ASSERT leaves just this lambda; RunModal then cancels the
                        // sheet, so the test goes on.
                        ASSERT_EQ(d.PageIndex(), tab);
                        script(d);
                    });
}

std::vector<std::string> DialogTest::LogLines() const
{
    std::string text;
    std::vector<std::string> lines;
    if (!ReadFileBytes(dir / "log.txt", text)) return lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        // The banner of a new log file is not a line of anyone's.
        if (line.empty() || line.compare(0, 2, "##") == 0) continue;
        // Cuts at the first colon followed by a space: "10:20:30: Saved: x" gives "Saved: x".
        size_t colon = line.find(": ");
        std::string rest = colon == std::string::npos ? line : line.substr(colon + 2);
        if (!rest.empty()) lines.push_back(rest);
    }
    return lines;
}

} // namespace pwtest
