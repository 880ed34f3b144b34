/*
 * Hosts an object's property pages in a tabbed dialog. The constructor asks the object for up to
 * 16 page classes, creates each page, and gives it a Site. Through that Site the page asks for a
 * PageDialog, which is built from the page's dialog template at places measured in dialog units.
 * Tab index i always matches pages_[i], so switching tabs shows only that page. Edits report
 * changes to the page's procedure, and the page's status changes turn Apply on or off. Close must
 * run before the frame goes, because it deactivates each page, detaches it and releases the
 * frame's reference to its Site.
 */
#include "app/properties/PropertyFrame.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <map>

#include "app/options/DialogFace.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Guid.h"
#include "platform/com/OleControl.h"

namespace sonvale {

using namespace kora486;

namespace {

// A dialog unit in pixels, from the template's font: a quarter of its average character width
// across, an eighth of its height down.
struct DialogUnits {
    int baseX;
    int baseY;

    explicit DialogUnits(const QFont& font, const DialogTemplate* dialogTemplate = nullptr) {
        const QFontMetrics metrics(font);
        const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // letters/26 is twice the average width, so this rounds half of it; 52 letters spanning
        // 312 px give 12, then (12+1)/2 = 6.
        baseX = (letters / 26 + 1) / 2;
        baseY = metrics.height();
        // The font that stands in for the template's may run wider than the one it was laid out
        // in: the units widen until every label's text fits its place.
        for (size_t i = 0; dialogTemplate != nullptr && i < dialogTemplate->items.size(); ++i) {
            const DialogItem& item = dialogTemplate->items[i];
            // Labels with no width are skipped, which also avoids a division by zero.
            if (item.kind == DialogItemKind::Label && item.cx > 0) {
                const int needed = metrics.horizontalAdvance(QString::fromStdString(item.text));
                // This is the ceiling of needed*4/cx: a 75 px text in a 40-unit label needs
                // (300+39)/40 = 8, and X(40) then gives (320+2)/4 = 80 px, which fits.
                baseX = std::max(baseX, (needed * 4 + item.cx - 1) / item.cx);
            }
        }
    }
    // Both conversions round to the nearest pixel; with baseX 6, X(100) = (600+2)/4 = 150.
    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }
};

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
    QFont font(QString::fromStdString(dialogTemplate.font));
    // A template with no point size, or a negative one, falls back to 8 points.
    font.setPointSize(dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 8);
    return font;
}

MessageIcon IconOf(uint32_t type) {
    // Only the icon bits of the type are read; any value other than the three listed gives
    // Information.
    switch (type & 0xF0) {
        case 0x10:
            return MessageIcon::Error;
        case 0x20:
            return MessageIcon::Question;
        case 0x30:
            return MessageIcon::Warning;
        default:
            return MessageIcon::Information;
    }
}

}  // namespace

