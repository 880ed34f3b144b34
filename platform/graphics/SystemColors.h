#pragma once

#include "platform/com/HResult.h"
#include "platform/graphics/Colors.h"

namespace kora486 {

/// The system colours, by index. An OLE_COLOR of 0x80000000 | index names one of them.
enum SystemColor : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    // 25 has no name of its own.
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};

/// How many entries the table has: indices 0 to SystemColorCount - 1.
inline constexpr int SystemColorCount = 31;

/// The high byte of an OLE_COLOR that names a system colour.
inline constexpr OLE_COLOR SystemColorFlag = 0x80000000u;

/// The system colour table of the process. It starts with the classic Windows colours (the
/// button face light grey, windows white); a host sets entries from its own palette, so that
/// controls drawn in system colours match it. Any thread may read or set it.

/// The colour at `index`; 0 (black) for an index outside the table.
COLORREF GetSysColor(int index);

/// Sets the colour at `index`: E_INVALIDARG for an index outside the table, else S_OK.
HResult SetSysColor(int index, COLORREF color);

/// Puts every entry back to its classic colour.
void ResetSysColors();

/// The entry's constant name ("COLOR_BTNFACE"); "COLOR_25" for the one without a name, null
/// for an index outside the table.
const char* SysColorName(int index);

/// The COLORREF an OLE_COLOR stands for, with no palette: a plain colour as it is, a system
/// colour from the table, a palette-relative colour (high byte 0x02) as its RGB part.
/// E_INVALIDARG for a system colour outside the table, a palette index (high byte 0x01; there
/// is no palette) or any other high byte; `rgb` is then left alone. E_POINTER without `rgb`.
HResult OleTranslateColor(OLE_COLOR color, COLORREF* rgb);

}  // namespace kora486
