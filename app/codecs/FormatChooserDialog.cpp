/*
 * Shows a codec manager's format chooser. The constructor copies the offered format records that
 * have data and match the restricted tag, fills the tag list with each distinct tag once, and
 * builds the grid. ListFormats refills the format list whenever the tag changes and stores each
 * item's offer index as its data. Chosen maps the current item back to that offer's record.
 */
#include "app/codecs/FormatChooserDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include "app/options/DialogFace.h"

namespace sonvale {

using namespace dialogs;

namespace {

uint16_t TagOf(const uint8_t* record, uint32_t size) {
    // The tag is the record's first two bytes read little-endian, e.g. bytes 0x55 0x00 give
    // 0x0055; a record shorter than two bytes gets tag 0.
    return size >= 2 ? static_cast<uint16_t>(record[0] | record[1] << 8) : 0;
}

}  // namespace

FormatChooserDialog::FormatChooserDialog(const Kora486FormatChooserRequest& request,
                                         QWidget* parent)
    : QDialog(parent) {
    for (uint32_t i = 0; request.offered != nullptr && i < request.offeredCount; ++i) {
        const Kora486OfferedFormat& offered = request.offered[i];
        if (offered.format == nullptr) {
            continue;
        }
        const uint16_t tag = TagOf(offered.format, offered.formatSize);
        // A restricting tag of 0 means no restriction; with any other value, only offers of that
        // tag stay.
        if (request.restrictTag != 0 && tag != request.restrictTag) {
            continue;
        }
        offers_.push_back({tag,
                           QString::fromUtf8(offered.tagName ? offered.tagName : ""),
                           QString::fromUtf8(offered.formatName ? offered.formatName : ""),
                           {offered.format, offered.format + offered.formatSize}});
    }

    tags_ = DropDownList("FormatTag", {}, "Select the kind of compression");
    formats_ = DropDownList("FormatAttributes", {}, "Select the rate, the bits and the channels");
    formats_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Offer& offer : offers_) {
        // Several offers can share a tag, so each tag is added only the first time it appears, in
        // offer order.
        if (tags_->findData(offer.Tag) < 0) {
            tags_->addItem(offer.TagName, offer.Tag);
        }
    }
    ok_ = Button("OKButton", "OK");
    ok_->setDefault(true);
    cancel_ = Button("CancelButton", "Cancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel("&Format:", *tags_), 0, 0);
    grid->addWidget(tags_, 0, 1);
    grid->addWidget(BuddyLabel("&Attributes:", *formats_), 1, 0);
    grid->addWidget(formats_, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 2, 0, 1, 2);
    const QString title = QString::fromUtf8(request.title ? request.title : "");
    Dress(*this, "FormatChooser", title.isEmpty() ? QString(DefaultChooserTitle) : title);

    connect(tags_, &QComboBox::currentIndexChanged, this, &FormatChooserDialog::ListFormats);
    connect(formats_, &QComboBox::currentIndexChanged, this,
            [this](int position) { ok_->setEnabled(position >= 0); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Start from the caller's format when it is one of those offered.
    const std::vector<uint8_t> initial =
        request.initialFormat != nullptr
            ? std::vector<uint8_t>(request.initialFormat,
                                   request.initialFormat + request.initialFormatSize)
            : std::vector<uint8_t>();
    int initialOffer = -1;
    // An offer matches only when its record equals the caller's byte for byte; the first match
    // wins.
    for (size_t i = 0; i < offers_.size() && !initial.empty(); ++i) {
        if (offers_[i].Record == initial) {
            initialOffer = static_cast<int>(i);
            break;
        }
    }
    if (initialOffer >= 0) {
        const Offer& offer = offers_[static_cast<size_t>(initialOffer)];
        tags_->setCurrentIndex(tags_->findData(offer.Tag));
        // Called directly because setCurrentIndex emits no change when the tag is already current,
        // and the first tag added became current before the connection was made.
        ListFormats();
        for (int i = 0; i < formats_->count(); ++i) {
            // Items hold offer indexes, so the item whose data is the matched index is the one
            // selected.
            if (formats_->itemData(i).toInt() == initialOffer) {
                formats_->setCurrentIndex(i);
            }
        }
    } else {
        ListFormats();
    }
    // Set here as well, since the list may be empty and no index change may have reached the
    // lambda.
    ok_->setEnabled(formats_->currentIndex() >= 0);
}

void FormatChooserDialog::ListFormats() {
    const QVariant tag = tags_->currentData();
    formats_->clear();
    for (size_t i = 0; i < offers_.size() && tag.isValid(); ++i) {
        if (offers_[i].Tag == tag.toUInt()) {
            formats_->addItem(offers_[i].FormatName, static_cast<int>(i));
        }
    }
    // With no tags, the current data is invalid, which leaves the list empty at index -1 and so
    // disables OK.
    formats_->setCurrentIndex(formats_->count() > 0 ? 0 : -1);
}

std::vector<uint8_t> FormatChooserDialog::Chosen() const {
    const QVariant offer = formats_->currentData();
    return offer.isValid() ? offers_[static_cast<size_t>(offer.toInt())].Record
                           : std::vector<uint8_t>();
}

}  // namespace sonvale
