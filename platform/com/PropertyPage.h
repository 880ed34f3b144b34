#pragma once

// Property pages and the dialogs they show. A page describes its dialog as a template (items
// placed in dialog units, in a font); the frame that shows the page renders the template and
// gives the page the dialog it made, through which the page reads and writes its items and shows
// message boxes. The frame tells the page's dialog procedure of each edit's change.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/com/Strings.h"
#include "platform/com/Unknown.h"
#include "platform/graphics/Geometry.h"

namespace kora486 {

inline constexpr Guid IID_IPropertyPage{
    0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid IID_IPropertyPageSite{
    0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

/// A page's place in its frame, in pixels (right and bottom excluded).
using RECT = Rect;

/// What one item of a dialog is.
enum class DialogItemKind : uint8_t {
    Label,  ///< static text
    Edit,   ///< a single-line edit that scrolls horizontally
};

/// One item of a dialog template: its place and size in dialog units.
struct DialogItem {
    DialogItemKind kind = DialogItemKind::Label;
    int32_t id = 0;
    std::string text;
    int16_t x = 0;
    int16_t y = 0;
    int16_t cx = 0;
    int16_t cy = 0;
};

/// A dialog as its owner describes it: a child dialog of the given size in dialog units, whose
/// units follow from the font (a horizontal unit is a quarter of the font's average character
/// width, a vertical one an eighth of its height).
struct DialogTemplate {
    int32_t id = 0;
    std::string font;
    int16_t pointSize = 8;
    int16_t cx = 0;
    int16_t cy = 0;
    std::vector<DialogItem> items;
};

/// Notification of an edit whose text changed (by the user, or set by the page itself).
inline constexpr uint32_t EN_CHANGE = 0x0300;

// Message box types and answers.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr int32_t IDOK = 1;

/// How a dialog is shown.
inline constexpr uint32_t SW_HIDE = 0;
inline constexpr uint32_t SW_SHOW = 5;

/// The page's side of its dialog: told what happens to the items. Called on the thread that
/// shows the dialog.
class IDialogProcedure {
public:
    /// An item reports `notification` (EN_CHANGE for an edit whose text changed).
    virtual void OnCommand(int32_t id, uint32_t notification) = 0;

protected:
    ~IDialogProcedure() = default;
};

/// A dialog the frame made from a page's template.
class IPageDialog : public IUnknown {
public:
    /// Sets an item's text; an edit then reports EN_CHANGE, as it does for the user's typing.
    virtual HResult SetItemText(int32_t id, const char* text) = 0;
    /// An item's text, new and the caller's.
    virtual HResult GetItemText(int32_t id, BSTR* text) = 0;
    virtual HResult Show(uint32_t show) = 0;
    virtual HResult Move(const RECT& rect) = 0;
    /// Shows a message box owned by the dialog, modal, and answers the button chosen.
    virtual HResult MessageBox(const char* text, const char* caption, uint32_t type,
                               int32_t* answer) = 0;
    /// Takes the dialog away; its items are gone after.
    virtual HResult Destroy() = 0;

protected:
    ~IPageDialog() = default;
};

/// The window a page's dialog goes into, as the frame offers it.
class IDialogParent : public IUnknown {
public:
    /// Makes the dialog of `dialogTemplate` as a child of this window, its items telling
    /// `procedure` (which must outlive the dialog) of their changes.
    virtual HResult CreateDialog(const DialogTemplate& dialogTemplate, IDialogProcedure* procedure,
                                 IPageDialog** dialog) = 0;

protected:
    ~IDialogParent() = default;
};

/// What a page says of itself. The size is that of its dialog, in the template's dialog units.
struct PROPPAGEINFO {
    std::string title;
    int32_t width = 0;
    int32_t height = 0;
    std::string docString;
    std::string helpFile;
    uint32_t helpContext = 0;
    /// The page's dialog; it lives as long as the page.
    const DialogTemplate* dialog = nullptr;
};

// What a page tells its site of itself.
inline constexpr uint32_t PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr uint32_t PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr uint32_t PROPPAGESTATUS_CLEAN = 0x4;

/// The frame's side of one page.
class IPropertyPageSite : public IUnknown {
public:
    virtual HResult OnStatusChange(uint32_t flags) = 0;
    virtual HResult GetLocaleID(LCID* locale) = 0;
    virtual HResult GetPageContainer(IUnknown** container) = 0;

protected:
    ~IPropertyPageSite() = default;
};

/// A property page, as a frame drives it.
class IPropertyPage : public IUnknown {
public:
    virtual HResult SetPageSite(IPropertyPageSite* site) = 0;
    /// Makes the page's dialog in `parent` at `rect`.
    virtual HResult Activate(IDialogParent* parent, const RECT& rect, bool modal) = 0;
    virtual HResult Deactivate() = 0;
    virtual HResult GetPageInfo(PROPPAGEINFO* info) = 0;
    /// The objects the page edits; 0 and null to let them go.
    virtual HResult SetObjects(uint32_t count, IUnknown** objects) = 0;
    virtual HResult Show(uint32_t show) = 0;
    virtual HResult Move(const RECT& rect) = 0;
    /// S_OK when the page holds changes not yet applied, else S_FALSE.
    virtual HResult IsPageDirty() = 0;
    virtual HResult Apply() = 0;
    virtual HResult Help(const char* helpDirectory) = 0;

protected:
    ~IPropertyPage() = default;
};

}  // namespace kora486
