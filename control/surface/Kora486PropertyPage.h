#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/PropertyPage.h"

namespace kora486 {

/// The edits of the page's dialog.
enum PageEdit : int32_t {
    EditNumSegments = 202,
    EditOrientation = 203,
    EditStyle = 206,
    EditSampleRate = 208,
    EditNumChannels = 210,
    EditBitsPerSample = 212,
    EditPreToneDuration = 215,
    EditPostToneDuration = 217,
    EditRecordTimeLimit = 218,
};

/// The page's dialog, template 107.
const DialogTemplate& Kora486PageDialog();

/// KORA486CtrlProp: the property page of the control's presets. It fills its edits from the
/// first control it edits when first shown (never again in its life), marks itself dirty when
/// one of the six integer edits changes, and applies all nine values to every control in order,
/// showing the control's own words in a box captioned "Error" at the first it refuses. It answers
/// IPropertyPage only; it may live inside an outer object.
class Kora486PropertyPage final : public IPropertyPage, private IDialogProcedure {
public:
    /// Makes a page and answers its interface `iid`, as Kora486CtrlObject::Create does.
    static HResult Create(IUnknown* outer, const IID& iid, void** object);

    Kora486PropertyPage(const Kora486PropertyPage&) = delete;
    Kora486PropertyPage& operator=(const Kora486PropertyPage&) = delete;

    HResult QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HResult SetPageSite(IPropertyPageSite* site) override;
    HResult Activate(IDialogParent* parent, const RECT& rect, bool modal) override;
    HResult Deactivate() override;
    HResult GetPageInfo(PROPPAGEINFO* info) override;
    HResult SetObjects(uint32_t count, IUnknown** objects) override;
    HResult Show(uint32_t show) override;
    HResult Move(const RECT& rect) override;
    HResult IsPageDirty() override;
    HResult Apply() override;
    HResult Help(const char* helpDirectory) override;

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(Kora486PropertyPage& page) : page_(page) {}
        HResult QueryInterface(const IID& iid, void** object) override;
        uint32_t AddRef() override;
        uint32_t Release() override;

    private:
        Kora486PropertyPage& page_;
    };

    explicit Kora486PropertyPage(IUnknown* outer);
    ~Kora486PropertyPage();

    // IDialogProcedure: the edits' changes.
    void OnCommand(int32_t id, uint32_t notification) override;

    /// Fills the edits from the first object, once.
    void LoadFields();
    /// Writes the edits' values into one control; false after showing its refusal.
    bool ApplyTo(IUnknown& object);
    int32_t EditInteger(int32_t id) const;
    double EditTime(int32_t id) const;

    InnerUnknown inner_;
    IUnknown* controlling_;
    std::atomic<uint32_t> references_{0};
    ComPtr<IPropertyPageSite> site_;
    ComPtr<IPageDialog> dialog_;
    std::vector<ComPtr<IUnknown>> objects_;
    bool dirty_ = false;
    bool fieldsLoaded_ = false;
    bool filling_ = false;
};

}  // namespace kora486
