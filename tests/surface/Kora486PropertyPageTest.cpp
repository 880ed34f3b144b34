// The property page KORA486CtrlProp in a frame that shows no screen (the test container's), over
// a control made by its class factory.

#include "surface/Kora486PropertyPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "PageFrame.h"
#include "kora486/IKora486Ctrl.h"

namespace kora486 {
namespace {

// The fixture builds one control through its class factory and keeps the page class factory, so
// each test can open any number of pages over that same control with Open.
class Kora486PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 leaves a KORA486_AUDIO value already set in the environment in
        // place, so "virtual" is only a default.
        setenv("KORA486_AUDIO", "virtual", 0);
        ComPtr<IClassFactory> controls;
        ASSERT_EQ(DllGetClassObject(CLSID_KORA486Ctrl, IID_IClassFactory, controls.PutVoid()),
                  S_OK);
        // The control is made without an outer object (nullptr) and asked straight for
        // IKORA486Ctrl, so ctl can call the property setters and getters directly.
        ASSERT_EQ(controls->CreateInstance(nullptr, IID_IKORA486Ctrl, ctl.PutVoid()), S_OK);
        ASSERT_EQ(DllGetClassObject(CLSID_KORA486CtrlProp, IID_IClassFactory, pages.PutVoid()),
                  S_OK);
    }

    // A new page in a new frame, showing the control.
    std::unique_ptr<PageFrame> Open() {
        ComPtr<IPropertyPage> page;
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
        // value. A failed step is reported, but a frame is still returned.
        EXPECT_EQ(pages->CreateInstance(nullptr, IID_IPropertyPage, page.PutVoid()), S_OK);
        auto frame = std::make_unique<PageFrame>(messages, std::move(page));
        // The frame gets the raw pointer; ctl in the fixture holds the reference that keeps the
        // control alive for every frame in the test.
        EXPECT_EQ(frame->Open(ctl.Get()), S_OK);
        return frame;
    }

    ComPtr<IKORA486Ctrl> ctl;
    ComPtr<IClassFactory> pages;
    // Frames opened by Open write the text they would show into this stream; a test clears it with
    // str("") before comparing it.
    std::ostringstream messages;
};

TEST_F(Kora486PropertyPageTest, TheClassIsAPageAndNothingElse) {
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(pages->CreateInstance(nullptr, IID_IPropertyPage, page.PutVoid()), S_OK);
    ComPtr<IUnknown> other;
    EXPECT_EQ(page->QueryInterface(IID_IDispatch, other.PutVoid()), E_NOINTERFACE);
    // Passing ctl as the outer object asks for aggregation, which the factory must refuse with
    // CLASS_E_NOAGGREGATION.
    EXPECT_EQ(pages->CreateInstance(ctl.Get(), IID_IPropertyPage, other.PutVoid()),
              CLASS_E_NOAGGREGATION);

    PROPPAGEINFO info;
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.title, "&KORA486 Control");
    EXPECT_EQ(info.docString, "KORA486Ctrl Properties");
    EXPECT_EQ(info.helpFile, "");
    EXPECT_EQ(info.width, 271);
    EXPECT_EQ(info.height, 105);
    ASSERT_NE(info.dialog, nullptr);
    EXPECT_EQ(info.dialog->id, 107);
    EXPECT_EQ(info.dialog->font, "MS Sans Serif");
    EXPECT_EQ(info.dialog->items.size(), 18u);
}

TEST_F(Kora486PropertyPageTest, TheFirstShowFillsTheEditsOnceAndLeavesThePageClean) {
    // Set before Open so the first show must read them. NumSegments 15 shows as "15", and the
    // float 2.5 shows with three decimals as "2.500". The other seven edits show the values of a
    // new control.
    ASSERT_EQ(ctl->put_NumSegments(15), S_OK);
    ASSERT_EQ(ctl->put_RecordTimeLimit(2.5), S_OK);
    auto frame = Open();
    const std::pair<int32_t, const char*> shown[] = {
        {EditNumSegments, "15"},
        {EditOrientation, "0"},
        {EditStyle, "0"},
        {EditSampleRate, "44100"},
        {EditBitsPerSample, "16"},
        {EditNumChannels, "2"},
        {EditRecordTimeLimit, "2.500"},
        {EditPreToneDuration, "0.000"},
        {EditPostToneDuration, "0.000"},
    };
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(frame->Read(id), text) << id;
    }
    // Filling the edits on the first show neither marks the page dirty nor tells the site of any
    // status change.
    EXPECT_EQ(frame->Page().IsPageDirty(), S_FALSE);
    EXPECT_TRUE(frame->StatusChanges().empty());

    // Shown again in a new dialog, the page fills nothing: its fields are loaded.
    IPropertyPage& page = frame->Page();
    // Deactivate, Activate and Show in this order give a second dialog to the same page. Its edit
    // reads empty because the page fills edits only once.
    ASSERT_EQ(page.Deactivate(), S_OK);
    ASSERT_EQ(page.Activate(frame.get(), RECT{}, false), S_OK);
    ASSERT_EQ(page.Show(SW_SHOW), S_OK);
    EXPECT_EQ(frame->Read(EditNumSegments), "");
}

