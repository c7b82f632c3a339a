#pragma once
// Makes sure the news server named by the settings record has an entry in the server list
// of "pellwk.xml" (Settings\Servers\NNTP), building a new one from the registry values when
// there is none; an existing entry is never changed. Saves the settings document.
void RegistryToXml();
