/*
 * Tests the control's two faces, the typed vtable setters and getters and the IDispatch Invoke
 * path, through the ComControlTest fixture, which supplies `ctl`, `devices`, `source` and the
 * Invoke, Get, Call and Path helpers. Refusals are checked for the same text in the thread's error
 * object and in EXCEPINFO, and for the property keeping its value. Other tests cover argument
 * conversion, LastError being cleared when read, name lookup in any case, calls refused before
 * they run, ownership of returned strings, compressed-format bytes and meter levels written
 * through references. Most tests that open a file return the control to its closed state before
 * they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "format/SampleFormat.h"
#include "surface/ComControlFixture.h"

namespace kora486 {
namespace {

using testing::CaptureBuffers;
using testing::I2;
using testing::I4;
using testing::R4;
using testing::R8;
using testing::Ref;
using testing::Str;

// The source text that every raised COM error must carry, whether it is read from the error object
// or from EXCEPINFO.
constexpr const char* Source = "KORA486.KORA486Ctrl.1";

// Adds two helpers on top of the fixture: one that reads the thread's error object and one that
// builds or reads byte-array variants.
class Kora486CtrlDispatchTest : public testing::ComControlTest {
protected:
    /// Takes the thread's error object: its description, after checking its source and GUID.
    static std::string TakeErrorDescription() {
        // GetErrorInfo hands over the thread's error object and clears it, so each call consumes
        // one error. A second call with no new refusal returns the placeholder text.
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.Put()) != S_OK || !info) {
            return "(no error object)";
        }
        BSTR source = nullptr;
        BSTR description = nullptr;
        // The GUID starts non-null, so the GUID_NULL check passes only if GetGUID actually wrote
        // it.
        Guid guid{1};
        info->GetSource(&source);
        info->GetDescription(&description);
        info->GetGUID(&guid);
        EXPECT_EQ(BstrToString(source), Source);
        EXPECT_EQ(guid, GUID_NULL);
        std::string text = BstrToString(description);
        // The caller owns both BSTRs the error object returned, so they are freed once their text
        // has been copied out.
        SysFreeString(source);
        SysFreeString(description);
        return text;
    }

    /// A byte array variant of `count` bytes 1, 2, 3, ...; `dims` dimensions of `count` each.
    static VARIANT Bytes(uint32_t count, uint32_t dims = 1) {
        // Both bounds are declared, but `dims` decides how many are used. For example, Bytes(20,
        // 2) makes a 20×20 array of 400 bytes whose values wrap past 255 because of the uint8_t
        // cast.
        SAFEARRAYBOUND bounds[2] = {{count, 0}, {count, 0}};
        VARIANT v;
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = SafeArrayCreate(VT_UI1, dims, bounds);
        uint8_t* data = nullptr;
        SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data));
        for (uint32_t i = 0; i < count * (dims == 2 ? count : 1); ++i) {
            data[i] = static_cast<uint8_t>(i + 1);
        }
        SafeArrayUnaccessData(v.parray);
        return v;
    }

    // Reads pvData directly and takes its length from the first bound, so it expects a
    // one-dimensional VT_UI1 array and checks both of these first.
    static std::vector<uint8_t> BytesOf(const VARIANT& v) {
        EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
        EXPECT_EQ(SafeArrayGetDim(v.parray), 1u);
        const auto* data = static_cast<const uint8_t*>(v.parray->pvData);
        return {data, data + v.parray->rgsabound[0].cElements};
    }
};

// A VT_ERROR variant carrying E_FAIL. It is used as an argument value that cannot convert to a
// parameter's type.
VARIANT Error() {
    VARIANT v;
    v.vt = VT_ERROR;
    v.scode = E_FAIL;
    return v;
}

// How far a case takes the control before its write: no file, a file opened with OpenNewFile, or
// that file also recording.
enum class State { Closed, Open, Recording };

// Every refusal of a property write, through the vtable and through Invoke: the write answers
// DISP_E_EXCEPTION, the error object and the exception information carry the text, and the
// property keeps its value.
TEST_F(Kora486CtrlDispatchTest, RefusedWritesSayWhyThroughBothFaces) {
    // Each case pairs a DISPID and a variant for Invoke with a lambda that calls the typed setter
    // with the same value. Both faces must refuse with the same text.
    struct Case {
        const char* member;
        DISPID id;
        VARIANT value;
        State state;
        const char* text;
        std::function<HResult(IKORA486Ctrl&)> vtable;
    };
    // The text for an unsupported SampleRate, held in one place because its list of rates is long.
    const char* const rates =
        "KORA486 SampleRate must be one of 192000, 96000, 88200, 64000, 48000, 44100, 32000, "
        "22050, 16000, 11025, 8000, 6000";
    // Some pairs use the same bad value in two states. With a file open, SampleRate 12345 and
    // DataOnly 9 report the open-file refusal rather than the range message. In contrast,
    // PostToneDuration -1 while open and PlaybackDevice -2 while recording still report their
    // range messages.
    const std::vector<Case> cases = {
        {"NumSegments 0", 5, I2(0), State::Closed,
         "KORA486 NumSegments must be in the range 1 to 20",
         [](auto& c) { return c.put_NumSegments(0); }},
        {"NumSegments 21", 5, I2(21), State::Closed,
         "KORA486 NumSegments must be in the range 1 to 20",
         [](auto& c) { return c.put_NumSegments(21); }},
        {"Orientation 4", 6, I2(4), State::Closed,
         "KORA486 Orientation must be in the range 0 to 3",
         [](auto& c) { return c.put_Orientation(4); }},
        {"Style 2", 10, I2(2), State::Closed, "KORA486 Style must be 0 or 1",
         [](auto& c) { return c.put_Style(2); }},
        {"SampleRate 12345", 7, I4(12345), State::Closed, rates,
         [](auto& c) { return c.put_SampleRate(12345); }},
        {"SampleRate open", 7, I4(12345), State::Open,
         "KORA486 cannot change SampleRate whilst a file is open",
         [](auto& c) { return c.put_SampleRate(12345); }},
        {"BitsPerSample 24", 8, I2(24), State::Closed,
         "KORA486 BitsPerSample must 8, 16 or a special format code",
         [](auto& c) { return c.put_BitsPerSample(24); }},
        {"BitsPerSample open", 8, I2(8), State::Open,
         "KORA486 cannot change BitsPerSample whilst a file is open",
         [](auto& c) { return c.put_BitsPerSample(8); }},
        {"NumChannels 3", 9, I2(3), State::Closed, "KORA486 NumChannels must be 1 or 2",
         [](auto& c) { return c.put_NumChannels(3); }},
        {"NumChannels open", 9, I2(1), State::Recording,
         "KORA486 cannot change NumChannels whilst a file is open",
         [](auto& c) { return c.put_NumChannels(1); }},
        {"PreToneDuration -0.5", 29, R4(-0.5f), State::Closed,
         "KORA486 PreToneDuration must be non-negative",
         [](auto& c) { return c.put_PreToneDuration(-0.5f); }},
        {"PostToneDuration -1", 30, R4(-1.0f), State::Open,
         "KORA486 PostToneDuration must be non-negative",
         [](auto& c) { return c.put_PostToneDuration(-1.0f); }},
        {"RecordLimit -1", 32, I4(-1), State::Closed,
         "KORA486 RecordLimit must be zero or positive",
         [](auto& c) { return c.put_RecordLimit(-1); }},
        {"RecordTimeLimit NaN", 33, R8(std::nan("")), State::Closed,
         "KORA486 RecordTimeLimit must be zero or positive",
         [](auto& c) { return c.put_RecordTimeLimit(std::nan("")); }},
        {"RecordDevice -2", 38, I4(-2), State::Closed,
         "KORA486 RecordDevice must be -1, 0 or positive",
         [](auto& c) { return c.put_RecordDevice(-2); }},
        {"PlaybackDevice -2", 39, I4(-2), State::Recording,
         "KORA486 PlaybackDevice must be -1, 0 or positive",
         [](auto& c) { return c.put_PlaybackDevice(-2); }},
        {"Insert 2", 40, I2(2), State::Closed, "KORA486 Insert must be 0 or 1",
         [](auto& c) { return c.put_Insert(2); }},
        {"AcmFormat not bytes", 45, I4(7), State::Closed, "ACM format must be a vector of bytes",
         [](auto& c) { return c.put_AcmFormat(I4(7)); }},
        {"AcmFormat two dimensions", 45, Bytes(20, 2), State::Closed,
         "ACM format must be a one-dimensional array",
         [](auto& c) {
             // The square array is built here and cleared after the call, separately from the
             // case's own `value`, which is used only for the Invoke path.
             VARIANT square = Bytes(20, 2);
             const HResult answer = c.put_AcmFormat(square);
             VariantClear(&square);
             return answer;
         }},
        {"VoxChannel 4", 49, I2(4), State::Closed, "VoxChannel must be 0..3",
         [](auto& c) { return c.put_VoxChannel(4); }},
        {"VoxChannel recording", 49, I2(1), State::Recording,
         "VoxChannel cannot be changed during recording",
         [](auto& c) { return c.put_VoxChannel(1); }},
        {"VoxStartLevel 0.5", 50, R4(0.5f), State::Closed, "VoxStartLevel must be 0 or negative",
         [](auto& c) { return c.put_VoxStartLevel(0.5f); }},
        {"VoxStopLevel 0.1", 51, R4(0.1f), State::Closed, "VoxStopLevel must be 0 or negative",
         [](auto& c) { return c.put_VoxStopLevel(0.1f); }},
        {"VoxTime -1", 53, I2(-1), State::Closed, "VoxTime must be 0 or positive",
         [](auto& c) { return c.put_VoxTime(-1); }},
        {"PlayOnly open", 54, I2(1), State::Open,
         "KORA486 cannot change PlayOnly whilst a file is open",
         [](auto& c) { return c.put_PlayOnly(1); }},
        {"DataOnly 3", 56, I2(3), State::Closed, "DataOnly must be 0, 1 or 2",
         [](auto& c) { return c.put_DataOnly(3); }},
        {"DataOnly open", 56, I2(9), State::Open,
         "KORA486 cannot change DataOnly whilst a file is open",
         [](auto& c) { return c.put_DataOnly(9); }},
    };
    // Each case starts from a closed control. It opens and starts recording only as its state
    // needs, and the end of the loop undoes both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        int16_t code = -1;
        if (c.state != State::Closed) {
            ASSERT_EQ(ctl->OpenNewFile(Path("refusals.wav").c_str(), &code), S_OK);
            ASSERT_EQ(code, ErrNone);
        }
        if (c.state == State::Recording) {
            ASSERT_EQ(ctl->StartRecording(&code), S_OK);
            ASSERT_EQ(code, ErrNone);
        }
        // The value is read through Invoke before the two refused writes so that it can be
        // compared with the value afterwards.
        VARIANT before = Get(c.id);

        // TakeErrorDescription consumes the error object, so the Invoke path that follows cannot
        // pass by reading a leftover error.
        EXPECT_EQ(c.vtable(*ctl.Get()), DISP_E_EXCEPTION);
        EXPECT_EQ(TakeErrorDescription(), c.text);

        EXCEPINFO exception;
        VARIANT value;
        // Invoke gets its own copy of the case's value. The originals are released only after
        // every case has run.
        VariantCopy(&value, &c.value);
        EXPECT_EQ(Invoke(c.id, DISPATCH_PROPERTYPUT, {value}, nullptr, &exception),
                  DISP_E_EXCEPTION);
        // Through Invoke, the same text and source come back in EXCEPINFO, with scode set as well.
        // Both BSTRs belong to the caller and are freed.
        EXPECT_EQ(BstrToString(exception.bstrDescription), c.text);
        EXPECT_EQ(BstrToString(exception.bstrSource), Source);
        EXPECT_EQ(exception.scode, DISP_E_EXCEPTION);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);

        VARIANT after = Get(c.id);
        EXPECT_EQ(after.vt, before.vt);
        // DISPID 45 returns a byte array, so the raw union holds an array pointer rather than the
        // contents. For that property only the variant type is compared.
        if (c.id != 45) {
            EXPECT_EQ(after.raw, before.raw) << "the value stays";
        }
        VariantClear(&before);
        VariantClear(&after);
        // Stop, then Reset, returns to the closed state. Draining thread messages keeps
        // notifications from this case from reaching the next.
        ctl->Stop();
        ASSERT_EQ(ctl->Reset(&code), S_OK);
        DispatchThreadMessages();
    }
    // Each case is copied, but VARIANT copies are shallow. Clearing the copy therefore frees the
    // array held by the two-dimensional case, and the other values hold nothing to free.
    for (Case c : cases) {
        VariantClear(&c.value);
    }
}

TEST_F(Kora486CtrlDispatchTest, LimitsFollowTheSampleRate) {
    // Arguments arrive in any type that converts.
    ASSERT_EQ(Invoke(7, DISPATCH_PROPERTYPUT, {Str("8000")}), S_OK);
    // A time limit of 10 seconds given as an I2 at 8000 Hz yields a sample limit of 10 × 8000 =
    // 80000.
    ASSERT_EQ(Invoke(33, DISPATCH_PROPERTYPUT, {I2(10)}), S_OK);
    EXPECT_EQ(Get(32).lVal, 80000);
    // Changing the rate to 22050, passed as a reference to an R8 variant, keeps the time limit and
    // recomputes the sample limit: 10 × 22050 = 220500.
    VARIANT rate = R8(22050.0);
    ASSERT_EQ(Invoke(7, DISPATCH_PROPERTYPUT, {Ref(VT_VARIANT, &rate)}), S_OK);
    EXPECT_EQ(Get(32).lVal, 220500);
    int32_t byReference = 0;
    // Invoke accepts a property get with no result pointer. The typed getter afterwards confirms
    // that the rate was stored as an integer.
    ASSERT_EQ(Invoke(7, DISPATCH_PROPERTYGET, {}, nullptr), S_OK) << "the result may be left";
    ASSERT_EQ(ctl->get_SampleRate(&byReference), S_OK);
    EXPECT_EQ(byReference, 22050);
    ASSERT_EQ(ctl->put_SampleRate(8000), S_OK);
    // A sample limit set directly is turned back into seconds: 8001 / 8000 = 1.000125.
    ASSERT_EQ(ctl->put_RecordLimit(8001), S_OK);
    double seconds = 0;
    ASSERT_EQ(ctl->get_RecordTimeLimit(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 1.000125);
    const VARIANT limit = Get(33);
    EXPECT_EQ(limit.vt, VT_R8);
    EXPECT_DOUBLE_EQ(limit.dblVal, 1.000125);
}

TEST_F(Kora486CtrlDispatchTest, LastErrorIsClearedByReadingIt) {
    int16_t code = -1;
    // StartPlayback with no file open fails with ErrWrongState and records it as the last error.
    // The first read of LastError returns it and the second read returns ErrNone.
    ASSERT_EQ(ctl->StartPlayback(&code), S_OK);
    EXPECT_EQ(code, ErrWrongState);
    int16_t last = -1;
    ASSERT_EQ(ctl->get_LastError(&last), S_OK);
    EXPECT_EQ(last, ErrWrongState);
    ASSERT_EQ(ctl->get_LastError(&last), S_OK);
    EXPECT_EQ(last, ErrNone);

    // The same holds through Invoke: DISPID 23 fails and sets the error, and each get of DISPID 25
    // reads and clears it.
    EXPECT_EQ(Call(23), ErrWrongState) << "StartRecording with no file open";
    const VARIANT first = Get(25);
    EXPECT_EQ(first.vt, VT_I2);
    EXPECT_EQ(first.iVal, ErrWrongState);
    EXPECT_EQ(Get(25).iVal, ErrNone);

    // A success leaves LastError as it was.
    EXPECT_EQ(Call(24), ErrWrongState);
    // The failing Call(24) sets the error. The successful Call(12) leaves it unchanged, so the
    // next read still sees ErrWrongState.
    EXPECT_EQ(Call(12), ErrNone);
    EXPECT_EQ(Get(25).iVal, ErrWrongState);
}

// The first name is the member and the rest are its parameter names, each mapped to its
// parameter's index. Unknown names get DISPID_UNKNOWN while known ones are still filled in, and
// the call answers DISP_E_UNKNOWNNAME.
TEST_F(Kora486CtrlDispatchTest, NamesAreFoundInAnyCase) {
    struct Case {
        std::vector<const char*> names;
        std::vector<DISPID> ids;
        HResult answer;
    };
    const Case cases[] = {
        {{"NumSegments"}, {5}, S_OK},
        {{"numsegments"}, {5}, S_OK},
        {{"DATAONLY"}, {56}, S_OK},
        {{"OpenNewFile", "filename"}, {16, 0}, S_OK},
        {{"chooseSpecificAcmFormat", "WaveFormat", "hwndOwner"}, {55, 2, 0}, S_OK},
        {{"OpenNewFile", "Nonsense"}, {16, DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
        {{"NoSuchMember", "Filename"}, {DISPID_UNKNOWN, DISPID_UNKNOWN}, DISP_E_UNKNOWNNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        // The ids start at 12345, so every slot must be written for the vectors to match.
        std::vector<DISPID> ids(c.names.size(), 12345);
        EXPECT_EQ(
            ctl->GetIDsOfNames(IID_NULL, c.names.data(), static_cast<uint32_t>(c.names.size()),
                               LOCALE_USER_DEFAULT, ids.data()),
            c.answer);
        EXPECT_EQ(ids, c.ids);
    }
    ComPtr<ITypeInfo> type;
    ASSERT_EQ(ctl->GetTypeInfo(0, LOCALE_USER_DEFAULT, type.Put()), S_OK);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // The help string comes from the type information for DISPID 5.
    ASSERT_EQ(type->GetDocumentation(5, &name, &help), S_OK);
    EXPECT_EQ(BstrToString(name), "NumSegments");
    EXPECT_EQ(BstrToString(help), "Get/Set # segments in each bar (1-20)");
    SysFreeString(name);
    SysFreeString(help);

    // Every entry of the type, in vtable order, is found again by its name.
    DISPID previous = 0;
    FUNCDESC desc;
    // Walks the type's functions until GetFuncDesc fails. Their ids must never decrease, every
    // name must map back to its own id, and the last one seen must be 56.
    for (uint32_t index = 0; type->GetFuncDesc(index, &desc) == S_OK; ++index) {
        EXPECT_GE(desc.memid, previous);
        previous = desc.memid;
        ASSERT_EQ(type->GetDocumentation(desc.memid, &name, nullptr), S_OK);
        const char* names[] = {name};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(ctl->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        EXPECT_EQ(id, desc.memid) << name;
        SysFreeString(name);
    }
    EXPECT_EQ(previous, 56);
}

// Calls that cannot be made are refused with the dispatch status that says why, never run.
TEST_F(Kora486CtrlDispatchTest, BadCallsAreRefused) {
    // Sentinel outputs. They are checked after all the cases to prove that no refused call wrote
    // through its references.
    float level = 1.0f;
    int16_t overload = 1;
    struct Case {
        const char* what;
        DISPID id;
        uint16_t flags;
        std::vector<VARIANT> args;
        HResult answer;
        uint32_t argumentError;
    };
    // DISPIDs 31 and 44 are gaps with no member. 70000 does not fit the I2 that NumSegments takes.
    // argumentError counts in rgvarg order, last parameter first: for DISPID 22 with four
    // arguments, the second parameter reports 2, the third 1 and the fourth 0.
    const std::vector<Case> cases = {
        {"unknown DISPID", 999, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"the gap at 31", 31, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"the gap at 44", 44, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"putting a read-only property",
         11,
         DISPATCH_PROPERTYPUT,
         {I2(1)},
         DISP_E_MEMBERNOTFOUND,
         0},
        {"getting a method", 12, DISPATCH_PROPERTYGET, {}, DISP_E_MEMBERNOTFOUND, 0},
        {"a get with an argument", 5, DISPATCH_PROPERTYGET, {I2(1)}, DISP_E_BADPARAMCOUNT, 0},
        {"a method short of one", 16, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT, 0},
        {"a method with one too many", 15, DISPATCH_METHOD, {I2(1)}, DISP_E_BADPARAMCOUNT, 0},
        {"text for a number", 5, DISPATCH_PROPERTYPUT, {Str("eight")}, DISP_E_TYPEMISMATCH, 0},
        {"a number out of range", 5, DISPATCH_PROPERTYPUT, {I4(70000)}, DISP_E_TYPEMISMATCH, 0},
        {"a second argument that does not convert",
         46,
         DISPATCH_METHOD,
         {I4(0), Error()},
         DISP_E_TYPEMISMATCH,
         0},
        {"an out argument by value",
         22,
         DISPATCH_METHOD,
         {Ref(VT_R4, &level), I2(0), Ref(VT_R4, &level), Ref(VT_I2, &overload)},
         DISP_E_TYPEMISMATCH,
         2},
        {"an out argument of another type",
         22,
         DISPATCH_METHOD,
         {Ref(VT_R4, &level), Ref(VT_I2, &overload), Ref(VT_R8, &level), Ref(VT_I2, &overload)},
         DISP_E_TYPEMISMATCH,
         1},
        {"an out argument pointing nowhere",
         22,
         DISPATCH_METHOD,
         {Ref(VT_R4, &level), Ref(VT_I2, &overload), Ref(VT_R4, &level),
          Ref<int16_t>(VT_I2, nullptr)},
         DISP_E_TYPEMISMATCH,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT result;
        uint32_t argumentError = 99;
        // argumentError starts at 99 and is checked only for type mismatches, the only cases that
        // name an argument.
        const HResult answer = Invoke(c.id, c.flags, c.args, &result, nullptr, &argumentError);
        EXPECT_EQ(answer, c.answer);
        if (c.answer == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argumentError, c.argumentError);
        }
    }
    EXPECT_EQ(level, 1.0f) << "no refused call wrote its outputs";
    EXPECT_EQ(overload, 1);

    VARIANT result;
    // Any interface id other than IID_NULL is refused before the member is looked at.
    EXPECT_EQ(ctl->Invoke(5, IID_IDispatch, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, nullptr,
                          &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // A null DISPPARAMS pointer counts as zero arguments, so the property get succeeds and returns
    // NumSegments, 8 here.
    EXPECT_EQ(ctl->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, nullptr, &result,
                          nullptr, nullptr),
              S_OK)
        << "no parameters at all are no arguments";
    EXPECT_EQ(result.iVal, 8);

    // A put's value may be positional or named; another name is not a parameter.
    VARIANT four = I2(4);
    // A put's value may come positionally with no named arguments. The call below names it with
    // DISPID 3 instead of the put's own name, which is refused and leaves NumSegments at 4.
    DISPPARAMS put{&four, nullptr, 1, 0};
    EXPECT_EQ(ctl->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
              S_OK);
    DISPID wrong = 3;
    DISPPARAMS misnamed{&four, &wrong, 1, 1};
    EXPECT_EQ(
        ctl->Invoke(5, IID_NULL, 0, DISPATCH_PROPERTYPUT, &misnamed, nullptr, nullptr, nullptr),
        DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(Get(5).iVal, 4);
}

TEST_F(Kora486CtrlDispatchTest, StringsBelongToTheCaller) {
    int16_t code = -1;
    ASSERT_EQ(ctl->OpenNewFile(Path("named.wav").c_str(), &code), S_OK);
    ASSERT_EQ(code, ErrNone);
    // The getter releases what the slot held.
    BSTR name = SysAllocString("left over");
    ASSERT_EQ(ctl->get_Filename(&name), S_OK);
    EXPECT_EQ(BstrToString(name), Path("named.wav"));
    SysFreeString(name);
    VARIANT viaInvoke = Get(13);
    ASSERT_EQ(viaInvoke.vt, VT_BSTR);
    EXPECT_EQ(BstrToString(viaInvoke.bstrVal), Path("named.wav"));
    VariantClear(&viaInvoke);

    BSTR device = nullptr;
    // Index -1 returns the virtual input's name. The getter releases the slot's previous string,
    // so `device` can be reused without freeing it in between.
    ASSERT_EQ(ctl->get_RecordDeviceName(-1, &device), S_OK);
    EXPECT_EQ(BstrToString(device), "Virtual Input");
    ASSERT_EQ(ctl->get_RecordDeviceName(5, &device), S_OK);
    EXPECT_EQ(BstrToString(device), "") << "past the count: empty, no error";
    SysFreeString(device);
    VARIANT playback;
    ASSERT_EQ(Invoke(37, DISPATCH_PROPERTYGET, {I4(0)}, &playback), S_OK);
    EXPECT_EQ(BstrToString(playback.bstrVal), "Virtual Output");
    VariantClear(&playback);

    // Format texts: the file's format in the codec manager's words.
    BSTR text = nullptr;
    // The text for an open PCM file starts with "PCM: ". The rest is not checked.
    ASSERT_EQ(ctl->GetCurrentFormatAsString(&text, &code), S_OK);
    EXPECT_EQ(BstrToString(text).rfind("PCM: ", 0), 0u) << BstrToString(text);
    EXPECT_EQ(code, ErrNone);
    SysFreeString(text);
    // After Reset no file is open, so method 48 writes "[Unavailable]" through the BSTR reference
    // and returns ErrWrongState.
    ASSERT_EQ(ctl->Reset(&code), S_OK);
    BSTR byRef = SysAllocString("replaced");
    VARIANT result;
    ASSERT_EQ(Invoke(48, DISPATCH_METHOD, {Ref(VT_BSTR, &byRef)}, &result), S_OK);
    EXPECT_EQ(BstrToString(byRef), "[Unavailable]");
    EXPECT_EQ(result.iVal, ErrWrongState) << "no file open";
    VARIANT inVariant;
    // Method 47 fills a VARIANT reference with a BSTR. With no compressed format set, it reads
    // "[Not Set]" and succeeds.
    ASSERT_EQ(Invoke(47, DISPATCH_METHOD, {Ref(VT_VARIANT, &inVariant)}, &result), S_OK);
    EXPECT_EQ(inVariant.vt, VT_BSTR);
    EXPECT_EQ(BstrToString(inVariant.bstrVal), "[Not Set]");
    EXPECT_EQ(result.iVal, ErrNone);
    SysFreeString(byRef);
    VariantClear(&inVariant);
    // The success of method 47 did not clear the error left by method 48.
    EXPECT_EQ(Get(25).iVal, ErrWrongState);

    // Both out pointers are mandatory, as a COM error.
    EXPECT_EQ(ctl->GetAcmFormatAsString(nullptr, &code), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorDescription(), "All parameters are mandatory");
    EXPECT_EQ(ctl->GetCurrentFormatAsString(&text, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeErrorDescription(), "All parameters are mandatory");
    // The two AsString methods raise a COM error with text when an out pointer is missing.
    // get_Filename and Reset instead return a plain E_POINTER.
    EXPECT_EQ(ctl->get_Filename(nullptr), E_POINTER);
    EXPECT_EQ(ctl->Reset(nullptr), E_POINTER);
}

TEST_F(Kora486CtrlDispatchTest, CompressedFormatIsKeptAsBytes) {
    VARIANT stored;
    // With no format set, the property reads back as a single zero byte, and a get with a null
    // pointer is accepted without effect.
    ASSERT_EQ(ctl->get_AcmFormat(&stored), S_OK);
    EXPECT_EQ(BytesOf(stored), std::vector<uint8_t>{0}) << "no format: one byte 0";
    VariantClear(&stored);
    EXPECT_EQ(ctl->get_AcmFormat(nullptr), S_OK);

    VARIANT empty;
    EXPECT_EQ(ctl->put_AcmFormat(empty), S_OK);
    VARIANT shortFormat = Bytes(17);
    // An empty variant and a 17-byte array are both accepted without changing the stored format,
    // which still reads as "[Not Set]".
    EXPECT_EQ(ctl->put_AcmFormat(shortFormat), S_OK) << "too short: ignored";
    VariantClear(&shortFormat);
    int16_t code = -1;
    BSTR text = nullptr;
    ASSERT_EQ(ctl->GetAcmFormatAsString(&text, &code), S_OK);
    EXPECT_EQ(BstrToString(text), "[Not Set]");
    EXPECT_EQ(code, ErrNone);
    SysFreeString(text);

    // By reference, through Invoke.
    VARIANT format = Bytes(20);
    // Twenty bytes passed through a VARIANT reference are stored and read back byte for byte.
    ASSERT_EQ(Invoke(45, DISPATCH_PROPERTYPUT, {Ref(VT_VARIANT, &format)}), S_OK);
    stored = Get(45);
    std::vector<uint8_t> expected(20);
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_EQ(BytesOf(stored), expected);
    VariantClear(&stored);
    VariantClear(&format);

    // These 20 bytes are not a format the codec manager can describe, so the text is
    // "[Unavailable]" and the code is ErrFormatText.
    ASSERT_EQ(ctl->GetAcmFormatAsString(&text, &code), S_OK);
    EXPECT_EQ(BstrToString(text), "[Unavailable]");
    EXPECT_EQ(code, ErrFormatText);
    SysFreeString(text);

    // No host has registered a format chooser.
    ASSERT_EQ(ctl->ChooseAcmFormat(0, "Format", &code), S_OK);
    // Both faces report a cancelled chooser, and the failure through Invoke becomes the last
    // error.
    EXPECT_EQ(code, ErrChooserCancelled);
    EXPECT_EQ(Call(55, {I4(0), Str("Format"), I2(85)}), ErrChooserCancelled);
    EXPECT_EQ(Get(25).iVal, ErrChooserCancelled);
}

TEST_F(Kora486CtrlDispatchTest, LevelsComeOutThroughReferences) {
    float left = 5.0f;
    float right = 5.0f;
    int16_t leftOverload = 5;
    VARIANT rightOverload = I2(5);
    VARIANT result;
    // While idle, every output is zeroed. The overload passed as a VARIANT reference receives a
    // VT_I2.
    ASSERT_EQ(Invoke(22, DISPATCH_METHOD,
                     {Ref(VT_R4, &left), Ref(VT_I2, &leftOverload), Ref(VT_R4, &right),
                      Ref(VT_VARIANT, &rightOverload)},
                     &result),
              S_OK);
    EXPECT_EQ(result.vt, VT_EMPTY);
    EXPECT_EQ(left, 0.0f) << "idle: all zero";
    EXPECT_EQ(leftOverload, 0);
    EXPECT_EQ(right, 0.0f);
    EXPECT_EQ(rightOverload.vt, VT_I2);
    EXPECT_EQ(rightOverload.iVal, 0);

    // Recording one channel: the right outputs repeat the left.
    source = [] { return MakeLevelsSource({-20}); };
    // Records mono at 8000 Hz from a source at -20 dB. CaptureBuffers then delivers one buffer so
    // that the meters have something to measure.
    ASSERT_EQ(ctl->put_NumChannels(1), S_OK);
    ASSERT_EQ(ctl->put_SampleRate(8000), S_OK);
    int16_t code = -1;
    ASSERT_EQ(ctl->OpenNewFile(Path("levels.wav").c_str(), &code), S_OK);
    ASSERT_EQ(Call(23), ErrNone);
    CaptureBuffers(devices, 1);
    ASSERT_EQ(Invoke(22, DISPATCH_METHOD,
                     {Ref(VT_R4, &left), Ref(VT_I2, &leftOverload), Ref(VT_R4, &right),
                      Ref(VT_VARIANT, &rightOverload)}),
              S_OK);
    EXPECT_NEAR(left, -20.0f, 0.5f);
    // With a single channel the right outputs copy the left ones, for both the level and the
    // overload.
    EXPECT_EQ(right, left);
    EXPECT_EQ(rightOverload.iVal, leftOverload);
    // Any null out pointer is refused with E_POINTER before recording is stopped.
    EXPECT_EQ(ctl->GetLevels(&left, nullptr, &right, &leftOverload), E_POINTER);
    ASSERT_EQ(ctl->Stop(), S_OK);
}

}  // namespace
}  // namespace kora486
