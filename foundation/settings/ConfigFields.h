/*
 * Defines the settings table as a macro that is handed other macros: a user passes one for
 * numbers, one for texts and one for texts with the longer setter name, and each row calls the one
 * for its type. Config.h expands it into the members of ConfigRecord, the accessor declarations
 * and the CfgId_ numbers; Config.cpp expands it into the accessor bodies and the rows of
 * gConfigFields. All expansions run in the same row order, so a CfgId_ number is also the index of
 * that field's row. The flags end up in ConfigField::flags, where the loops that set built-ins,
 * wipe and free test them.
 */
#pragma once
// The one table of the global settings record. Every field appears here once; the
// record, its Get/Set accessors, the built-in values, the registry load and the save are
// all generated from it, so a field cannot be forgotten in one of them.
//
// CFG_NUM(Name, registry value, loader default, built-in, flags)   unsigned 32-bit
// CFG_TXT(Name, registry value, loader default, built-in, flags)   heap text
//
// - registry value: the value's name under the product key; nullptr for in-memory fields.
// - loader default: what a missing registry value gives. For texts nullptr means the
//   field keeps what it held ("kept").
// - built-in: what SetConfigDefaults sets (SetDefaultFilters with CFG_FILTERDEF);
//   CFG_NB for numbers and nullptr for texts that no default routine touches.
// - The rows are in the order the saver writes them; the fields that are never saved
//   come last.
// - The accessors are Get<Name>/Set<Name>. CFG_TXT_S is a text whose setter is
//   Set<Name>Setting: SetLogFolder already names the log's own setter of the expanded
//   folder it writes to (Log.h), so the LogFolder field is set with SetLogFolderSetting.
#include <cstdint>

// The marker lies outside the unsigned 32-bit range, so no real value of a number field can be
// mistaken for it. That is why ConfigField::numBuiltin is a long long: SetBuiltins compares it
// with CFG_NB before narrowing to uint32_t. A built-in of 0, as in HangupAfterSearch, is therefore
// a real value that gets written, while CFG_NB leaves the field as it is. Text rows also carry
// CFG_NB in numBuiltin, because their built-in is in textBuiltin.
#define CFG_NB (-1LL)

// Each flag is a bit of its own, so a row can join several with "|" and a loop can test one with
// "&". The Password row gives 1 | 2 | 8 = 11, and 11 & CFG_CLEARPW is 8, so it counts as a clear
// password. The fixed unsigned type lets the joined value go into ConfigField::flags without a
// cast. A further flag has to take an unused bit, the next being 32.
enum ConfigFieldFlags : unsigned {
    // Independent of CFG_NOSAVE: SourceLogOption has only this flag, so its value is still written
    // by the generic save but not read back by the generic load. A row whose registry value is
    // nullptr needs both flags, as GroupListSelection and SQLPassword have, since there is no name
    // to read or write under.
    CFG_NOLOAD = 1,      // the generic registry load skips it
    // InstallPath carries this flag alone: the generic load may fill it from the registry, but a
    // changed value in memory is not written back by the generic save. Password and DialPassword
    // do have a registry name, so for them it is this flag, not a missing name, that keeps the
    // clear text out of the generic save.
    CFG_NOSAVE = 2,      // the generic save skips it
    // SetBuiltins handles a row only when this bit equals its filterRows argument, so a row's
    // built-in is set in exactly one of the two passes. SetConfigDefaults runs the unflagged pass;
    // SetDefaultFilters runs both. NewsgroupMaskType thus keeps its value through
    // SetConfigDefaults and becomes 2 in SetDefaultFilters. SearchString and FilterString lack the
    // flag, so either routine resets them. On a row without a built-in the flag changes nothing.
    CFG_FILTERDEF = 4,   // built-in value set by SetDefaultFilters, not SetConfigDefaults
    // StrAssignCopy wipes the replaced text of such a field once it is on the retired list, and
    // FreeConfigStrings wipes the current one before freeing it. A pointer from the Get accessor
    // stays valid but can turn into an empty text after a Set, unlike that of other text fields,
    // so a caller that needs the password for longer must copy it. Without the flag, old passwords
    // would stay readable in memory until the end of the run. It has meaning for text rows only,
    // since the lookup goes by the address of the text field.
    CFG_CLEARPW = 8,     // a clear password, kept in memory only
    // The routines in Config.cpp do not test this bit, so a stored form is replaced, kept and
    // freed like an ordinary text, without wiping. The built-ins differ between these rows:
    // SetConfigDefaults empties ProxyPassword, whose built-in is "", but leaves NNTPp, Dialp and
    // SQLp untouched, whose built-in is nullptr.
    CFG_STOREDPW = 16,   // the stored (protected) form of a password; saved from its clear field
};