TEST_F(Kora486PropertyPageTest, OnlyTheIntegerEditsMakeThePageDirty) {
    struct Case {
        int32_t id;
        bool dirties;
    };
    const Case cases[] = {
        {EditNumSegments, true},      {EditOrientation, true},       {EditStyle, true},
        {EditSampleRate, true},       {EditNumChannels, true},       {EditBitsPerSample, true},
        {EditPreToneDuration, false}, {EditPostToneDuration, false}, {EditRecordTimeLimit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto frame = Open();
        // Two separate edits to the same field, so the check below shows the site is told only on
        // the first change.
        ASSERT_TRUE(frame->Type(c.id, "1"));
        ASSERT_TRUE(frame->Type(c.id, "2"));
        EXPECT_EQ(frame->Page().IsPageDirty(), c.dirties ? S_OK : S_FALSE);
        const std::vector<uint32_t> told =
            c.dirties ? std::vector<uint32_t>{PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE}
                      : std::vector<uint32_t>{};
        EXPECT_EQ(frame->StatusChanges(), told) << "the site hears of it once";
    }
}

// Apply writes the nine values in order; the first the control refuses is shown in its own
// words, the writes before it stand and the page stays dirty.
TEST_F(Kora486PropertyPageTest, ApplyShowsTheFirstRefusalAndKeepsWhatWasWrittenBefore) {
    struct Case {
        const char* name;
        int32_t id;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Orientation 7", EditOrientation, "7", "KORA486 Orientation must be in the range 0 to 3"},
        {"an empty PreToneDuration", EditPreToneDuration, "",
         "KORA486 PreToneDuration must be non-negative"},
        {"an empty RecordTimeLimit", EditRecordTimeLimit, "",
         "KORA486 RecordTimeLimit must be zero or positive"},
        {"a NumSegments that is no number", EditNumSegments, "12abc",
         "KORA486 NumSegments must be in the range 1 to 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting NumSegments to 8 before each case lets the count after Apply show whether the
        // first write, 11, happened. In the "12abc" case that text replaces the 11, so the refused
        // write leaves 8.
        ASSERT_EQ(ctl->put_NumSegments(8), S_OK);
        // Only the message of this case may be in the stream when it is compared.
        messages.str("");
        auto frame = Open();
        ASSERT_TRUE(frame->Type(EditNumSegments, "11"));
        ASSERT_TRUE(frame->Type(c.id, c.text));
        EXPECT_EQ(frame->Page().Apply(), E_FAIL);
        EXPECT_EQ(messages.str(), std::string("message: Error: ") + c.message + "\n");
        // After a refusal the page stays dirty, so a later Apply tries all the values again.
        EXPECT_EQ(frame->Page().IsPageDirty(), S_OK);
        int16_t segments = 0;
        ASSERT_EQ(ctl->get_NumSegments(&segments), S_OK);
        EXPECT_EQ(segments, c.id == EditNumSegments ? 8 : 11) << "written before the refusal";
    }

    // With only valid values, Apply writes Style 1 and PostToneDuration 0.25 and leaves the page
    // clean.
    auto frame = Open();
    ASSERT_TRUE(frame->Type(EditStyle, "1"));
    ASSERT_TRUE(frame->Type(EditPostToneDuration, "0.25"));
    EXPECT_EQ(frame->Page().Apply(), S_OK);
    EXPECT_EQ(frame->Page().IsPageDirty(), S_FALSE);
    int16_t style = 0;
    float post = 0.0f;
    ASSERT_EQ(ctl->get_Style(&style), S_OK);
    ASSERT_EQ(ctl->get_PostToneDuration(&post), S_OK);
    EXPECT_EQ(style, 1);
    EXPECT_EQ(post, 0.25f);
    // SetObjects with a count of 0 detaches the page from the control, and Apply then succeeds
    // with nothing to write.
    ASSERT_EQ(frame->Page().SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(frame->Page().Apply(), S_OK) << "nothing to apply to";
}

}  // namespace
}  // namespace kora486
