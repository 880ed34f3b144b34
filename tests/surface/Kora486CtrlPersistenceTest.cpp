// The control's saved state, as hosts keep it: a stream of 84 bytes, or that stream as
// "Contents" of a storage; loaded through the control's own dispatch so every check applies.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kora486/IKora486Ctrl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/OleControl.h"
#include "platform/com/Storage.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

namespace kora486 {
namespace {

using testing::WavBuilder;

// A saved state, record by record.
class StateBuilder {
public:
    // A bare 32-bit field with no type tag: the state's version and its two extent values.
    StateBuilder& U32(uint32_t value) {
        WavBuilder::Put32(bytes, value);
        return *this;
    }
    // A typed record: a 16-bit VARTYPE, then the value's low bytes, least significant first. VT_I2
    // takes 2 bytes, VT_R8 takes 8 and every other type 4, so Record(VT_I2, 15) gives 4 bytes in
    // all and a VT_UI4 record gives 6.
    StateBuilder& Record(VARTYPE type, uint64_t value) {
        WavBuilder::Put16(bytes, type);
        const int size = type == VT_I2 ? 2 : type == VT_R8 ? 8 : 4;
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    StateBuilder& Float(float value) {
        uint32_t bits;
        // memcpy carries the float's bit pattern into an integer without breaking aliasing rules.
        std::memcpy(&bits, &value, 4);
        return Record(VT_R4, bits);
    }
    StateBuilder& Double(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        return Record(VT_R8, bits);
    }

    // The bytes written so far, read once the chain is built.
    std::vector<uint8_t> bytes;
};

// The state Sonvale's main window keeps for its control: 240 by 17 pixels, white, 15 segments.
std::vector<uint8_t> ApplicationState(uint32_t version = 0x0300, uint16_t segments = 15) {
    // Only the version and NumSegments vary, so tests can build states the control refuses. The
    // layout adds to 84 bytes: 12 of bare fields, four 6-byte colours at bytes 12 to 35, five
    // 4-byte VT_I2 records from byte 36, 6 bytes for the VT_I4, two 6-byte floats and a 10-byte
    // double.
    return StateBuilder()
        .U32(version)
        .U32(6350)
        .U32(450)
        .Record(VT_UI4, 0x00FFFFFF)
        .Record(VT_UI4, 0x0000FF00)
        .Record(VT_UI4, 0x0000FFFF)
        .Record(VT_UI4, 0x000000FF)
        .Record(VT_I2, segments)
        .Record(VT_I2, 0)
        .Record(VT_I2, 0)
        .Record(VT_I4, 44100)
        .Record(VT_I2, 2)
        .Record(VT_I2, 16)
        .Float(0.0f)
        .Float(0.0f)
        .Double(0.0)
        .bytes;
}

class Kora486CtrlPersistenceTest : public ::testing::Test {
protected:
    // The control is made with no outer object, and persist is the IPersistStreamInit of that same
    // object.
    void SetUp() override {
        setenv("KORA486_AUDIO", "virtual", 0);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(DllGetClassObject(CLSID_KORA486Ctrl, IID_IClassFactory, factory.PutVoid()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKORA486Ctrl, ctl.PutVoid()), S_OK);
        ASSERT_EQ(ctl->QueryInterface(IID_IPersistStreamInit, persist.PutVoid()), S_OK);
    }

    // Saves into an empty memory stream with fClearDirty set and returns the whole stream.
    std::vector<uint8_t> Saved() {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream({}, stream.Put()), S_OK);
        EXPECT_EQ(persist->Save(stream.Get(), true), S_OK);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(ReadWholeStream(*stream.Get(), &bytes), S_OK);
        return bytes;
    }

    // Returns the control's own answer so each test can compare it; a stream that cannot be made
    // only records a failure.
    HResult Load(const std::vector<uint8_t>& bytes) {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(bytes, stream.Put()), S_OK);
        return persist->Load(stream.Get());
    }

    ComPtr<IKORA486Ctrl> ctl;
    ComPtr<IPersistStreamInit> persist;
};

TEST_F(Kora486CtrlPersistenceTest, ANewControlSavesItsDefaultsIn84Bytes) {
    const std::vector<uint8_t> expected = StateBuilder()
                                              .U32(0x0300)
                                              .U32(5080)
                                              .U32(1693)
                                              .Record(VT_UI4, 0x8000000F)
                                              .Record(VT_UI4, 0x0000FF00)
                                              .Record(VT_UI4, 0x0000FFFF)
                                              .Record(VT_UI4, 0x000000FF)
                                              .Record(VT_I2, 8)
                                              .Record(VT_I2, 0)
                                              .Record(VT_I2, 0)
                                              .Record(VT_I4, 44100)
                                              .Record(VT_I2, 2)
                                              .Record(VT_I2, 16)
                                              .Float(0.0f)
                                              .Float(0.0f)
                                              .Double(0.0)
                                              .bytes;
    // Guards the builder itself: 12 + 24 + 20 + 6 + 12 + 10 bytes.
    ASSERT_EQ(expected.size(), 84u);
    EXPECT_EQ(Saved(), expected);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(persist->InitNew(), S_OK);
    uint64_t size = 0;
    // GetSizeMax answers E_NOTIMPL even though the saved size is fixed at 84.
    EXPECT_EQ(persist->GetSizeMax(&size), E_NOTIMPL);
    CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KORA486Ctrl);
}

