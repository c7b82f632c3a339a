#pragma once
// The Server page of the settings sheet: the news-server accounts of "pellwk.xml"
// (Settings\Servers\NNTP, one "Server" element per account, named by its address) and,
// for the server in the Address box, the connection options of the settings record.
#include <windows.h>

#include <string>

#include "dialogs/settings/SettingsSheet.h"

class XmlDocument;
class XmlNode;

extern const SettingsPage gServerPage;

// Exchanges the page's controls with one "Server" element of doc (gSettingsXml when
// null). An empty name means the Address box's text. Storing first sets "news_server" to
// the Address box's text, writes every control to the element (creating it, and filling a
// new element's values that have no control with their defaults) and saves the document.
// Loading creates a missing element in memory and fills the controls from it, or with the
// defaults when there is no element (an empty name). Returns the element, or null;
// *saved (optional) tells whether a store reached the file.
XmlNode* ExchangeServerXml(HWND page, bool store, const std::string& name, XmlDocument* doc = nullptr,
                           bool* saved = nullptr);

// "news_port" as a number (a stored text that is no port 1-65535 reads as the usual 119),
// and a port stored as its text.
uint32_t StoredNewsPort();
void StoreNewsPort(uint32_t port);

void InitServerPage(HWND page);
bool ApplyServerPage(HWND page);
// The Delete button: removes the Address box's server and chooses a new current server
// when it was the current one (the next one, else the one before; none only when no
// server remains).
void DeleteServer(HWND page);

// The current-server rule of Delete: given the position the deleted server had among the
// servers and how many remain, the position of the new current server, or -1 for none.
int NextCurrentServer(int deletedPosition, int remaining);

// The box shown when TLS is asked for but its libraries cannot be loaded; null owner for
// none. The option is stored anyway.
void ShowSSLLibrariesMissing(HWND owner);
