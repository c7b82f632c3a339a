#pragma once
// Keeps a dialog's controls anchored to its edges while the dialog is resized.
#include <windows.h>

#include <vector>

class ControlPos32List {
public:
    // Anchor flags: 1 the right edge follows the width, 2 the bottom edge follows the
    // height, 4 moved down by the height change, 8 moved right by the width change.
    enum { kStretchRight = 1, kStretchDown = 2, kMoveDown = 4, kMoveRight = 8 };

    ControlPos32List() = default;
    virtual ~ControlPos32List() = default;

    // Records the control and its rectangle in client coordinates; a missing id is kept as
    // an empty entry that Resize passes over.
    void Add(int controlId, HWND dialog, unsigned anchors);
    // Moves every recorded control for the dialog's current client size.
    void Resize();

    struct Entry {
        HWND control;
        unsigned anchors;
        RECT rect;
    };
    // The rectangle a control recorded with these anchors gets for this size change.
    static RECT Place(const RECT& recorded, unsigned anchors, int dx, int dy);

private:
    HWND m_dialog = nullptr;
    RECT m_client = {};
    std::vector<Entry> m_entries;
};
