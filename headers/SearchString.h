#pragma once
// One search or filter expression in compiled form: words and quoted phrases found
// case-insensitively anywhere in a line, "*"/"?" patterns, AND (&), OR (|), NOT (!),
// commas and parentheses. The parser and matcher are plain C++; the dialog helpers
// (SearchStringDlg.cpp) are the only Win32 part.
#include "headers/SearchExpression.h"
#include "headers/SearchText.h"

struct HWND__;
typedef HWND__* HWND;

class SearchString {
public:
    SearchString() = default;
    explicit SearchString(const char* text);
    SearchString(const SearchString& other);
    SearchString& operator=(const SearchString& other);
    virtual ~SearchString();

    // Replaces the expression; null leaves none. Compiles whether or not the text has
    // errors (the error stays in this thread's last parse error).
    void SetText(const char* text);
    // "" when there is no expression.
    const char* GetText() const;
    bool IsEmpty() const { return m_expression == nullptr; }

    // False when there is no expression; otherwise prepares the line and evaluates.
    bool Match(const char* line) const;
    bool MatchText(const SearchText& text) const;

    // Compiles the text, appending its nodes to the expression.
    static void ParseExpression(SearchExpression& expression, const char* text);

    // The control's text becomes the expression; false (old expression kept) only when
    // the text buffer cannot be allocated.
    bool SetFromDlgItem(HWND dialog, int id);
    bool ToDlgItem(HWND dialog, int id) const;

private:
    SearchExpression* m_expression = nullptr;
};

// Null: false; "": true; otherwise compiles the text with a cleared error and tells
// whether it parsed without error.
bool IsValidSearchString(const char* text);

// Checks a control's expression. On an error shows a warning box (the given caption, or
// "Search/Filter Error") with OK and Cancel and returns the button (1 OK, 2 Cancel);
// 1 when the text is good; 0 when memory ran out. The caller puts the caret at
// GetSearchErrorPosition() when the user chose to correct the text.
int CheckSearchDlgItem(HWND dialog, int id, const char* caption);
