/*
 * Implements the control's property page: a dialog of nine edits that is filled from the first
 * edited control, watched for the user's changes, and written back to every edited control on
 * Apply. Create builds the object around an inner IUnknown that holds the reference count, while
 * the page's public IUnknown methods forward to the controlling unknown, which is the outer object
 * when the page is aggregated. The expected order is SetPageSite and SetObjects, then Activate to
 * create the dialog, Show to fill it once, and Apply. Show and Move return E_UNEXPECTED when no
 * dialog is active. The flags filling_, dirty_ and fieldsLoaded_ link LoadFields, OnCommand, Show
 * and Apply.
 */
#include "surface/Kora486PropertyPage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ErrorInfo.h"
#include "surface/ModuleLock.h"

namespace kora486 {

namespace {

// The library's strings the page shows.
constexpr const char* PageTitle = "&KORA486 Control";
constexpr const char* PageDocString = "KORA486Ctrl Properties";

// The text an edit holds, or none when it cannot be read.
std::string ItemText(IPageDialog& dialog, int32_t id) {
    BSTR text = nullptr;
    // A successful call that still hands back a null string is treated like a failure and gives an
    // empty string.
    if (Failed(dialog.GetItemText(id, &text)) || text == nullptr) {
        return {};
    }
    return TakeBstr(text);
}

// A whole signed decimal number, as an integer edit holds one: spaces first, then an optional
// minus sign and digits to the end. Anything else, or a number out of range, reads as 0.
int32_t ParseEditInteger(const std::string& text) {
    // Example: " -42" skips one space, sees the minus, reads 4 then 2 into 42, and returns -42.
    // Tabs, trailing spaces, "-" alone or an empty edit all give 0.
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) {
        return 0;
    }
    const bool negative = text[at] == '-';
    at += negative ? 1 : 0;
    if (at == text.size()) {
        return 0;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return 0;
        }
        value = value * 10 + (text[at] - '0');
        // The bound lets the magnitude reach 2147483648 so "-2147483648" parses to INT32_MIN, and
        // it stops the int64 from overflowing on long digit runs; "2147483648" without a minus
        // passes here but is rejected below.
        if (value > int64_t{INT32_MAX} + 1) {
            return 0;
        }
    }
    value = negative ? -value : value;
    return value < INT32_MIN || value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

std::string Integer(int32_t value) {
    return std::to_string(value);
}

std::string Time(double value) {
    char text[64];
    // Three decimals, so 1.5 is shown as "1.500".
    std::snprintf(text, sizeof text, "%0.3f", value);
    return text;
}

}  // namespace

const DialogTemplate& Kora486PageDialog() {
    // A single static instance, so the pointer GetPageInfo hands out stays valid for the life of
    // the module.
    static const DialogTemplate dialog{
        107,
        "MS Sans Serif",
        8,
        271,
        105,
        {
            {DialogItemKind::Label, 204, "NumSegments:", 7, 7, 49, 8},
            {DialogItemKind::Edit, EditNumSegments, "", 70, 4, 40, 14},
            {DialogItemKind::Label, 205, "Orientation:", 7, 24, 37, 8},
            {DialogItemKind::Edit, EditOrientation, "", 70, 21, 40, 14},
            {DialogItemKind::Label, 207, "Style:", 7, 41, 18, 8},
            {DialogItemKind::Edit, EditStyle, "", 70, 38, 40, 14},
            {DialogItemKind::Label, 214, "PreToneDuration:", 7, 58, 57, 8},
            {DialogItemKind::Edit, EditPreToneDuration, "", 70, 55, 40, 14},
            {DialogItemKind::Label, 216, "PostToneDuration:", 7, 75, 60, 8},
            {DialogItemKind::Edit, EditPostToneDuration, "", 70, 72, 40, 14},
            {DialogItemKind::Label, 209, "SampleRate:", 115, 6, 42, 8},
            {DialogItemKind::Edit, EditSampleRate, "", 195, 4, 40, 14},
            {DialogItemKind::Label, 211, "NumChannels:", 115, 23, 47, 8},
            {DialogItemKind::Edit, EditNumChannels, "", 194, 21, 40, 14},
            {DialogItemKind::Label, 213, "BitsPerSample/Format:", 115, 40, 73, 8},
            {DialogItemKind::Edit, EditBitsPerSample, "", 194, 38, 40, 14},
            {DialogItemKind::Label, 219, "RecordTimeLimit:", 115, 57, 56, 8},
            {DialogItemKind::Edit, EditRecordTimeLimit, "", 194, 55, 40, 14},
        }};
    return dialog;
}

