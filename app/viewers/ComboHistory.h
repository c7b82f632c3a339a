#pragma once
// The picture window's history: the pictures shown during the run, oldest first, each an
// entry with "filename" and "from" (the poster), and the position the user is looking at.
// It never grows past its limit: on reaching it the oldest half goes at once, so adding
// stays cheap however many pictures a run shows.
#include <string>

#include "foundation/PWArray.h"
#include "foundation/settings/Settings.h"

class CComboHistory {
public:
    static const int kLimit = 1000;

    CComboHistory();
    virtual ~CComboHistory();
    CComboHistory(const CComboHistory&) = delete;
    CComboHistory& operator=(const CComboHistory&) = delete;

    // Appends the entry; true when the current position moved to it (the user was at the
    // newest entry, or the history was empty).
    bool Add(const Settings& entry);
    // One step back; false (no change) at the oldest entry or when empty.
    bool MovePrev();
    // One step forward; false at the newest entry.
    bool MoveNext();
    // The newest entry becomes current; always true.
    bool MoveLast();
    // Removes the current entry; a position past the end becomes the last index. False
    // when the position was not valid.
    bool RemoveCurrent();
    // The named value of the current entry (empty when absent); false with an empty text
    // when the position is not valid.
    bool GetCurrentValue(const std::string& name, std::string& text) const;

    // Array operations on the entries.
    Settings GetAt(int index) const;                 // an empty entry out of range
    bool SetAt(int index, const Settings& entry);    // grows the array as needed
    int Append(const Settings& entry);               // the new index
    Settings RemoveAt(int index);                    // the removed entry
    // Drops the first n entries: the entries from n to 2n-1 move to the front and the
    // count becomes n. False when n is not below the count.
    bool DropFirst(int n);

    int GetCount() const { return m_entries.GetCount(); }
    int GetCurrent() const { return m_current; }

private:
    PWArray<Settings*> m_entries;
    int m_current;
    int m_limit;
};

// ---- Plain rules of the picture window ----

struct PictureRect {
    int left, top, width, height;
};
// Where a picture of w by h pixels is drawn in the area: scaled by the smaller of the two
// ratios so it fits whole (enlarged as well as reduced), aspect kept, centred.
PictureRect FitPicture(int areaLeft, int areaTop, int areaW, int areaH, int w, int h);
// The window title for the current file ("" when none).
std::string PictureTitle(const std::string& path);
// The Add-poster button's tooltip.
std::string PosterTooltip(const std::string& poster);
// The twit rule for a poster: the poster without its double quotes, between double
// quotes; "" when nothing is left (an empty phrase would match every article).
std::string PosterTwitRule(const std::string& poster);
// True when the path's extension is one of the picture types (any case).
bool IsPicturePath(const char* path);
