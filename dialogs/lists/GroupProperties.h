#pragma once
// The property dialogs of the group list editor: the list-wide settings of a group list
// (CGLED, dialog 213) and one newsgroup's own settings (CGRED, dialog 216). Both change the
// objects in memory only; the editor's save writes them.
#include <windows.h>

#include <string>

#include "dialogs/gui/CPWToolTip.h"

class CGroup;
class CGroupList;

class CGLED {
public:
    CGLED() = default;
    virtual ~CGLED() = default;
    // Nothing without a list; else 1 (OK) or 2 (Cancel).
    INT_PTR DoModal(CGroupList* list, HWND owner);
    std::string m_groupListFolder;   // fills "Chain To:"

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnInit();
    // False (with the field's box) when the port is not 0-65535 (0: the setting's port):
    // the dialog stays.
    bool OnOK();

    HWND m_hWnd = nullptr;
    CPWToolTip m_toolTip;
    CGroupList* m_list = nullptr;
};

class CGRED {
public:
    CGRED() = default;
    virtual ~CGRED() = default;
    INT_PTR DoModal(CGroup* group, HWND owner);
    // The next-article rule: a number that differs from the group's becomes its next
    // article and the number as loaded, with the last article seen one below (all ones
    // for 0); an unchanged number leaves all three. False, with the group unchanged, for a
    // number past the highest article number (2^64 - 2; all ones stands for "no number").
    static bool ApplyNextArticle(CGroup& group, const char* text);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnInit();
    // False when a field was refused: the dialog stays open on it.
    bool OnOK();

    HWND m_hWnd = nullptr;
    CPWToolTip m_toolTip;
    CGroup* m_group = nullptr;
};