// The dialog made from a page's template: a widget with a label or an edit per item. The page
// holds it by its interface (it answers no IID of its own beyond IUnknown); the frame's tab holds
// its widget.
class PropertyFrame::PageDialog final : public CountedInterface<IPageDialog, IID_IUnknown> {
public:
    // The new widget is a child of the tab, so the tab's layout gives it its space; the page shows
    // it and moves it later through Show and Move.
    PageDialog(PropertyFrame& frame, QWidget& parent, const DialogTemplate& dialogTemplate,
               IDialogProcedure* procedure)
        : frame_(&frame), procedure_(procedure), widget_(new QWidget(&parent)) {
        const QFont font = TemplateFont(dialogTemplate);
        const DialogUnits units(font, &dialogTemplate);
        widget_->setFont(font);
        widget_->setObjectName(QStringLiteral("dialog%1").arg(dialogTemplate.id));
        QString lastLabel;
        QWidget* previous = nullptr;
        for (const DialogItem& item : dialogTemplate.items) {
            const QRect place(units.X(item.x), units.Y(item.y), units.X(item.cx), units.Y(item.cy));
            QWidget* made = nullptr;
            if (item.kind == DialogItemKind::Edit) {
                auto* edit = new QLineEdit(QString::fromStdString(item.text), widget_);
                // The edits are named by the labels before them, as a reader sees them.
                edit->setAccessibleName(lastLabel);
                const int32_t id = item.id;
                // Because the connection is made on textChanged, a text set from code through
                // SetItemText reaches the procedure as well; once Destroy has cleared procedure_,
                // nothing is reported.
                QObject::connect(edit, &QLineEdit::textChanged, edit, [this, id] {
                    if (procedure_ != nullptr) {
                        procedure_->OnCommand(id, EN_CHANGE);
                    }
                });
                // Tab order is chained through the edits only, in template order; labels are never
                // in it.
                if (previous != nullptr) {
                    QWidget::setTabOrder(previous, edit);
                }
                previous = edit;
                made = edit;
            } else {
                auto* label = new QLabel(QString::fromStdString(item.text), widget_);
                lastLabel = label->text();
                lastLabel.remove(QLatin1Char(':'));
                made = label;
            }
            made->setObjectName(QStringLiteral("item%1").arg(item.id));
            made->setGeometry(place);
            // When two items share an id, the later one takes the map entry, and the earlier
            // widget stays on screen but can no longer be reached.
            items_[item.id] = made;
        }
        widget_->resize(units.X(dialogTemplate.cx), units.Y(dialogTemplate.cy));
        // The dialog starts hidden until the page calls Show.
        widget_->hide();
    }

    // The QPointer turns null if Destroy or the tab's deletion got there first, so this delete is
    // then a no-op.
    ~PageDialog() { delete widget_.data(); }

    HResult SetItemText(int32_t id, const char* text) override {
        QWidget* item = Item(id);
        // E_INVALIDARG is returned for an unknown id, and for every id after Destroy has emptied
        // items_ or once the widget has been deleted.
        if (item == nullptr) {
            return E_INVALIDARG;
        }
        const QString value = QString::fromUtf8(text != nullptr ? text : "");
        if (auto* edit = qobject_cast<QLineEdit*>(item)) {
            edit->setText(value);  // reports the change, as typing does
        } else if (auto* label = qobject_cast<QLabel*>(item)) {
            label->setText(value);
        }
        return S_OK;
    }

    HResult GetItemText(int32_t id, BSTR* text) override {
        if (!text) {
            return E_POINTER;
        }
        QWidget* item = Item(id);
        if (item == nullptr) {
            return E_INVALIDARG;
        }
        QString value;
        if (auto* edit = qobject_cast<QLineEdit*>(item)) {
            value = edit->text();
        } else if (auto* label = qobject_cast<QLabel*>(item)) {
            value = label->text();
        }
        *text = SysAllocString(value.toStdString());
        return S_OK;
    }

    HResult Show(uint32_t show) override {
        if (!widget_) {
            return E_UNEXPECTED;
        }
        widget_->setVisible(show != SW_HIDE);
        return S_OK;
    }

    HResult Move(const RECT& rect) override {
        if (!widget_) {
            return E_UNEXPECTED;
        }
        widget_->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return S_OK;
    }

    // The answer is always IDOK, whatever buttons the type asks for. After Destroy no message is
    // shown, but S_OK is still returned.
    HResult MessageBox(const char* text, const char* caption, uint32_t type,
                       int32_t* answer) override {
        if (frame_ != nullptr) {
            frame_->messages_.Show(
                {caption != nullptr ? caption : "", text != nullptr ? text : "", IconOf(type)});
        }
        if (answer != nullptr) {
            *answer = IDOK;
        }
        return S_OK;
    }

