#include "foundation/settings/RegistryToXml.h"

#include <windows.h>

#include <string>

#include "foundation/Log.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "foundation/settings/XmlSettingsFile.h"
#include "foundation/settings/XmlXchg.h"
#include "foundation/xml/XmlNode.h"

namespace {

struct ServerValue {
    const char* element;
    const char* registryValue;
    const char* defaultText;   // null: the news server setting
};

// The children of a new "Server" element, in this order. "Password" copies the stored
// form unchanged; whoever reads the list opens it with UnprotectPassword. The engine takes
// TLS and the early logon from the element alone, so a server the wizard stored with
// "requires SSL" must carry both flags here or its first connection goes out in clear.
const ServerValue kServerValues[] = {
    {"Name", "news_server", nullptr},
    {"Address", "news_server", nullptr},
    {"Port", "news_port", "119"},
    {"Username", "username", ""},
    {"Password", "NNTPp", ""},
    {"ThrottleOption", "ThrottleOption", "0"},
    {"ThrottleValue", "ThrottleValue", "56"},
    {"Connections", "DLConnections", "1"},
    {"Timeout", "ServerTimeout", "60"},
    {"ErrorDelay", "ServerDelay", "10"},
    {"RejectDelay", "RejectDelay", "180"},
    {"ForceAuth", "ForceAuth", "0"},
    {"RequiresSSL", "RequiresSSL", "0"},
};

void Trace(const char* line)
{
    if (g_LogOn || g_DLogOn)
        DebugLog(line);
}

} // namespace

void RegistryToXml()
{
    Trace("%T CTXML: Entered\n");
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, gConfigKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Trace("%T CTXML: Failed to open.\n");
        return;
    }
    std::string name = GetNewsServer();
    if (!name.empty()) {
        Trace("%T CTXML: Loading.\n");
        XmlNode* servers = gSettingsXml.FindOrCreate("Settings\\Servers\\NNTP", "", "", true);
        XmlNode* existing = nullptr;
        if (servers) {
            Trace("%T CTXML: Finding server tag.\n");
            if (!servers->HasChildWhere("Server", "Name", name, existing)) {
                Trace("%T CTXML: Opening server tag.\n");
                XmlNode* server = servers->FindOrCreate("Server", "Name", name, true);
                if (server) {
                    Trace("%T CTXML: XmlXchg.\n");
                    XmlXchg xchg(server, key, false);
                    Trace("%T CTXML: Reading.\n");
                    for (const ServerValue& v : kServerValues)
                        xchg.RegValue(v.element, v.registryValue, v.defaultText ? v.defaultText : name);
                }
            }
        }
    }
    Trace("%T CTXML: Closing.\n");
    RegCloseKey(key);
    Trace("%T CTXML: Writing XML\n");
    gSettingsXml.Save();
}
