#pragma once
// The compiled form of one search or filter expression: a list of tokens in text order,
// evaluated with commas loosest, then OR, then AND, then NOT. Plain C++.
#include <atomic>
#include <cstdint>

class SearchText;

enum SearchNodeKind {
    kSearchOpen,    // (
    kSearchClose,   // )
    kSearchAnd,     // & or AND
    kSearchOr,      // | or OR
    kSearchComma,   // ,
    kSearchNot,     // ! or NOT
    kSearchWord,    // a word or a quoted phrase
    kSearchPattern  // a word or phrase holding "*" or "?"
};

struct SearchNode {
    char* text = nullptr; // owned; null for operators
    int32_t length = 0;
    SearchNodeKind kind = kSearchWord;
    uint32_t foldedSum = 0;
    SearchNode* next = nullptr;
    // A pattern's text enclosed in "*" (it may match anywhere in a line); owned.
    char* anywhere = nullptr;

    SearchNode() = default;
    ~SearchNode();
    SearchNode(const SearchNode&) = delete;
    SearchNode& operator=(const SearchNode&) = delete;
};

class SearchExpression {
public:
    SearchExpression() = default;
    ~SearchExpression();
    SearchExpression(const SearchExpression&) = delete;
    SearchExpression& operator=(const SearchExpression&) = delete;

    // Copies the text (null keeps none) and compiles it. Parse errors go to this thread's
    // last parse error; the nodes built up to an error are kept and evaluated.
    void Compile(const char* text);
    // Appends the nodes of the text (see Compile).
    void ParseExpression(const char* text);
    bool Evaluate(const SearchText& text) const;

    const char* GetText() const { return m_text != nullptr ? m_text : ""; }
    const SearchNode* GetNodes() const { return m_nodes; }

private:
    void Append(SearchNodeKind kind, const char* text, int length);
    void Clear();

    SearchNode* m_nodes = nullptr;
    char* m_text = nullptr;
    SearchNode* m_tail = nullptr;
};

// The operator put between two adjacent operands: kSearchOr at start; the settings
// loader and saver set it from "AndByDefault". Read once per adjacent pair by a compile.
extern std::atomic<SearchNodeKind> g_ImplicitOperator;

// Offset of the first occurrence of the word node in the prepared text, or -1.
int FindWordInText(const SearchText& text, const SearchNode& word);
// A pattern node against the text's raw characters ("*" alone matches every line).
bool MatchPattern(const SearchNode& pattern, const SearchText& text);

// This thread's last parse error: code 0 (none) to 12, and the offset in the expression.
int GetSearchErrorCode();
void SetSearchErrorCode(int code);
int GetSearchErrorPosition();
void SetSearchErrorPosition(int position);
// The message of the last error code; "" for 0 and for unknown codes.
const char* GetSearchErrorText();