    // Clearing procedure_, items_ and frame_ turns every later call into an error or a no-op
    // instead of a touch on deleted widgets.
    HResult Destroy() override {
        procedure_ = nullptr;
        items_.clear();
        delete widget_.data();
        frame_ = nullptr;
        return S_OK;
    }

private:
    QWidget* Item(int32_t id) const {
        const auto found = items_.find(id);
        return found != items_.end() ? found->second.data() : nullptr;
    }

    PropertyFrame* frame_;
    IDialogProcedure* procedure_;
    QPointer<QWidget> widget_;
    std::map<int32_t, QPointer<QWidget>> items_;
};

// The frame's side of one page: its site, and the window its dialog goes into.
class PropertyFrame::Site final : public IPropertyPageSite, public IDialogParent {
public:
    Site(PropertyFrame& frame, QWidget& tab) : frame_(&frame), tab_(&tab) {}

    void Detach() { frame_ = nullptr; }

    // Only IUnknown and IPropertyPageSite are answered here.
    HResult QueryInterface(const IID& iid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
            *object = static_cast<IPropertyPageSite*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // The count starts at 0; the frame takes the first reference when it builds the Site, and
    // Close gives it back.
    uint32_t AddRef() override { return references_.fetch_add(1) + 1; }
    uint32_t Release() override {
        const uint32_t left = references_.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HResult OnStatusChange(uint32_t) override {
        if (frame_ != nullptr) {
            // After Detach, a status change from the page is ignored.
            frame_->StatusChanged();
        }
        return S_OK;
    }
    HResult GetLocaleID(LCID* locale) override {
        if (!locale) {
            return E_POINTER;
        }
        *locale = 0x0409;
        return S_OK;
    }
    HResult GetPageContainer(IUnknown** container) override {
        if (container) {
            *container = nullptr;
        }
        return E_NOTIMPL;
    }

    HResult CreateDialog(const DialogTemplate& dialogTemplate, IDialogProcedure* procedure,
                         IPageDialog** dialog) override {
        if (!dialog || !procedure) {
            return E_POINTER;
        }
        // After Detach, or once the tab is deleted, no dialog can be made.
        if (frame_ == nullptr || tab_ == nullptr) {
            return E_UNEXPECTED;
        }
        *dialog =
            new PageDialog(*frame_, *tab_, dialogTemplate, procedure);  // the page's reference
        return S_OK;
    }

private:
    PropertyFrame* frame_;
    QPointer<QWidget> tab_;
    std::atomic<uint32_t> references_{0};
};

PropertyFrame::PropertyFrame(IUnknown& object, MessageBoxes& messages, QWidget* parent)
    : QDialog(parent), messages_(messages) {
    tabs_ = new QTabWidget;
    tabs_->setObjectName("Pages");
    ok_ = dialogs::Button("OKButton", "OK");
    ok_->setDefault(true);
    cancel_ = dialogs::Button("CancelButton", "Cancel");
    apply_ = dialogs::Button("ApplyButton", "&Apply");
    apply_->setEnabled(false);
    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    ComPtr<ISpecifyPropertyPages> specify;
    CLSID classes[16] = {};
    uint32_t count = 0;
    HResult hr = object.QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid());
    if (Succeeded(hr)) {
        hr = specify->GetPages(classes, 16, &count);
    }
    if (Failed(hr)) {
        error_ = "The control names no property pages (" + HResultText(hr) + ").";
    }
    QString caption;
    IUnknown* objects[] = {&object};
    // The loop is bounded by 16 as well as count, so a count above the array size cannot read past
    // it.
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        // A page the registry cannot make (the system's colour page has no stand-in) is left out.
        ComPtr<IPropertyPage> page;
        if (Failed(CoCreateInstance(classes[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                    page.PutVoid()))) {
            continue;
        }
        PROPPAGEINFO info;
        if (Failed(page->GetPageInfo(&info))) {
            continue;
        }
        auto* tab = new QWidget;
        auto* site = new Site(*this, *tab);
        site->AddRef();
        const DialogUnits units = info.dialog != nullptr
                                      ? DialogUnits(TemplateFont(*info.dialog), info.dialog)
                                      : DialogUnits(font());
        const RECT place{0, 0, units.X(info.width), units.Y(info.height)};
        tab->setMinimumSize(place.right, place.bottom);
        tabs_->addTab(tab, QString::fromStdString(info.title));
        // The page is stored before it is activated, so Close deactivates and releases even a page
        // whose activation failed; its tab stays in place.
        pages_.push_back({page, site, tab});
        if (Failed(page->SetPageSite(site)) || Failed(page->SetObjects(1, objects)) ||
            Failed(page->Activate(site, place, true))) {
            error_ = "A property page could not be opened.";
            continue;
        }
        // The first stored page is shown and every later one is hidden, matching the tab widget's
        // first current tab.
        page->Show(pages_.size() == 1 ? SW_SHOW : SW_HIDE);
        if (caption.isEmpty()) {
            // The caption comes from the first page whose docString is not empty.
            caption = QString::fromStdString(info.docString);
        }
    }
    if (pages_.empty() && error_.empty()) {
        error_ = "The control has no property page that can be shown.";
    }
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int current) {
        for (size_t i = 0; i < pages_.size(); ++i) {
            pages_[i].page->Show(static_cast<int>(i) == current ? SW_SHOW : SW_HIDE);
        }
    });
    connect(apply_, &QPushButton::clicked, this, &PropertyFrame::ApplyPages);
    // OK closes the frame only when every dirty page applied; otherwise it stays open. Cancel
    // applies nothing.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (ApplyPages()) {
            accept();
        }
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    dialogs::Dress(*this, "PropertyFrame", caption.isEmpty() ? QString("Properties") : caption);
}