// The name column is both pasted into identifiers and turned into text, so it must be a plain
// identifier. ThrottleValue shows the two defaults at work: a missing registry value gives 0,
// SetConfigDefaults gives 56. For a text built-in, "" and nullptr differ: "" empties the field,
// nullptr leaves it alone. Every row but the last ends in a backslash; a "//" comment inside the
// table would swallow all rows after it, because lines are joined before comments are removed.
// Moving a row renumbers the CfgId_ values and reorders the ConfigDump lines.
#define PW_CONFIG_FIELDS(CFG_NUM, CFG_TXT, CFG_TXT_S) \
    CFG_NUM(NoDelPWT, "NoDelPWT", 0, CFG_NB, 0) \
    CFG_NUM(NoDelSplits, "NoDelSplits", 0, CFG_NB, 0) \
    CFG_NUM(DBOfferToDelete, "DBOfferToDelete", 0, CFG_NB, 0) \
    CFG_NUM(DBZeroPad, "DBZeroPad", 0, CFG_NB, 0) \
    CFG_NUM(MinimizeToTray, "MinimizeToTray", 0, CFG_NB, 0) \
    CFG_NUM(SoundOption, "SoundOption", 1, CFG_NB, 0) \
    CFG_NUM(SettingsSingleRow, "SettingsSingleRow", 0, CFG_NB, 0) \
    CFG_NUM(ExploreFolders, "ExploreFolders", 1, CFG_NB, 0) \
    CFG_NUM(SpeedInK, "SpeedInK", 0, CFG_NB, 0) \
    CFG_NUM(ShowPictures, "ShowPictures", 1, CFG_NB, 0) \
    CFG_NUM(SleepPicture, "SleepPicture", 1, CFG_NB, 0) \
    CFG_NUM(NoSplash, "NoSplash", 0, CFG_NB, 0) \
    CFG_NUM(GUIThrottle, "GUIThrottle", 0, CFG_NB, 0) \
    CFG_NUM(AutoStartPWNet, "AutoStartPWNet", 1, CFG_NB, 0) \
    CFG_NUM(ConfirmExit, "ConfirmExit", 0, CFG_NB, 0) \
    CFG_NUM(FontSize, "FontSize", 10, CFG_NB, 0) \
    CFG_NUM(SleepOnMinimize, "SleepOnMinimize", 0, CFG_NB, 0) \
    CFG_NUM(PicWndH, "PicWndH", 200, CFG_NB, 0) \
    CFG_NUM(PicWndW, "PicWndW", 320, CFG_NB, 0) \
    CFG_NUM(PicWndX, "PicWndX", 0x80000000u, CFG_NB, 0) \
    CFG_NUM(PicWndY, "PicWndY", 0x80000000u, CFG_NB, 0) \
    CFG_NUM(HistoryImportSubfolders, "HistoryImportSubfolders", 1, CFG_NB, 0) \
    CFG_TXT(HistoryImportPath, "HistoryImportPath", nullptr, nullptr, 0) \
    CFG_TXT(HistoryImportMask, "HistoryImportMask", "*.*", nullptr, 0) \
    CFG_TXT(HistoryImportTextFile, "HistoryImportTextFile", nullptr, nullptr, 0) \
    CFG_TXT(HistoryFolder, "HistoryFolder", "$(AppData)Pellwick", nullptr, 0) \
    CFG_TXT(CacheFolder, "CacheFolder", "$(LocalAppData)Pellwick\\Cache", nullptr, 0) \
    CFG_TXT(QueueFolder, "QueueFolder", "$(MyDocuments)Pellwick", nullptr, 0) \
    CFG_TXT(ScheduleFolder, "ScheduleFolder", "$(MyDocuments)Pellwick", nullptr, 0) \
    CFG_TXT(TwitsFolder, "TwitsFolder", "$(MyDocuments)Pellwick", nullptr, 0) \
    CFG_TXT(FoldersFolder, "FoldersFolder", "$(MyDocuments)Pellwick", nullptr, 0) \
    CFG_TXT(PWNetFolder, "PWNetFolder", "$(MyDocuments)Pellwick", nullptr, 0) \
    CFG_TXT(MessageIdFolder, "MessageIdFolder", "$(AppData)Pellwick", nullptr, 0) \
    CFG_TXT(XMLFolder, "XMLFolder", "$(MyDocuments)Pellwick", nullptr, 0) \
    CFG_TXT(SplashFolder, "SplashFolder", "$(AppData)Pellwick", nullptr, 0) \
    CFG_TXT(GroupListFolder, "GroupListFolder", "$(MyDocuments)Pellwick\\Group Lists", nullptr, 0) \
    CFG_TXT(MasterListFolder, "MasterListFolder", "$(LocalAppData)Pellwick", nullptr, 0) \
    CFG_TXT_S(LogFolder, "LogFolder", "$(ExePath)", nullptr, 0) \
    CFG_TXT(PostFolder, "PostFolder", "$(MyDocuments)Pellwick\\Posts", nullptr, 0) \
    CFG_TXT(MSSrcPath, "MSSrcPath", nullptr, nullptr, 0) \
    CFG_TXT(SoundOpen, "SoundOpen", nullptr, nullptr, 0) \
    CFG_TXT(SoundClose, "SoundClose", nullptr, nullptr, 0) \
    CFG_NUM(HdrSubjectW, "HdrSubjectW", 800, CFG_NB, 0) \
    CFG_NUM(HdrKBW, "HdrKBW", 50, CFG_NB, 0) \
    CFG_NUM(ResetParts, "ResetParts", 0, CFG_NB, 0) \
    CFG_NUM(ResetHistory, "ResetHistory", 1, CFG_NB, 0) \
    CFG_NUM(ResetNext, "ResetNext", 1, CFG_NB, 0) \
    CFG_NUM(ResetMsgId, "ResetMsgId", 1, CFG_NB, 0) \
    CFG_NUM(ResetCache, "ResetCache", 1, CFG_NB, 0) \
    CFG_NUM(ResetLogs, "ResetLogs", 1, CFG_NB, 0) \
    CFG_NUM(EDSF, "EDSF", 256, CFG_NB, 0) \
    CFG_NUM(NoCache, "NoCache", 1, CFG_NB, 0) \
    CFG_NUM(NoCacheMax, "NoCacheMax", 20000, CFG_NB, 0) \
    CFG_NUM(CheckForLowMemory, "CheckForLowMemory", 1, CFG_NB, 0) \
    CFG_NUM(AndByDefault, "AndByDefault", 0, CFG_NB, 0) \
    CFG_TXT(NewsServer, "news_server", nullptr, "", 0) \
    CFG_TXT(NewsPort, "news_port", nullptr, "119", 0) \
    CFG_TXT(Username, "username", nullptr, "", 0) \
    CFG_TXT(NNTPp, "NNTPp", nullptr, nullptr, CFG_STOREDPW) \
    CFG_TXT(Password, "password", nullptr, "", CFG_NOLOAD | CFG_NOSAVE | CFG_CLEARPW) \
    CFG_TXT(From, "From", "nobody@example.invalid", nullptr, 0) \
    CFG_TXT(SearchString, "SearchString", nullptr, "*.*", 0) \
    CFG_TXT(FilterString, "FilterString", nullptr, "\"Make Money Fast!\"", 0) \
    CFG_TXT(GSearchString, "gSearchString", nullptr, "", CFG_FILTERDEF) \
    CFG_TXT(GFilterString, "gFilterString", nullptr, "", CFG_FILTERDEF) \
    CFG_NUM(NewsgroupMaskType, "NewsgroupMaskType", 0, 2, CFG_FILTERDEF) \
    CFG_TXT(NewsgroupSearchMask, "NewsgroupSearchMask", nullptr, "binaries | picture", CFG_FILTERDEF) \
    CFG_TXT(NewsgroupFilterMask, "NewsgroupFilterMask", nullptr, "", CFG_FILTERDEF) \
    CFG_TXT(NewsgroupWildmatMask, "NewsgroupWildmatMask", nullptr, "alt.binaries*", CFG_FILTERDEF) \
    CFG_TXT(LastGroupList, "LastGroupList", nullptr, "default.lst", 0) \
    CFG_TXT(DialPhoneBookEntry, "DialPhoneBookEntry", nullptr, nullptr, 0) \
    CFG_TXT(DialUsername, "DialUsername", nullptr, nullptr, 0) \
    CFG_NUM(DialOption, "DialOption", 0, CFG_NB, 0) \
    CFG_NUM(HangupAfterSearch, "HangupAfterSearch", 0, 0, 0) \
    CFG_NUM(HangUpOnError, "HangUpOnError", 0, CFG_NB, 0) \
    CFG_NUM(UseAOL, "UseAOL", 0, CFG_NB, 0) \
    CFG_TXT(Dialp, "Dialp", nullptr, nullptr, CFG_STOREDPW) \
    CFG_TXT(DialPassword, "DialPassword", nullptr, nullptr, CFG_NOLOAD | CFG_NOSAVE | CFG_CLEARPW) \
    CFG_NUM(ShowTips, "ShowTips", 1, CFG_NB, 0) \
    CFG_NUM(TipNum, "TipNum", 0, CFG_NB, 0) \
    CFG_NUM(ActiveToTop, "ActiveToTop", 0, CFG_NB, 0) \
    CFG_NUM(LowDiskOption, "LowDiskOption", 0, CFG_NB, 0) \
    CFG_NUM(LowDiskValue, "LowDiskValue", 50, CFG_NB, 0) \
    CFG_NUM(SQLEnable, "SQLEnable", 0, CFG_NB, 0) \
    CFG_NUM(SQLThumbWidth, "SQLThumbWidth", 100, CFG_NB, 0) \
    CFG_NUM(SQLThumbHeight, "SQLThumbHeight", 100, CFG_NB, 0) \
    CFG_NUM(SQLStretch, "SQLStretch", 0, CFG_NB, 0) \
    CFG_NUM(SQLLog, "SQLLog", 0, CFG_NB, 0) \
    CFG_NUM(SQLDeleteFiles, "SQLDeleteFiles", 0, CFG_NB, 0) \
    CFG_NUM(SQLSearch, "SQLSearch", 1, CFG_NB, 0) \
    CFG_NUM(SQLThumbQuality, "SQLThumbQuality", 25, CFG_NB, 0) \
    CFG_NUM(SQLReduceLargerThan, "SQLReduceLargerThan", 100, CFG_NB, 0) \
    CFG_NUM(SQLReduceLargerThanOption, "SQLReduceLargerThanOption", 1, CFG_NB, 0) \
    CFG_NUM(SQLLargeQuality, "SQLLargeQuality", 25, CFG_NB, 0) \
    CFG_TXT(SQLUsername, "SQLUsername", nullptr, nullptr, 0) \
    CFG_TXT(SQLDSN, "SQLDSN", nullptr, nullptr, 0) \
    CFG_TXT(SQLp, "SQLp", nullptr, nullptr, CFG_STOREDPW) \
    CFG_NUM(PartsInSubfolders, "PartsInSubfolders", 0, CFG_NB, 0) \
    CFG_NUM(AutoUnrar, "AutoUnrar", 1, CFG_NB, 0) \
    CFG_NUM(UpgradedTo, "UpgradedTo", 0, CFG_NB, 0) \
    CFG_NUM(ByteLogOption, "ByteLogOption", 1, CFG_NB, 0) \
    CFG_NUM(LogWindowOption, "LogWindowOption", 1, CFG_NB, 0) \
    CFG_NUM(LogOption, "LogOption", 0, CFG_NB, 0) \
    CFG_NUM(DLogOption, "DLogOption", 0, CFG_NB, 0) \
    CFG_NUM(DecLogOption, "DecLogOption", 0, CFG_NB, 0) \
    CFG_NUM(ILogOption, "ILogOption", 0, CFG_NB, 0) \
    CFG_NUM(SubLogOption, "SubLogOption", 0, CFG_NB, 0) \
    CFG_NUM(Sub2LogOption, "Sub2LogOption", 0, CFG_NB, 0) \
    CFG_NUM(LogSearch, "LogSearch", 0, CFG_NB, 0) \
    CFG_NUM(SourceLogOption, "SourceLogOption", 0, CFG_NB, CFG_NOLOAD) \
    CFG_NUM(MaxLines, "MaxLines", 0, CFG_NB, 0) \
    CFG_NUM(LongerThanOption, "LongerThanOption", 0, CFG_NB, 0) \
    CFG_NUM(MinLines, "MinLines", 0, CFG_NB, 0) \
    CFG_NUM(ShorterThanOption, "ShorterThanOption", 0, CFG_NB, 0) \
    CFG_NUM(FilterMultipartsOption, "FilterMultipartsOption", 0, CFG_NB, 0) \
    CFG_NUM(FilterIncompletes, "FilterIncompletes", 0, CFG_NB, 0) \
    CFG_NUM(FilterMissing1, "FilterMissing1", 0, CFG_NB, 0) \
    CFG_NUM(LargerThanOption, "LargerThanOption", 0, CFG_NB, 0) \
    CFG_NUM(SmallerThanOption, "SmallerThanOption", 0, CFG_NB, 0) \
    CFG_NUM(MaxPartsOption, "MaxPartsOption", 0, CFG_NB, 0) \
    CFG_NUM(MaxCrossposts, "MaxCrossposts", 5, CFG_NB, 0) \
    CFG_NUM(MaxCrosspostsOption, "MaxCrosspostsOption", 0, CFG_NB, 0) \
    CFG_NUM(MaxSize, "MaxSize", 0, CFG_NB, 0) \
    CFG_NUM(MinSize, "MinSize", 0, CFG_NB, 0) \
    CFG_NUM(MaxParts, "MaxParts", 0, CFG_NB, 0) \
    CFG_NUM(MsgIdDays, "MsgIdDays", 10, CFG_NB, 0) \
    CFG_NUM(MsgIdSkip, "MsgIdSkip", 1, CFG_NB, 0) \
    CFG_NUM(DLConnections, "DLConnections", 1, 4, 0) \
    CFG_NUM(ServerTimeout, "ServerTimeout", 60, 60, 0) \
    CFG_NUM(ServerDelay, "ServerDelay", 10, 10, 0) \
    CFG_NUM(RejectDelay, "RejectDelay", 180, CFG_NB, 0) \
    CFG_NUM(HangUpDelay, "HangUpDelay", 0, 0, 0) \
    CFG_NUM(RememberIP, "RememberIP", 0, CFG_NB, 0) \
    CFG_NUM(RetryPassword, "RetryPassword", 0, CFG_NB, 0) \
    CFG_NUM(ForceAuth, "ForceAuth", 0, CFG_NB, 0) \
    CFG_NUM(SPA, "SPA", 0, CFG_NB, 0) \
    CFG_NUM(RequiresSSL, "RequiresSSL", 0, CFG_NB, 0) \
    CFG_NUM(HeaderDeleteOption, "HeaderDeleteOption", 1, CFG_NB, 0) \
    CFG_NUM(HeaderMaxAge, "HeaderMaxAge", 180, CFG_NB, 0) \
    CFG_NUM(SortSubjects, "SortSubjects", 0, 0, 0) \
    CFG_NUM(ShowLowestPartOnly, "ShowLowestPartOnly", 1, CFG_NB, 0) \
    CFG_NUM(SubjectSize, "SubjectSize", 0, CFG_NB, 0) \
    CFG_NUM(ToolbarSize, "ToolbarSize", 0, CFG_NB, 0) \
    CFG_NUM(SortPartsBeforeQueuing, "SortPartsBeforeQueuing", 1, CFG_NB, 0) \
    CFG_NUM(UseCacheFile, "UseCacheFile", 1, CFG_NB, 0) \
    CFG_NUM(CacheFileDays, "CacheFileDays", 10, CFG_NB, 0) \
    CFG_NUM(CacheFileDelete, "CacheFileDelete", 1, CFG_NB, 0) \
    CFG_NUM(UseXover, "UseXover", 1, CFG_NB, 0) \
    CFG_NUM(DownloadBy, "DownloadBy", 0, CFG_NB, 0) \
    CFG_NUM(OverwriteOption, "OverwriteOption", 1, 0, 0) \
    CFG_NUM(SaveDescOption, "SaveDescOption", 0, 0, 0) \
    CFG_NUM(ThrottleOption, "ThrottleOption", 0, 0, 0) \
    CFG_NUM(ThrottleValue, "ThrottleValue", 0, 56, 0) \
    CFG_NUM(DelMethodAttachments, "DelMethodAttachments", 1, CFG_NB, 0) \
    CFG_NUM(DelMethodParts, "DelMethodParts", 2, CFG_NB, 0) \
    CFG_NUM(DelPicsOption, "DelPicsOption", 0, CFG_NB, 0) \
    CFG_NUM(DelPicsSubfoldersOption, "DelPicsSubfoldersOption", 0, CFG_NB, 0) \
    CFG_NUM(DelPicsDays, "DelPicsDays", 30, CFG_NB, 0) \
    CFG_NUM(DelPartsOption, "DelPartsOption", 30, CFG_NB, 0) \
    CFG_NUM(DelPartsDays, "DelPartsDays", 7, CFG_NB, 0) \
    CFG_NUM(SchedLoop, "SchedLoop", 0, CFG_NB, 0) \
    CFG_NUM(RememberHighest, "RememberHighest", 0, CFG_NB, 0) \
    CFG_NUM(AutoSearch, "AutoSearch", 0, CFG_NB, 0) \
    CFG_NUM(AutoNext, "AutoNext", 0, CFG_NB, 0) \
    CFG_NUM(AutoLoop, "AutoLoop", 0, CFG_NB, 0) \
    CFG_NUM(StartFrom, "StartFrom", 2, CFG_NB, 0) \
    CFG_TXT(GHeaderFilter, "gHeaderFilter", nullptr, "", CFG_FILTERDEF) \
    CFG_TXT(GFilenameFilter, "gFilenameFilter", ".exe, .scr, .pif", ".exe, .scr, .pif, .bat", CFG_FILTERDEF) \
    CFG_TXT(PicDir, "PicDir", "$(MyDocuments)Attachments", "$(MyDocuments)Attachments", 0) \
    CFG_TXT(PartsDir, "PartsDir", "$(MyDocuments)Parts", "$(MyDocuments)Parts", 0) \
    CFG_TXT(ProxyAddress, "ProxyAddress", nullptr, "", 0) \
    CFG_TXT(ProxyUsername, "ProxyUsername", nullptr, "", 0) \
    CFG_NUM(ProxyOption, "ProxyOption", 0, CFG_NB, 0) \
    CFG_NUM(ProxyPort, "ProxyPort", 1080, CFG_NB, 0) \
    CFG_TXT(ProxyPassword, "ProxyPassword", nullptr, "", CFG_STOREDPW) \
    CFG_TXT(InstallPath, "InstallPath", nullptr, "c:\\Program Files\\Pellwick", CFG_NOSAVE) \
    CFG_TXT(GroupListSelection, nullptr, nullptr, nullptr, CFG_NOLOAD | CFG_NOSAVE) \
    CFG_TXT(SQLPassword, nullptr, nullptr, nullptr, CFG_NOLOAD | CFG_NOSAVE | CFG_CLEARPW)
