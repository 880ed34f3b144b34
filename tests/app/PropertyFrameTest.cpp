// The property frame over the hosted control's own page, on Qt's offscreen platform.

#include "app/properties/PropertyFrame.h"

#include <QtTest>

#include "app/AppTests.h"
#include "app/HostedWindow.h"

namespace sonvale {
namespace {

using namespace kora486;

// The page's edits, by their items in its template.
constexpr int32_t NumSegments = 202, Orientation = 203, Style = 206, RecordTimeLimit = 218;

class PropertyFrameTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        hosted_ = std::make_unique<testing::HostedWindow>();
        QVERIFY2(hosted_->Error().empty(), hosted_->Error().c_str());
        QVERIFY(
            Succeeded(hosted_->Control().Ctrl().QueryInterface(IID_IUnknown, object_.PutVoid())));
    }
    void cleanup() {
        object_.Reset();
        hosted_.reset();
    }

    void theControlsPageIsShownFilled() {
        PropertyFrame frame(*object_.Get(), hosted_->messages, nullptr);
        QCOMPARE(frame.PageCount(), 1);  // the system's colour page has no stand-in here
        QCOMPARE(frame.Tabs()->tabText(0), QString("&KORA486 Control"));
        QCOMPARE(frame.windowTitle(), QString("KORA486Ctrl Properties"));
        QCOMPARE(frame.Edit(0, NumSegments)->text(), QString("15"));
        QCOMPARE(frame.Edit(0, RecordTimeLimit)->text(), QString("0.000"));
        QCOMPARE(frame.Edit(0, NumSegments)->accessibleName(), QString("NumSegments"));
        QVERIFY(!frame.ApplyButton()->isEnabled());
        // Every label's text fits its place.
        for (QLabel* label : frame.findChildren<QLabel*>()) {
            QVERIFY2(label->width() >= label->sizeHint().width() - 2, qPrintable(label->text()));
        }
    }

    // An integer edit makes the page dirty and enables Apply; a time edit alone does not.
    void applyFollowsThePagesDirtyState_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Style") << Style << true;
        QTest::newRow("RecordTimeLimit") << RecordTimeLimit << false;
    }
    void applyFollowsThePagesDirtyState() {
        QFETCH(int, item);
        QFETCH(bool, enabled);
        PropertyFrame frame(*object_.Get(), hosted_->messages, nullptr);
        QTest::keyClick(frame.Edit(0, item), Qt::Key_1);
        QCOMPARE(frame.ApplyButton()->isEnabled(), enabled);
    }

    void applyingOrientation7ShowsTheControlsWords() {
        PropertyFrame frame(*object_.Get(), hosted_->messages, nullptr);
        frame.show();
        frame.Edit(0, NumSegments)->setText("10");
        frame.Edit(0, Orientation)->setText("7");
        frame.ApplyButton()->click();
        QCOMPARE(hosted_->messages.shown,
                 (std::vector<Message>{{"Error", "KORA486 Orientation must be in the range 0 to 3",
                                        MessageIcon::Warning}}));
        QVERIFY(frame.ApplyButton()->isEnabled());  // still dirty
        int16_t segments = 0, orientation = -1;
        hosted_->Control().Ctrl().get_NumSegments(&segments);
        hosted_->Control().Ctrl().get_Orientation(&orientation);
        QCOMPARE(segments, int16_t{10});  // written before the refusal
        QCOMPARE(orientation, int16_t{0});
        // OK with the same refusal keeps the frame open; a good value closes it.
        frame.OkButton()->click();
        QVERIFY(frame.isVisible());
        frame.Edit(0, Orientation)->setText("2");
        frame.OkButton()->click();
        QVERIFY(!frame.isVisible());
        QCOMPARE(frame.result(), int(QDialog::Accepted));
        hosted_->Control().Ctrl().get_Orientation(&orientation);
        QCOMPARE(orientation, int16_t{2});
    }

private:
    std::unique_ptr<testing::HostedWindow> hosted_;
    ComPtr<IUnknown> object_;
};

}  // namespace

std::unique_ptr<QObject> testing::MakePropertyFrameTest() {
    return std::make_unique<PropertyFrameTest>();
}

}  // namespace sonvale

#include "PropertyFrameTest.moc"