PropertyFrame::~PropertyFrame() {
    Close();
}

// Order matters: each page is deactivated and let go of the object and its site before the Site is
// detached and its frame reference released. The list is then emptied, so a second call does
// nothing.
void PropertyFrame::Close() {
    for (Page& page : pages_) {
        page.page->Deactivate();
        page.page->SetObjects(0, nullptr);
        page.page->SetPageSite(nullptr);
        page.site->Detach();
        page.site->Release();
    }
    pages_.clear();
}

QLineEdit* PropertyFrame::Edit(int page, int32_t id) const {
    if (page < 0 || page >= PageCount()) {
        return nullptr;
    }
    // findChild searches the tab recursively into the PageDialog's widget, so it finds the edit
    // named "item<id>". A label with that id is not a QLineEdit and gives null.
    return pages_[static_cast<size_t>(page)].tab->findChild<QLineEdit*>(
        QStringLiteral("item%1").arg(id));
}

void PropertyFrame::StatusChanged() {
    bool dirty = false;
    for (const Page& page : pages_) {
        // Only an exact S_OK counts as dirty, and once one page is dirty the rest are not asked.
        dirty = dirty || page.page->IsPageDirty() == S_OK;
    }
    apply_->setEnabled(dirty);
}

bool PropertyFrame::ApplyPages() {
    bool applied = true;
    for (Page& page : pages_) {
        // Applying stops at the first refusal, and the pages after it are left unapplied.
        if (page.page->IsPageDirty() == S_OK && Failed(page.page->Apply())) {
            applied = false;
            break;
        }
    }
    // The Apply button is refreshed either way, so it stays on while a page still holds changes.
    StatusChanged();
    return applied;
}

void ShowPropertyFrame(IUnknown& object, MessageBoxes& messages, QWidget* parent) {
    PropertyFrame frame(object, messages, parent);
    // With no pages, error_ is never empty, because the constructor sets it in that case.
    if (frame.PageCount() == 0) {
        messages.Show({"Sonvale", frame.Error(), MessageIcon::Error});
        return;
    }
    dialogs::CentreOn(frame, parent);
    // The frame lives on the stack, so returning from exec destroys it, and its destructor closes
    // every page.
    frame.exec();
}

}  // namespace sonvale
