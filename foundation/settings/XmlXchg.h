#pragma once
// Moves single values between the child elements of one XML node and either a dialog's
// controls or the values of an open registry key. One object serves one node and one
// direction (load: XML to controls; otherwise controls or registry to XML).
#include <windows.h>

#include <string>

class XmlNode;

class XmlXchg {
public:
    XmlXchg(XmlNode* node, HKEY key, bool load);
    XmlXchg(XmlNode* node, HWND dialog, bool load);
    virtual ~XmlXchg() = default;

    // An edit control and the element's text; a password is kept in the XML only in its
    // stored (sealed) form.
    bool EditText(std::string element, int controlId, std::string defaultText, bool password);
    // A check box state as 0, 1 or 2 (unchecked, checked, indeterminate).
    bool CheckBox(std::string element, int controlId, std::string defaultText);
    // Fills a combo box with the text of the keyElement child of every element under path.
    bool ComboList(std::string path, std::string keyElement, int controlId);
    // A registry value (DWORD as signed decimal, string as is) into the element's text.
    bool RegValue(std::string element, std::string valueName, std::string defaultText);

private:
    XmlNode* m_node;
    HWND m_dialog;
    bool m_load;
    HKEY m_key;
};

// The window's whole text.
bool GetWindowString(HWND window, std::string& text);
// As GetWindowString, but also reads controls that report no text length.
bool GetWindowStringAny(HWND window, std::string& text);
// The text of one combo box item.
bool GetComboItemText(HWND combo, int index, std::string& text);
