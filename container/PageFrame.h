#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/PropertyPage.h"

namespace kora486 {

/// A property frame with no screen: it shows one page for one object, keeps the page dialog's
/// items as texts, hands the page each edit's change as the user's typing would, and prints the
/// message boxes the page shows as `message: CAPTION: TEXT`.
class PageFrame final : public IPropertyPageSite, public IDialogParent {
public:
    PageFrame(std::ostream& out, ComPtr<IPropertyPage> page);
    ~PageFrame();
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    /// Gives the page its site and `object`, activates it in a frame of its size and shows it.
    HResult Open(IUnknown* object);
    /// Types `text` into item `id` (the page hears of the change); false for no such item.
    bool Type(int32_t id, const std::string& text);
    /// Item `id`'s text; nothing for no such item.
    std::optional<std::string> Read(int32_t id) const;
    IPropertyPage& Page() { return *page_.Get(); }
    /// What the page told its site, in order.
    const std::vector<uint32_t>& StatusChanges() const { return statusChanges_; }
    /// Deactivates the page and lets its object go.
    void Close();

    // IUnknown: the frame lives on the stack of its owner, so its counts are for show.
    HResult QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    // IPropertyPageSite.
    HResult OnStatusChange(uint32_t flags) override;
    HResult GetLocaleID(LCID* locale) override;
    HResult GetPageContainer(IUnknown** container) override;

    // IDialogParent: one dialog at a time.
    HResult CreateDialog(const DialogTemplate& dialogTemplate, IDialogProcedure* procedure,
                         IPageDialog** dialog) override;

private:
    class Dialog;

    std::ostream& out_;
    ComPtr<IPropertyPage> page_;
    Dialog* dialog_ = nullptr;
    bool open_ = false;
    std::vector<uint32_t> statusChanges_;
};

}  // namespace kora486