TEST_F(Kora486CtrlPersistenceTest, TheApplicationsStateLoadsAndSavesAgainAsItWas) {
    ASSERT_EQ(Load(ApplicationState()), S_OK);
    int16_t segments = 0;
    OLE_COLOR back = 0;
    ASSERT_EQ(ctl->get_NumSegments(&segments), S_OK);
    ASSERT_EQ(ctl->get_BackColor(&back), S_OK);
    EXPECT_EQ(segments, 15);
    EXPECT_EQ(back, 0x00FFFFFFu);
    // Loading leaves the control clean, and the save below reproduces every byte.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(Saved(), ApplicationState()) << "the extent too";
    EXPECT_EQ(persist->IsDirty(), S_FALSE) << "saving leaves the flag as it was";
}

// A load stops at the first thing it cannot take: a newer version before anything changes, a
// value the control refuses after the extent and the properties before it, a stream that ends
// wherever it ends.
TEST_F(Kora486CtrlPersistenceTest, ALoadStopsAtWhatItCannotTakeAndKeepsWhatCameBefore) {
    const std::vector<uint8_t> before = Saved();
    // Version 0x0301 is newer than the 0x0300 written on save and is refused before any property
    // changes.
    EXPECT_EQ(Load(ApplicationState(0x0301)), E_FAIL);
    EXPECT_EQ(Saved(), before) << "a newer version changes nothing";

    // NumSegments 0 is outside 1 to 20, so the load fails at byte 36, after it has taken the
    // extent and the colours.
    EXPECT_EQ(Load(ApplicationState(0x0300, 0)), E_FAIL);
    std::vector<uint8_t> partly = ApplicationState();
    // Extent and colours from the stream (bytes 4 to 35), NumSegments and the rest as they were.
    std::copy(before.begin() + 36, before.end(), partly.begin() + 36);
    EXPECT_EQ(Saved(), partly);

    const std::vector<uint8_t> whole = ApplicationState();
    // Every proper prefix, from the empty stream to 83 bytes, ends inside some field and is
    // reported as STG_E_READFAULT, whichever field it cuts.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        EXPECT_EQ(Load({whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)}),
                  STG_E_READFAULT);
    }
    std::vector<uint8_t> badType = ApplicationState();
    // Offset 12 is the low byte of BackColor's type tag; a VT_BSTR tag there does not match the
    // VT_UI4 the record must have.
    badType[12] = VT_BSTR;  // BackColor's record
    EXPECT_EQ(Load(badType), E_FAIL);
}

TEST_F(Kora486CtrlPersistenceTest, AStorageHoldsTheStateAsItsContentsStream) {
    testing::TempFolder folder("kora486-storage");
    ComPtr<IPersistStorage> storagePersist;
    ASSERT_EQ(ctl->QueryInterface(IID_IPersistStorage, storagePersist.PutVoid()), S_OK);
    ASSERT_EQ(Load(ApplicationState()), S_OK);
    // The same checks run on a memory storage and on one kept in a folder.
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "folder" : "memory");
        ComPtr<IStorage> storage;
        ASSERT_EQ(inFolder ? OpenFolderStorage(folder.Path("saved"), storage.Put())
                           : CreateMemoryStorage(storage.Put()),
                  S_OK);
        ComPtr<IStream> none;
        EXPECT_EQ(storage->OpenStream("Contents", STGM_READ, none.Put()), STG_E_FILENOTFOUND);
        // With no Contents stream, the control passes the storage's error through.
        EXPECT_EQ(storagePersist->Load(storage.Get()), STG_E_FILENOTFOUND)
            << "the storage's own answer";
        ASSERT_EQ(storagePersist->Save(storage.Get(), true), S_OK);
        // A second save over an existing Contents stream must replace it, not fail.
        ASSERT_EQ(storagePersist->Save(storage.Get(), true), S_OK) << "replacing the stream";
        ComPtr<IStream> contents;
        ASSERT_EQ(storage->OpenStream("Contents", STGM_READ, contents.Put()), S_OK);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(ReadWholeStream(*contents.Get(), &bytes), S_OK);
        // Contents holds exactly the 84 bytes IPersistStreamInit writes.
        EXPECT_EQ(bytes, ApplicationState());
        EXPECT_EQ(storagePersist->Load(storage.Get()), S_OK);
        EXPECT_EQ(storagePersist->SaveCompleted(storage.Get()), S_OK);
        EXPECT_EQ(storagePersist->HandsOffStorage(), S_OK);
    }
}

TEST_F(Kora486CtrlPersistenceTest, ItsPagesAreTheStockColourPageThenItsOwn) {
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(ctl->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), S_OK);
    CLSID classes[4] = {};
    uint32_t count = 0;
    // Room for four class ids, of which only two are filled.
    ASSERT_EQ(pages->GetPages(classes, 4, &count), S_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(classes[0], CLSID_StockColorPage);
    EXPECT_EQ(classes[1], CLSID_KORA486CtrlProp);
}

}  // namespace
}  // namespace kora486
