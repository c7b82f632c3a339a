#pragma once
// Driving the program's real dialogs, property sheets and wizards in a test, on the test's
// own thread: open the window through the code under test, then act on it with window
// messages (texts, checks, list choices, pages, OK/Apply/Cancel, Next/Back/Finish, Help),
// record what it would have shown or opened, read back the stored settings and save a
// screenshot under the build folder. Linked by the dialogs and app tests.
#include <windows.h>
#include <prsht.h>

#include <functional>
#include <string>
#include <vector>

namespace pwtest {

struct ModalOutcome {
    INT_PTR result = 0;          // what open returned
    bool closedByScript = false; // the script's own buttons closed the window
};

// Runs open (a call that shows a modal window and returns when it is closed) and, once the
// window is on the screen, script with it, inside that window's own message loop. A
// window the script leaves open is cancelled, so a failed expectation never hangs a test.
// (A modal sheet stays a window until its loop has seen the closing button: whether it
// closed shows in the outcome, not in IsOpen during the script.)
ModalOutcome RunModal(const std::function<INT_PTR()>& open, const std::function<void(HWND)>& script);

class DialogDriver {
public:
    // A dialog, or the frame of a property sheet or wizard.
    explicit DialogDriver(HWND window) : m_window(window) {}

    HWND Window() const { return m_window; }
    bool IsOpen() const;
    bool IsSheet() const;
    // The page the controls below act on: the sheet's current page, or the dialog itself.
    HWND Page() const;
    int PageIndex() const;
    // The sheet's page by index (null when that page was never created).
    HWND PageAt(int index) const;
    void ShowPage(int index);

    HWND Item(int id) const;
    // Replaces the text as typing would (an edit, or a combo box's edit), so the window
    // gets the same change notices.
    void SetText(int id, const std::string& text);
    std::string Text(int id) const;
    void Click(int id);
    void SetCheck(int id, bool on);
    bool Checked(int id) const;
    bool Enabled(int id) const;
    // Chooses the list item with exactly this text, with the notices a mouse choice sends;
    // false when there is none.
    bool ChooseComboItem(int id, const std::string& text);
    std::vector<std::string> ComboItems(int id) const;
    LONG_PTR Style(int id) const;

    // Sheet buttons (PSBTN_OK ...), and the same by name.
    void Press(int sheetButton);
    void OK() { Press(PSBTN_OK); }
    void Apply() { Press(PSBTN_APPLYNOW); }
    void Cancel() { Press(PSBTN_CANCEL); }
    void Help() { Press(PSBTN_HELP); }
    void Next() { Press(PSBTN_NEXT); }
    void Back() { Press(PSBTN_BACK); }
    void Finish() { Press(PSBTN_FINISH); }
    // F1 over the control (id 0: the page itself).
    void F1(int id = 0);
    bool ApplyEnabled() const;
    // Runs the thread's messages for a while (paint, posted work).
    void Pump(unsigned ms = 50) const;
    // The window as the screen shows it, as a BMP under <build>/screenshots/<name>.bmp;
    // returns the path, "" when it could not be written.
    std::string Screenshot(const std::string& name) const;

private:
    HWND m_window;
};

// Records every address or document handed to the shell while it lives.
class ShellLaunchRecorder {
public:
    ShellLaunchRecorder();
    ~ShellLaunchRecorder();
    ShellLaunchRecorder(const ShellLaunchRecorder&) = delete;
    ShellLaunchRecorder& operator=(const ShellLaunchRecorder&) = delete;
    std::vector<std::string> Targets() const;

private:
    void* m_previous;
};

// Records every help page asked for while it lives.
class HelpTopicRecorder {
public:
    HelpTopicRecorder();
    ~HelpTopicRecorder();
    HelpTopicRecorder(const HelpTopicRecorder&) = delete;
    HelpTopicRecorder& operator=(const HelpTopicRecorder&) = delete;
    std::vector<std::string> Pages() const;
    void Clear();

private:
    void* m_previous;
};

// Empties the settings document gSettingsXml and makes it "pellwk.xml" in folder, with
// the root "Settings" only. The file itself is written by whoever saves.
void ResetSettingsXml(const std::string& folder);
// The text of the element's child of the server named name; "<none>" when there is no
// such server, "<absent>" when the server has no such child.
std::string ServerXmlValue(const std::string& name, const std::string& child);
int ServerXmlCount();

} // namespace pwtest
