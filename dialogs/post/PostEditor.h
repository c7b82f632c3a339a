#pragma once
// The post editor: a small modeless window in which the user writes one text article.
// Send checks the From, Subject and Newsgroups fields, stores the article as a post file
// in the OutBox and tells the main window, which remembers the From address and closes
// the editor. Nothing goes to a server from here: a search session sends what waits in
// the OutBox. Several editors may be open at once; all of them live on the GUI thread.
#include <windows.h>

#include <string>

#include "foundation/Notifier.h"
#include "headers/UsenetArticle.h"

// Posted to the main window after a successful Send: wParam kPostEditorSend, lParam the
// editor's window handle (an id the main window checks against the open editors, never a
// pointer that a closed editor could leave dangling).
#define PW_FORMDONE (WM_APP + 6)

// What a new editor is given: the prepared article, the post file's name (no folder), the
// OutBox and Drafts folders, and whom to tell when the article has been stored.
struct OutgoingPost {
    UsenetArticle article;
    std::string fileName;
    std::string outBox;
    std::string drafts;
    Notifier notifier;
};

class PostEditor {
public:
    enum {
        kFromLabel = 32769,
        kFromField = 32770,
        kGroupLabel = 32771,
        kGroupField = 32772,
        kSubjectLabel = 32774,
        kSubjectField = 32775,
        kBodyField = 32777,
        kSend = 32778,
    };

    // Measures the layout from the menu-bar height and makes the label font; no window yet.
    PostEditor();
    // An editor deleted while its window is open destroys the window first.
    virtual ~PostEditor();
    PostEditor(const PostEditor&) = delete;
    PostEditor& operator=(const PostEditor&) = delete;

    // Copies the post and opens the window (title "Post", at 0,0, the given size, owned by
    // parent) and shows it. Null when this editor already has a window or creation failed
    // (reported to the error log and in a box). With deleteOnDestroy the editor deletes
    // itself when its window is destroyed.
    HWND Load(HWND parent, const OutgoingPost& post, int width, int height, bool deleteOnDestroy);

    // Registers "PWPostEditorWindow" once per run.
    static void CreateClass(HINSTANCE instance);
    // Offers the message to the dialog keys of each open editor, newest first, so Tab moves
    // between the fields; true when one took it. The main message loop asks first.
    static bool IsEditorMessage(MSG* msg);
    // Destroys every open editor window, newest first (the main window is going away).
    static void CloseAll();
    // The editor of an open editor window; null for any other window or handle.
    static PostEditor* FromWindow(HWND window);
    // The number of open editor windows, and each in opening order (null past the end).
    static int OpenCount();
    static HWND OpenWindow(int index);

    // The Send command: checks the three fields, stores the post file and notifies. True
    // when the file was stored and the notice posted; false leaves the editor open.
    bool OnSend();

    HWND GetHwnd() const { return m_hWnd; }
    const OutgoingPost& GetPost() const { return m_post; }
    // The post file's full path.
    std::string PostFilePath() const;
    int LabelWidth() const { return m_labelWidth; }
    int RowHeight() const { return m_rowHeight; }
    int Margin() const { return m_margin; }

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnCreate();
    void OnSize();
    void OnDestroy();
    std::string FieldText(int id) const;

    OutgoingPost m_post;
    int m_labelWidth;
    int m_rowHeight;
    int m_margin;
    HFONT m_font;
    bool m_deleteOnDestroy;
    HWND m_hWnd;
    HMENU m_menu;
};
