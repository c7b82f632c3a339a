#pragma once
// Loading and saving the global settings record: the product key's values, the settings
// file of old versions ("pellwick.cfg"), and the copies of options other parts keep.
// The clear proxy password the loader leaves for the saver is g_ProxyPassword (Globals.h).

// Fills the record from the registry, lays an old "pellwick.cfg" (current folder) over
// it, hands options on, creates the data folders, records the expanded folders. True
// when the registry values were read.
bool NewLoadConfig();
// Writes the record back (passwords sealed), refreshes gSettings, and has the engine
// read its server list again. False when any value, the folder list or the settings file
// could not be written (each failure is in the error log); what could be written is.
bool SaveConfig();
