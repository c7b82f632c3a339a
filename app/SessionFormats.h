#pragma once
// The texts a search session shows: sizes, times, status parts, menu items, copied rows,
// and the small rules behind its clicks and menus. Plain C++, so a headless test reads
// every format without a window.
#include <cstdint>
#include <string>

// The "KB" column: whole KB from 1024 bytes up, one decimal below, nothing for -1.
std::string FormatKBColumn(int64_t bytes);
// The size still to download in the status line ("%0.2fGB", "%0.2fMB", "%0.0fKB", "%f bytes").
std::string FormatQueueSize(double bytes);
// The same thresholds with the whole number of units as the value (the selection's size).
std::string FormatWholeUnitSize(uint64_t bytes);
// "m:ss" or "h:mm:ss".
std::string FormatTimeLeft(int64_t seconds);
// ", n Queued" and, while receiving at a known rate, ": size time".
std::string FormatQueueStatus(int queued, bool receiving, uint64_t bytesPerSecond, int64_t bytesLeft);
// " size selected", or "" for 0 bytes.
std::string FormatSelectionInfo(uint64_t bytes);
// The result menu's first item.
std::string DownloadAllPartsText(uint32_t parts, const char* fileName);
// The new "SortSubjects" after a click on a column's header; current when the column has none.
int SortAfterHeaderClick(int column, int current);
// The command of the "Sort By..." item that carries the mark.
unsigned SortMenuMarkedCommand(int sortSubjects);
// The command of the "Remember..." item that carries the mark.
unsigned RememberMenuMarkedCommand(int rememberHighest);
// One copied row: image, TAB, size "KB", TAB, subject, TAB, poster, TAB, date, CR LF.
std::string CopiedRow(int image, int64_t bytes, const std::string& subject, const std::string& poster,
                      const std::string& date);
// The image of a result: 0 complete file, 2 incomplete with its first part, 1 without.
int ResultImage(bool complete, bool hasPart1);
// The refresh mode after the radio buttons (3 last n new, 2 last n, 1 all, else 0).
int RefreshModeFromChecks(bool lastNew, bool last, bool all);
// Kinds of file a session opens.
enum class SessionFileKind { GroupList, NZB, QueueFile };
SessionFileKind ClassifySessionFile(const char* file);
// The group list a queue file works on: "films.pwq" gives "films.lst".
std::string QueueFileListName(const char* queueFile);
// The newsgroup information page for a group on the maker's site.
std::string NewsgroupInfoAddress(const char* site, const char* group);
