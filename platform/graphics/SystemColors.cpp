/*
 * Keeps the process-wide system colour table: a constant list of names and classic colours, and a
 * table of atomics built on first use. GetSysColor reads the table, and SetSysColor and
 * ResetSysColors write it. OleTranslateColor turns an OLE_COLOR into a COLORREF by its high byte,
 * looking system colours up in the table.
 */
#include "platform/graphics/SystemColors.h"

#include <array>
#include <atomic>

namespace kora486 {

namespace {

struct Entry {
    const char* name;
    COLORREF classic;
};

// The "Windows Standard" scheme of the classic desktop.
constexpr std::array<Entry, SystemColorCount> Classic{{
    {"COLOR_SCROLLBAR", RGB(192, 192, 192)},
    {"COLOR_BACKGROUND", RGB(0, 128, 128)},
    {"COLOR_ACTIVECAPTION", RGB(0, 0, 128)},
    {"COLOR_INACTIVECAPTION", RGB(128, 128, 128)},
    {"COLOR_MENU", RGB(192, 192, 192)},
    {"COLOR_WINDOW", RGB(255, 255, 255)},
    {"COLOR_WINDOWFRAME", RGB(0, 0, 0)},
    {"COLOR_MENUTEXT", RGB(0, 0, 0)},
    {"COLOR_WINDOWTEXT", RGB(0, 0, 0)},
    {"COLOR_CAPTIONTEXT", RGB(255, 255, 255)},
    {"COLOR_ACTIVEBORDER", RGB(192, 192, 192)},
    {"COLOR_INACTIVEBORDER", RGB(192, 192, 192)},
    {"COLOR_APPWORKSPACE", RGB(128, 128, 128)},
    {"COLOR_HIGHLIGHT", RGB(0, 0, 128)},
    {"COLOR_HIGHLIGHTTEXT", RGB(255, 255, 255)},
    {"COLOR_BTNFACE", RGB(192, 192, 192)},
    {"COLOR_BTNSHADOW", RGB(128, 128, 128)},
    {"COLOR_GRAYTEXT", RGB(128, 128, 128)},
    {"COLOR_BTNTEXT", RGB(0, 0, 0)},
    {"COLOR_INACTIVECAPTIONTEXT", RGB(192, 192, 192)},
    {"COLOR_BTNHIGHLIGHT", RGB(255, 255, 255)},
    {"COLOR_3DDKSHADOW", RGB(0, 0, 0)},
    {"COLOR_3DLIGHT", RGB(192, 192, 192)},
    {"COLOR_INFOTEXT", RGB(0, 0, 0)},
    {"COLOR_INFOBK", RGB(255, 255, 225)},
    {"COLOR_25", RGB(192, 192, 192)},
    {"COLOR_HOTLIGHT", RGB(0, 0, 128)},
    {"COLOR_GRADIENTACTIVECAPTION", RGB(16, 132, 208)},
    {"COLOR_GRADIENTINACTIVECAPTION", RGB(181, 181, 181)},
    {"COLOR_MENUHILIGHT", RGB(0, 0, 128)},
    {"COLOR_MENUBAR", RGB(192, 192, 192)},
}};

// Each entry is read and written whole, so a host may set its palette while another thread
// draws.
struct Table {
    // Relaxed ordering keeps each entry whole but orders nothing between entries, so a reader
    // during a palette change may see a mix of old and new entries.
    std::array<std::atomic<COLORREF>, SystemColorCount> colors;

    Table() { Reset(); }
    void Reset() {
        for (int i = 0; i < SystemColorCount; ++i) {
            colors[i].store(Classic[i].classic, std::memory_order_relaxed);
        }
    }
};

Table& Colors() {
    // A function-local static is built once, with thread-safe initialization, so the first reader
    // on any thread already sees the classic colours.
    static Table table;
    return table;
}

bool InTable(int index) {
    return index >= 0 && index < SystemColorCount;
}

}  // namespace

COLORREF GetSysColor(int index) {
    return InTable(index) ? Colors().colors[index].load(std::memory_order_relaxed) : 0;
}

HResult SetSysColor(int index, COLORREF color) {
    if (!InTable(index)) {
        return E_INVALIDARG;
    }
    // The high byte is cleared, so the table only ever holds plain COLORREFs; 0x80000005 is stored
    // as 0x00000005.
    Colors().colors[index].store(color & 0x00FFFFFFu, std::memory_order_relaxed);
    return S_OK;
}

void ResetSysColors() {
    Colors().Reset();
}

const char* SysColorName(int index) {
    // The name list follows the enum's order, so index 25 answers "COLOR_25".
    return InTable(index) ? Classic[index].name : nullptr;
}

HResult OleTranslateColor(OLE_COLOR color, COLORREF* rgb) {
    if (!rgb) {
        return E_POINTER;
    }
    switch (color >> 24) {
        case 0x00:
            *rgb = color;
            return S_OK;
        // A palette-relative colour keeps its RGB part: 0x0200FF00 becomes 0x0000FF00.
        case 0x02:
            *rgb = color & 0x00FFFFFFu;
            return S_OK;
        case 0x80: {
            const OLE_COLOR index = color & 0x00FFFFFFu;
            // E.g. 0x8000000F is index 15 (COLOR_BTNFACE); 0x8000001F is index 31, past the last
            // entry, and is refused.
            if (index >= static_cast<OLE_COLOR>(SystemColorCount)) {
                return E_INVALIDARG;
            }
            *rgb = GetSysColor(static_cast<int>(index));
            return S_OK;
        }
        // Any other high byte, 0x01 included, fails here before *rgb is written.
        default:
            return E_INVALIDARG;
    }
}

}  // namespace kora486