HResult Kora486PropertyPage::Create(IUnknown* outer, const IID& iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // When aggregated, only the inner unknown may be handed to the outer object, so asking for any
    // other interface is refused.
    if (outer && iid != IID_IUnknown) {
        return CLASS_E_NOAGGREGATION;
    }
    Kora486PropertyPage* created = nullptr;
    try {
        created = new Kora486PropertyPage(outer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The temporary reference makes the count go 0 to 1 to 0 when QueryInterface fails, which
    // deletes the page at the Release; on success the caller is left holding the only reference.
    created->inner_.AddRef();
    const HResult hr = created->inner_.QueryInterface(iid, object);
    created->inner_.Release();
    return hr;
}

Kora486PropertyPage::Kora486PropertyPage(IUnknown* outer)
    : inner_(*this), controlling_(outer ? outer : &inner_) {
    // Keeps the module loaded while any page exists; the destructor releases the lock.
    LockModule();
}

Kora486PropertyPage::~Kora486PropertyPage() {
    if (dialog_) {
        dialog_->Destroy();
    }
    UnlockModule();
}

HResult Kora486PropertyPage::InnerUnknown::QueryInterface(const IID& iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
    } else if (iid == IID_IPropertyPage) {
        *object = static_cast<IPropertyPage*>(&page_);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // For IPropertyPage this AddRef goes through the page's forwarding AddRef, so an aggregated
    // page counts on its outer object.
    static_cast<IUnknown*>(*object)->AddRef();
    return S_OK;
}

uint32_t Kora486PropertyPage::InnerUnknown::AddRef() {
    return page_.references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t Kora486PropertyPage::InnerUnknown::Release() {
    // The acquire-release ordering makes every earlier write visible to the thread that deletes
    // the page when the count reaches zero.
    const uint32_t left = page_.references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete &page_;
    }
    return left;
}

HResult Kora486PropertyPage::QueryInterface(const IID& iid, void** object) {
    return controlling_->QueryInterface(iid, object);
}

uint32_t Kora486PropertyPage::AddRef() {
    return controlling_->AddRef();
}

uint32_t Kora486PropertyPage::Release() {
    return controlling_->Release();
}

HResult Kora486PropertyPage::SetPageSite(IPropertyPageSite* site) {
    // Replaces any earlier site; a null site clears it, and OnCommand then reports nothing.
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

HResult Kora486PropertyPage::Activate(IDialogParent* parent, const RECT& rect, bool) {
    if (!parent) {
        return E_POINTER;
    }
    // A second Activate without a Deactivate in between is refused.
    if (dialog_) {
        return E_UNEXPECTED;
    }
    // The page is its own dialog procedure, so edit notifications arrive at OnCommand.
    const HResult hr = parent->CreateDialog(Kora486PageDialog(),
                                            static_cast<IDialogProcedure*>(this), dialog_.Put());
    if (Failed(hr)) {
        return hr;
    }
    return dialog_->Move(rect);
}

HResult Kora486PropertyPage::Deactivate() {
    if (dialog_) {
        dialog_->Destroy();
        dialog_.Reset();
    }
    return S_OK;
}

HResult Kora486PropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) {
        return E_POINTER;
    }
    const DialogTemplate& dialog = Kora486PageDialog();
    *info = PROPPAGEINFO{PageTitle, dialog.cx, dialog.cy, PageDocString, {}, 0, &dialog};
    return S_OK;
}

HResult Kora486PropertyPage::SetObjects(uint32_t count, IUnknown** objects) {
    // A count of 0 with a null array is accepted and simply empties the list.
    if (count > 0 && !objects) {
        return E_POINTER;
    }
    objects_.clear();
    for (uint32_t i = 0; i < count; ++i) {
        objects_.emplace_back(objects[i]);
    }
    return S_OK;
}

HResult Kora486PropertyPage::Show(uint32_t show) {
    if (!dialog_) {
        return E_UNEXPECTED;
    }
    // Only the first Show that finds objects fills the edits; fieldsLoaded_ is set even when there
    // are none, so a later Show does not fill them.
    if (!fieldsLoaded_ && !objects_.empty()) {
        LoadFields();
    }
    fieldsLoaded_ = true;
    return dialog_->Show(show);
}

void Kora486PropertyPage::LoadFields() {
    ComPtr<IKORA486Ctrl> ctl;
    // Show has already checked that objects_ is not empty; a null first entry or a non-control
    // leaves the edits unfilled.
    if (!objects_.front() ||
        Failed(objects_.front()->QueryInterface(IID_IKORA486Ctrl, ctl.PutVoid()))) {
        return;
    }
    int16_t segments = 0, orientation = 0, style = 0, bits = 0, channels = 0;
    int32_t rate = 0;
    double limit = 0.0;
    float pre = 0.0f, post = 0.0f;
    // The edits are filled only when every value could be read.
    if (Failed(ctl->get_NumSegments(&segments)) || Failed(ctl->get_Orientation(&orientation)) ||
        Failed(ctl->get_Style(&style)) || Failed(ctl->get_SampleRate(&rate)) ||
        Failed(ctl->get_BitsPerSample(&bits)) || Failed(ctl->get_NumChannels(&channels)) ||
        Failed(ctl->get_RecordTimeLimit(&limit)) || Failed(ctl->get_PreToneDuration(&pre)) ||
        Failed(ctl->get_PostToneDuration(&post))) {
        return;
    }
    const std::pair<int32_t, std::string> fields[] = {
        {EditNumSegments, Integer(segments)}, {EditOrientation, Integer(orientation)},
        {EditStyle, Integer(style)},          {EditSampleRate, Integer(rate)},
        {EditBitsPerSample, Integer(bits)},   {EditNumChannels, Integer(channels)},
        {EditRecordTimeLimit, Time(limit)},   {EditPreToneDuration, Time(pre)},
        {EditPostToneDuration, Time(post)},
    };
    // The page's own filling is no change of the user's: it leaves the page clean.
    filling_ = true;
    for (const auto& [id, text] : fields) {
        dialog_->SetItemText(id, text.c_str());
    }
    filling_ = false;
}

void Kora486PropertyPage::OnCommand(int32_t id, uint32_t notification) {
    // SetItemText during LoadFields raises EN_CHANGE, and filling_ keeps those changes from
    // marking the page dirty.
    if (notification != EN_CHANGE || filling_) {
        return;
    }
    // Only the integer edits make the page dirty; the times go along with them when applied.
    switch (id) {
        case EditNumSegments:
        case EditOrientation:
        case EditStyle:
        case EditSampleRate:
        case EditNumChannels:
        case EditBitsPerSample:
            // The site hears only the change from clean to dirty, so further typing sends no more
            // notifications.
            if (!dirty_) {
                dirty_ = true;
                if (site_) {
                    site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
                }
            }
            break;
        default:
            break;
    }
}

HResult Kora486PropertyPage::Move(const RECT& rect) {
    return dialog_ ? dialog_->Move(rect) : E_UNEXPECTED;
}

HResult Kora486PropertyPage::IsPageDirty() {
    return dirty_ ? S_OK : S_FALSE;
}

int32_t Kora486PropertyPage::EditInteger(int32_t id) const {
    return dialog_ ? ParseEditInteger(ItemText(*dialog_.Get(), id)) : 0;
}

double Kora486PropertyPage::EditTime(int32_t id) const {
    // What a 100-character buffer holds of it; an empty edit is applied as -1, which the control
    // refuses with its own words.
    const std::string text = dialog_ ? ItemText(*dialog_.Get(), id).substr(0, 99) : std::string();
    // strtod reads as much of a leading number as it can, so "1.5s" gives 1.5 and "abc" gives 0.0.
    return text.empty() ? -1.0 : std::strtod(text.c_str(), nullptr);
}

bool Kora486PropertyPage::ApplyTo(IUnknown& object) {
    ComPtr<IKORA486Ctrl> ctl;
    if (Failed(object.QueryInterface(IID_IKORA486Ctrl, ctl.PutVoid()))) {
        return true;  // not a control of ours: nothing of it to set
    }
    // The cast keeps the low 16 bits, so an edit holding 70000 is applied as 4464.
    const auto segments = static_cast<int16_t>(EditInteger(EditNumSegments));
    const auto orientation = static_cast<int16_t>(EditInteger(EditOrientation));
    const auto style = static_cast<int16_t>(EditInteger(EditStyle));
    const int32_t rate = EditInteger(EditSampleRate);
    const auto bits = static_cast<int16_t>(EditInteger(EditBitsPerSample));
    const auto channels = static_cast<int16_t>(EditInteger(EditNumChannels));
    const double limit = EditTime(EditRecordTimeLimit);
    const auto pre = static_cast<float>(EditTime(EditPreToneDuration));
    const auto post = static_cast<float>(EditTime(EditPostToneDuration));
    // In this order; the first refusal ends it.
    HResult hr = ctl->put_NumSegments(segments);
    // Once a put fails, the rest are skipped, but the values already put stay in the control.
    hr = Failed(hr) ? hr : ctl->put_Orientation(orientation);
    hr = Failed(hr) ? hr : ctl->put_Style(style);
    hr = Failed(hr) ? hr : ctl->put_SampleRate(rate);
    hr = Failed(hr) ? hr : ctl->put_BitsPerSample(bits);
    hr = Failed(hr) ? hr : ctl->put_NumChannels(channels);
    hr = Failed(hr) ? hr : ctl->put_RecordTimeLimit(limit);
    hr = Failed(hr) ? hr : ctl->put_PreToneDuration(pre);
    hr = Failed(hr) ? hr : ctl->put_PostToneDuration(post);
    if (Succeeded(hr)) {
        return true;
    }
    // The description the failing call left, if one is available; otherwise a fixed message.
    const std::string message = TakeErrorDescription().value_or("The control refused a value.");
    if (dialog_) {
        int32_t answer = 0;
        dialog_->MessageBox(message.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION, &answer);
    }
    return false;
}

HResult Kora486PropertyPage::Apply() {
    // Controls are applied in order, and a refusal stops the loop, so earlier controls keep their
    // new values while later ones are left unchanged.
    for (const ComPtr<IUnknown>& object : objects_) {
        if (object && !ApplyTo(*object.Get())) {
            return E_FAIL;  // the page stays dirty
        }
    }
    // Cleared only after every control has accepted all nine values; the site is not told.
    dirty_ = false;
    return S_OK;
}

HResult Kora486PropertyPage::Help(const char*) {
    // The page offers no help.
    return E_NOTIMPL;
}

}  // namespace kora486
