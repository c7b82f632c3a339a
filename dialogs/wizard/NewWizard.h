#pragma once
// The first-run set-up wizard: the kind of internet connection, then either the user's
// own news-server account or a trial account on the maker's news service. Nothing is
// stored before Finish. GUI thread only; modal.
#include <windows.h>

#include <string>

#include "dialogs/gui/CPWToolTip.h"

class XmlDocument;
class XmlNode;

class CNewWizard {
public:
    CNewWizard() = default;
    virtual ~CNewWizard();
    CNewWizard(const CNewWizard&) = delete;
    CNewWizard& operator=(const CNewWizard&) = delete;

    // Builds the five pages and runs the wizard; returns what the property sheet returns.
    INT_PTR Run();

    static INT_PTR CALLBACK ConnectionTypePageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK NewsServerPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK FreeTrialPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK TermsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK CreateAccountPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

    void InitConnectionPage(HWND page);
    void SaveConnectionPage(HWND page);
    void EnableWizardDialControls(HWND page, bool enable);
    void InitNewsServerPage(HWND page);
    // The port field against 1-65535 (an emptied one shows the stored port again); false
    // with the field's box when it holds no port.
    bool ReadNewsServerPort(HWND page);
    void SaveNewsServerPage(HWND page);
    // Validates the trial account of page 221 and creates it; false (with the reason shown)
    // when validation fails.
    bool CreateTrialAccount(HWND page);

private:
    CPWToolTip m_ConnectionTips;   // page 178
    CPWToolTip m_NewsServerTips;   // page 179
    CPWToolTip m_AccountTips;      // page 221
    HWND m_hNewsServerPage = nullptr;
    HWND m_hConnectionPage = nullptr;
    HWND m_hAccountPage = nullptr;
    std::string m_TrialUsername;
    std::string m_TrialPassword;
};

// The trial account's rules, in the order they are checked. On a failure, text and
// caption are the message to show; kTrialOK when both are acceptable.
enum TrialAccountCheck { kTrialOK, kTrialUserCharacters, kTrialUserLength, kTrialPasswordCharacters, kTrialPasswordLength };
TrialAccountCheck CheckTrialAccount(const std::string& user, const std::string& password, const char** text,
                                    const char** caption);

// The sign-up address of the trial service for the user name (https, no password in it).
std::string TrialSignUpAddress(const std::string& user);

// Writes the default value of every server child into the element (whether or not it was
// there), as a new server of the list gets them.
void WriteServerDefaultsXml(XmlNode* server);
// Finds or makes the trial server's element (doc: gSettingsXml when null), fills it with
// the defaults and the account, and saves the document; then copies it into the settings.
// Returns the element, or null.
XmlNode* AddTrialServerXml(const std::string& serverName, const std::string& username, const std::string& password,
                           XmlDocument* doc = nullptr);
// Copies one server element into the settings record; an absent child gives its default.
void LoadServerFromXml(XmlNode* server);
