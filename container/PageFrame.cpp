/*
 * Hosts a property page without a screen: the frame is the page's site and its dialog parent, and
 * the nested Dialog keeps the template's items as strings. Open hands the page this site and one
 * object and activates it. The page then calls CreateDialog, and the frame keeps one reference to
 * the dialog it returns. Type and Read go through that dialog, and Close undoes Open in reverse
 * order. The dialog's Destroy drops the frame's reference and clears dialog_, which lets
 * CreateDialog succeed again.
 */
#include "PageFrame.h"

#include <utility>

namespace kora486 {

// The dialog made from the page's template: the items' texts, and the page's procedure told of
// each edit's change.
// It has no interface of its own beyond IUnknown.
class PageFrame::Dialog final : public CountedInterface<IPageDialog, IID_IUnknown> {
public:
    Dialog(PageFrame& frame, const DialogTemplate& dialogTemplate, IDialogProcedure* procedure)
        : frame_(&frame), procedure_(procedure) {
        for (const DialogItem& item : dialogTemplate.items) {
            // Items are keyed by id, so an id that occurs twice in the template keeps the kind and
            // text of its last item.
            items_[item.id] = {item.kind, item.text};
        }
    }

    HResult SetItemText(int32_t id, const char* text) override {
        const auto item = items_.find(id);
        // After Destroy, procedure_ is null and the map is empty, so every item call fails with
        // E_INVALIDARG.
        if (item == items_.end() || procedure_ == nullptr) {
            return E_INVALIDARG;
        }
        // A null text is stored as an empty one; only edit items tell the procedure, with
        // EN_CHANGE, as typing into a real edit box would; other kinds just change their text.
        item->second.text = text != nullptr ? text : "";
        if (item->second.kind == DialogItemKind::Edit) {
            procedure_->OnCommand(id, EN_CHANGE);
        }
        return S_OK;
    }

    HResult GetItemText(int32_t id, BSTR* text) override {
        const auto item = items_.find(id);
        if (item == items_.end() || procedure_ == nullptr) {
            return E_INVALIDARG;
        }
        *text = SysAllocString(item->second.text);
        return S_OK;
    }

    HResult Show(uint32_t) override { return S_OK; }
    HResult Move(const RECT&) override { return S_OK; }

    HResult MessageBox(const char* text, const char* caption, uint32_t, int32_t* answer) override {
        if (frame_) {
            frame_->out_ << "message: " << (caption ? caption : "") << ": " << (text ? text : "")
                         << "\n";
        }
        // Every message box is answered IDOK, whatever buttons the page asked for.
        if (answer) {
            *answer = IDOK;
        }
        return S_OK;
    }

    HResult Destroy() override {
        procedure_ = nullptr;
        items_.clear();
        // Destroy can run twice, once from the page and once from the frame's destructor; only the
        // first call still sees the frame and gives up its reference.
        PageFrame* frame = std::exchange(frame_, nullptr);
        if (frame && frame->dialog_ == this) {
            frame->dialog_ = nullptr;
            Release();  // the frame's reference; whoever called holds another
        }
        return S_OK;
    }

    std::optional<std::string> Text(int32_t id) const {
        const auto item = items_.find(id);
        return item == items_.end() ? std::nullopt : std::optional(item->second.text);
    }

private:
    struct Item {
        DialogItemKind kind;
        std::string text;
    };

    PageFrame* frame_;
    IDialogProcedure* procedure_;
    std::map<int32_t, Item> items_;
};

PageFrame::PageFrame(std::ostream& out, ComPtr<IPropertyPage> page)
    : out_(out), page_(std::move(page)) {}

PageFrame::~PageFrame() {
    Close();
    // A page that never took its dialog away: the frame lets its own reference go.
    if (Dialog* left = dialog_) {
        // The extra reference keeps the dialog alive while Destroy releases the frame's reference
        // from inside it; the Release after it may then delete the dialog.
        left->AddRef();
        left->Destroy();
        left->Release();
    }
}

HResult PageFrame::Open(IUnknown* object) {
    PROPPAGEINFO info;
    HResult hr = page_->GetPageInfo(&info);
    if (Succeeded(hr)) {
        hr = page_->SetPageSite(this);
    }
    if (Succeeded(hr)) {
        hr = page_->SetObjects(1, &object);
    }
    if (Succeeded(hr)) {
        // The frame rectangle takes the width and height the page reported in GetPageInfo.
        hr = page_->Activate(this, RECT{0, 0, info.width, info.height}, false);
    }
    // open_ is set as soon as Activate succeeds, even when Show then fails, so Close still
    // deactivates such a page.
    open_ = Succeeded(hr);
    if (open_) {
        hr = page_->Show(SW_SHOW);
    }
    return hr;
}

bool PageFrame::Type(int32_t id, const std::string& text) {
    return dialog_ != nullptr && Succeeded(dialog_->SetItemText(id, text.c_str()));
}

std::optional<std::string> PageFrame::Read(int32_t id) const {
    return dialog_ != nullptr ? dialog_->Text(id) : std::nullopt;
}

void PageFrame::Close() {
    if (open_) {
        // Undoes Open in reverse: deactivate the page, drop its object, then drop its site.
        page_->Deactivate();
        page_->SetObjects(0, nullptr);
        page_->SetPageSite(nullptr);
        open_ = false;
    }
}

HResult PageFrame::QueryInterface(const IID& iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    // Both IIDs answer with the IPropertyPageSite base; IDialogParent is not offered through
    // QueryInterface.
    if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
        *object = static_cast<IPropertyPageSite*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HResult PageFrame::OnStatusChange(uint32_t flags) {
    statusChanges_.push_back(flags);  // no Apply button to enable here; `page dirty` asks the page
    return S_OK;
}

HResult PageFrame::GetLocaleID(LCID* locale) {
    if (!locale) {
        return E_POINTER;
    }
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

HResult PageFrame::GetPageContainer(IUnknown** container) {
    if (container) {
        *container = nullptr;
    }
    return E_NOTIMPL;
}

HResult PageFrame::CreateDialog(const DialogTemplate& dialogTemplate, IDialogProcedure* procedure,
                                IPageDialog** dialog) {
    if (!dialog) {
        return E_POINTER;
    }
    // Only one dialog at a time: a second request fails until Destroy clears dialog_.
    if (dialog_ != nullptr) {
        *dialog = nullptr;
        return E_UNEXPECTED;
    }
    dialog_ = new Dialog(*this, dialogTemplate, procedure);  // the frame's reference
    // This added reference is the one handed out through `dialog`.
    dialog_->AddRef();
    *dialog = dialog_;
    return S_OK;
}

}  // namespace kora486
