#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "codecs/CodecManager.h"
#include "codecs/drivers/ImaAdpcmDriver.h"
#include "codecs/drivers/MsAdpcmDriver.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatRecord.h"
#include "kora486/IKora486Ctrl.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Strings.h"
#include "support/ByteVector.h"
#include "support/CodecFiles.h"
#include "support/CodecTestSupport.h"
#include "support/WavBuilder.h"
#include "surface/ControlFixture.h"

namespace kora486 {
namespace {

using testing::ByteVector;
using testing::ChunkBody;

using testing::EncodeWithCodec;
using testing::Le32At;
using testing::OfferedFormat;
using testing::ReadAll;
using testing::Sine;
using testing::TextAt;
using testing::WavBuilder;
using testing::WriteAll;
namespace fs = std::filesystem;

std::vector<uint8_t> WithField16(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
    WriteLe16(bytes.data() + at, value);
    return bytes;
}

// One second of a 440 Hz sine in the compressed format, encoded by the system's codecs.
std::vector<uint8_t> CompressedSecond(const FormatRecord& format) {
    const WaveFormatEx& h = format.header;
    const auto samples = Sine(h.samplesPerSec, h.channels, h.samplesPerSec, 440.0, 8000.0);
    return EncodeWithCodec(format, samples);
}

std::vector<uint8_t> CompressedWav(const std::vector<uint8_t>& fmtBody,
                                   const std::vector<uint8_t>& data,
                                   std::optional<uint32_t> fact = std::nullopt) {
    WavBuilder wav;
    wav.Riff().Chunk("fmt ", fmtBody);
    if (fact) {
        wav.Chunk("fact", WavBuilder::Le32(*fact));
    }
    return wav.Chunk("data", data).Bytes();
}

std::string Described(const std::vector<uint8_t>& format) {
    return FormatDescription(CodecManager::System(), format).value_or("(none)");
}

// What the host's chooser was asked, and what it answers.
struct ChooserScript {
    std::vector<uint8_t> answer;  // empty: cancel
    int calls = 0;
    std::string title;
    uint16_t restrictTag = 0xFFFF;
    std::vector<uint8_t> initial;
    bool hadInitial = false;
    uint32_t offeredCount = 0;
    bool offeredOnlyRestrictedTag = true;
    bool offeredNamed = true;

    static int32_t Run(void* context, const Kora486FormatChooserRequest* request, uint8_t* chosen,
                       uint32_t capacity, uint32_t* chosenSize) {
        auto& self = *static_cast<ChooserScript*>(context);
        ++self.calls;
        self.title = request->title;
        self.restrictTag = request->restrictTag;
        self.hadInitial = request->initialFormat != nullptr;
        self.initial.assign(request->initialFormat,
                            request->initialFormat + request->initialFormatSize);
        self.offeredCount = request->offeredCount;
        for (uint32_t i = 0; i < request->offeredCount; ++i) {
            const Kora486OfferedFormat& offered = request->offered[i];
            if (request->restrictTag != 0 && ReadLe16(offered.format) != request->restrictTag) {
                self.offeredOnlyRestrictedTag = false;
            }
            if (std::string(offered.tagName).empty() || std::string(offered.formatName).empty()) {
                self.offeredNamed = false;
            }
        }
        if (self.answer.empty() || self.answer.size() > capacity) {
            return 0;
        }
        std::copy(self.answer.begin(), self.answer.end(), chosen);
        *chosenSize = static_cast<uint32_t>(self.answer.size());
        return 1;
    }
};

class Kora486CtrlCompressedFilesTest : public testing::ControlTest {
protected:
    void TearDown() override {
        Kora486SetFormatChooser(nullptr, nullptr);
        ControlTest::TearDown();
    }

    void Hold(const std::vector<uint8_t>& format) {
        VARIANT v = ByteVector(format);
        ASSERT_EQ(ctrl->PutAcmFormat(v), S_OK);
        VariantClear(&v);
    }

    /// Opens a file of the given bytes as an existing file.
    int16_t OpenBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteAll(Path(name), bytes);
        return ctrl->OpenExistingOrNewFile(Path(name));
    }
};

TEST_F(Kora486CtrlCompressedFilesTest, AcmFormatPutRules) {
    const std::vector<uint8_t> ms = OfferedFormat(0x02, 22050, 2).Bytes();  // 50 bytes
    const std::vector<uint8_t> ima = OfferedFormat(0x11, 8000, 1).Bytes();  // 20 bytes
    std::vector<uint8_t> imaOverMs = ms;
    std::copy(ima.begin(), ima.end(), imaOverMs.begin());
    std::vector<uint8_t> unknown = ima;
    WriteLe16(unknown.data(), 0x1234);
    std::vector<uint8_t> unknownOverMs = ms;
    std::copy(unknown.begin(), unknown.end(), unknownOverMs.begin());
    constexpr const char* NotBytes = "ACM format must be a vector of bytes";

    VARIANT msVector = ByteVector(ms);
    VARIANT imaFromOne = ByteVector(ima, 1);
    VARIANT unknownVector = ByteVector(unknown);
    VARIANT oneZero = ByteVector({0});
    VARIANT seventeen = ByteVector(std::vector<uint8_t>(17, 9));
    VARIANT square;
    SAFEARRAYBOUND bounds[2] = {{20, 0}, {20, 0}};
    square.vt = VT_ARRAY | VT_UI1;
    square.parray = SafeArrayCreate(VT_UI1, 2, bounds);
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString("format");
    VARIANT integer;
    integer.vt = VT_I4;
    integer.lVal = 7;
    VARIANT words;
    SAFEARRAYBOUND wordBound{20, 0};
    words.vt = VT_ARRAY | VT_I2;
    words.parray = SafeArrayCreate(VT_I2, 1, &wordBound);
    VARIANT empty;
    empty.vt = VT_EMPTY;

    const auto byRef = [](VARIANT* target) {
        VARIANT ref;
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = target;
        return ref;
    };
    struct Step {
        const char* name;
        VARIANT value;
        const char* refusal;  // nullptr: accepted
        std::vector<uint8_t> held;
    };
    // One control, step after step: what it holds after each put.
    const Step steps[] = {
        {"empty: ignored", empty, nullptr, {}},
        {"one byte 0, the host's 'no format': ignored", oneZero, nullptr, {}},
        {"17 bytes: ignored", seventeen, nullptr, {}},
        {"an integer", integer, NotBytes, {}},
        {"a string", text, NotBytes, {}},
        {"an array of 16-bit words", words, NotBytes, {}},
        {"a string by reference", byRef(&text), NotBytes, {}},
        {"two dimensions", square, "ACM format must be a one-dimensional array", {}},
        {"a byte vector by reference", byRef(&msVector), nullptr, ms},
        {"shorter, lower bound 1: the longer's tail stays", imaFromOne, nullptr, imaOverMs},
        {"a format no codec takes is stored all the same", unknownVector, nullptr, unknownOverMs},
        {"then 17 bytes again: ignored", seventeen, nullptr, unknownOverMs},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const HResult result = ctrl->PutAcmFormat(step.value);
        if (step.refusal) {
            EXPECT_EQ(result, DISP_E_EXCEPTION);
            EXPECT_EQ(ctrl->PropertyErrorDescription(), step.refusal);
        } else {
            EXPECT_EQ(result, S_OK);
        }
        EXPECT_EQ(ctrl->AcmFormat(), step.held);
    }
    for (VARIANT* owned :
         {&msVector, &imaFromOne, &unknownVector, &oneZero, &seventeen, &square, &text, &words}) {
        VariantClear(owned);
    }
}

// Formats the check refuses are refused when a compressed file is made from them (error 5, or
// 17 when none is held), and the same records in a WAV file's "fmt " chunk refuse the file;
// nothing is left open.
TEST_F(Kora486CtrlCompressedFilesTest, UnusableFormatsRefuseTheFileNeverCrash) {
    UseFormat(FormatCompressed, 2, 44100);
    EXPECT_EQ(ctrl->OpenNewFile(Path("none.wav")), ErrNoAcmFormat) << "no format held";
    EXPECT_EQ(ctrl->LastError(), ErrNoAcmFormat);
    EXPECT_FALSE(fs::exists(Path("none.wav")));

    const std::vector<uint8_t> ima = OfferedFormat(0x11, 8000, 1).Bytes();
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
    };
    const Case cases[] = {
        {"no codec for the tag", WithField16(ima, 0, 0x1234)},
        {"block align 0", WithField16(ima, 12, 0)},
        {"no channels", WithField16(ima, 2, 0)},
        {"byte rate 0",
         [&] {
             auto bytes = ima;
             WriteLe32(bytes.data() + 8, 0);
             return bytes;
         }()},
        {"huge cbSize", WithField16(ima, 16, 0xFFFF)},
        {"cbSize beyond the bytes", WithField16(ima, 16, 3)},
        {"a codec's record it does not take", WithField16(ima, 14, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hold(c.format);
        EXPECT_EQ(ctrl->OpenNewFile(Path("new.wav")), ErrFormatUnusable);
        EXPECT_EQ(ctrl->Status(), StatusReady);
        EXPECT_EQ(ctrl->State().Layout.AcmActive, 0);
        EXPECT_FALSE(fs::exists(Path("new.wav")));

        const std::vector<uint8_t> data(2560, 0x11);
        EXPECT_EQ(OpenBytes("bad.wav", CompressedWav(c.format, data)), ErrFormatUnusable);
        EXPECT_EQ(ctrl->Status(), StatusReady);
        EXPECT_EQ(ctrl->State().Layout.AcmActive, 0);
        ASSERT_EQ(ctrl->PutDataOnly(1), S_OK);
        EXPECT_EQ(OpenBytes("bad.raw", data), ErrFormatUnusable);
        EXPECT_EQ(ctrl->Status(), StatusReady);
        ASSERT_EQ(ctrl->PutDataOnly(0), S_OK);
    }

    // A body cut short of its cbSize in a file.
    EXPECT_EQ(OpenBytes("short.wav", CompressedWav(std::vector<uint8_t>(ima.begin(), ima.end() - 1),
                                                   std::vector<uint8_t>(256, 0))),
              ErrFormatUnusable);

    // Usable, but the recording device cannot take its PCM side: refused even to play.
    Hold(ima);
    ASSERT_EQ(ctrl->PutRecordDevice(7), S_OK);
    ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
    EXPECT_EQ(OpenBytes("ima.wav", CompressedWav(ima, std::vector<uint8_t>(256, 0))),
              ErrFormatUnusable);
    ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
    ASSERT_EQ(ctrl->PutRecordDevice(-1), S_OK);
    EXPECT_EQ(ctrl->OpenNewFile(Path("good.wav")), ErrNone) << "the same format is usable";
}

TEST_F(Kora486CtrlCompressedFilesTest, ChoosingThroughTheHostsChooser) {
    UseFormat(FormatPcm8, 1, 22050);
    EXPECT_EQ(ctrl->ChooseAcmFormat(0, "Choose"), ErrChooserCancelled) << "no chooser";

    ChooserScript script;
    Kora486SetFormatChooser(&ChooserScript::Run, &script);
    uint32_t maxSize = 0;
    CodecManager::System().MaxFormatSize(maxSize);

    // Chosen.
    const std::vector<uint8_t> ima = OfferedFormat(0x11, 11025, 2).Bytes();
    script.answer = ima;
    EXPECT_EQ(ctrl->ChooseSpecificAcmFormat(0, "Choose a Wave file format", 0x11), ErrNone);
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.title, "Choose a Wave file format");
    EXPECT_EQ(script.restrictTag, 0x11);
    EXPECT_FALSE(script.hadInitial);
    EXPECT_GT(script.offeredCount, 0u);
    EXPECT_TRUE(script.offeredOnlyRestrictedTag);
    EXPECT_TRUE(script.offeredNamed);
    ASSERT_EQ(ctrl->AcmFormat().size(), maxSize);
    EXPECT_TRUE(std::equal(ima.begin(), ima.end(), ctrl->AcmFormat().begin()));
    std::string text;
    EXPECT_EQ(ctrl->GetAcmFormatAsString(text), ErrNone);
    EXPECT_EQ(text, Described(ima));
    EXPECT_EQ(text.rfind("IMA ADPCM: ", 0), 0u) << text;
    // Choosing leaves the format properties; a compressed file sets them.
    EXPECT_EQ(ctrl->BitsPerSample(), FormatPcm8);
    EXPECT_EQ(ctrl->NumChannels(), 1);
    EXPECT_EQ(ctrl->SampleRate(), 22050);

    // Cancelled: the next chooser started from the choice, which stays.
    script.answer.clear();
    EXPECT_EQ(ctrl->ChooseAcmFormat(0, ""), ErrChooserCancelled);
    EXPECT_EQ(ctrl->LastError(), ErrChooserCancelled);
    EXPECT_EQ(script.restrictTag, 0);
    EXPECT_TRUE(script.hadInitial);
    EXPECT_EQ(script.initial, ima);
    EXPECT_TRUE(std::equal(ima.begin(), ima.end(), ctrl->AcmFormat().begin()));

    // Unusable: the recording device refuses its PCM side.
    script.answer = OfferedFormat(0x31, 8000, 1).Bytes();
    ASSERT_EQ(ctrl->PutRecordDevice(3), S_OK);
    EXPECT_EQ(ctrl->ChooseAcmFormat(0, ""), ErrFormatUnusable);
    EXPECT_TRUE(std::equal(ima.begin(), ima.end(), ctrl->AcmFormat().begin()));
    ASSERT_EQ(ctrl->PutRecordDevice(-1), S_OK);

    // A chooser answer that claims more bytes than it gives counts as cancelled.
    script.answer = WithField16(ima, 16, 10);
    EXPECT_EQ(ctrl->ChooseAcmFormat(0, ""), ErrChooserCancelled);

    // MPEG Layer-3 is stored with cbSize 12 and written as a 30-byte "fmt " body.
    FormatRecord mp3 = OfferedFormat(0x55, 44100, 2, 16000);
    mp3.extra.resize(16);
    script.answer = mp3.Bytes();
    EXPECT_EQ(ctrl->ChooseSpecificAcmFormat(0, "MP3", 0x55), ErrNone);
    EXPECT_EQ(DecodeWaveFormat(ctrl->AcmFormat()).cbSize, 12);
    ASSERT_EQ(ctrl->PutBitsPerSample(FormatCompressed), S_OK);
    ASSERT_EQ(ctrl->OpenNewFile(Path("new.wav")), ErrNone);
    EXPECT_EQ(ctrl->NumChannels(), 2);
    EXPECT_EQ(ctrl->SampleRate(), 44100);
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    const auto bytes = ReadAll(Path("new.wav"));
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(Le32At(bytes, 16), 30u);
    EXPECT_EQ(TextAt(bytes, 50), "fact");
    EXPECT_EQ(TextAt(bytes, 62), "data");

    Kora486SetFormatChooser(nullptr, nullptr);
    EXPECT_EQ(ctrl->ChooseSpecificAcmFormat(0, "", 0x55), ErrChooserCancelled);
}

TEST_F(Kora486CtrlCompressedFilesTest, FormatTexts) {
    std::string text;
    EXPECT_EQ(ctrl->GetAcmFormatAsString(text), ErrNone);
    EXPECT_EQ(text, "[Not Set]");
    EXPECT_EQ(ctrl->GetCurrentFormatAsString(text), ErrWrongState);
    EXPECT_EQ(text, "[Unavailable]");

    Hold(WithField16(OfferedFormat(0x11, 8000, 1).Bytes(), 0, 0x1234));
    EXPECT_EQ(ctrl->GetAcmFormatAsString(text), ErrFormatText);
    EXPECT_EQ(text, "[Unavailable]");

    const std::vector<uint8_t> gsm = OfferedFormat(0x31, 8000, 1).Bytes();
    Hold(gsm);
    EXPECT_EQ(ctrl->GetAcmFormatAsString(text), ErrNone);
    EXPECT_EQ(text, Described(gsm));
    EXPECT_EQ(text.rfind("GSM 6.10: ", 0), 0u) << text;

    UseFormat(FormatCompressed, 1, 8000);
    ASSERT_EQ(ctrl->OpenNewFile(Path("gsm.wav")), ErrNone);
    EXPECT_EQ(ctrl->GetCurrentFormatAsString(text), ErrNone);
    EXPECT_EQ(text, Described(gsm));

    ASSERT_EQ(ctrl->Reset(), ErrNone);
    UseFormat(FormatMuLaw, 1, 8000);
    ASSERT_EQ(ctrl->OpenNewFile(Path("mulaw.wav")), ErrNone);
    EXPECT_EQ(ctrl->GetCurrentFormatAsString(text), ErrNone);
    const auto mulaw = EncodeWaveFormat(ctrl->State().Layout.WaveFormat);
    EXPECT_EQ(text, Described({mulaw.begin(), mulaw.end()}));
}

// New compressed WAV files: "fmt " with 18 + cbSize bytes, a fact chunk whatever the tag, the
// format properties from the compressed format, and the conversion released at close.
TEST_F(Kora486CtrlCompressedFilesTest, NewCompressedWavFiles) {
    WaveFormatEx pcmRecord{WaveFormatPcm, 2, 22050, 88200, 4, 16, 0};
    const auto pcmBytes = EncodeWaveFormat(pcmRecord);
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        size_t fmtSize;
    };
    const Case cases[] = {
        {"IMA ADPCM", OfferedFormat(0x11, 8000, 1).Bytes(), 20},
        {"MS ADPCM", OfferedFormat(0x02, 22050, 2).Bytes(), 50},
        {"GSM 6.10", OfferedFormat(0x31, 8000, 1).Bytes(), 20},
        {"MPEG Layer-3", OfferedFormat(0x55, 44100, 2, 16000).Bytes(), 30},
        {"PCM as a compressed format", {pcmBytes.begin(), pcmBytes.end()}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx format = DecodeWaveFormat(c.format);
        UseFormat(FormatCompressed, format.channels == 1 ? 2 : 1, 48000);
        Hold(c.format);
        ASSERT_EQ(ctrl->OpenNewFile(Path("new.wav")), ErrNone);
        EXPECT_EQ(ctrl->BitsPerSample(), FormatCompressed);
        EXPECT_EQ(ctrl->NumChannels(), format.channels);
        EXPECT_EQ(ctrl->SampleRate(), static_cast<int32_t>(format.samplesPerSec));
        const RecorderState& s = ctrl->State();
        EXPECT_EQ(s.Layout.AcmActive, 1);
        EXPECT_EQ(s.Layout.HasFactChunk, 1);
        EXPECT_EQ(s.Layout.WaveFormat.formatTag, WaveFormatPcm);
        EXPECT_EQ(s.Layout.Conversion.AcmFileFormat.size(), c.fmtSize);
        EXPECT_EQ(ctrl->NumSamples(), 0);
        EXPECT_EQ(ctrl->TotalTime(), 0.0);

        ASSERT_EQ(ctrl->Reset(), ErrNone);
        EXPECT_EQ(s.Layout.AcmActive, 0);
        EXPECT_FALSE(s.Layout.Conversion.IsSetUp()) << "released at close";
        const auto bytes = ReadAll(Path("new.wav"));
        const size_t fact = 20 + c.fmtSize;
        ASSERT_EQ(bytes.size(), fact + 12 + 8);
        EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(Le32At(bytes, 16), c.fmtSize);
        EXPECT_EQ(TextAt(bytes, fact), "fact");
        EXPECT_EQ(Le32At(bytes, fact + 8), 0u);
        EXPECT_EQ(TextAt(bytes, fact + 12), "data");
        EXPECT_EQ(Le32At(bytes, fact + 16), 0u);
        if (format.formatTag == WaveFormatPcm) {
            EXPECT_EQ(bytes[36] | bytes[37], 0) << "cbSize 0";
            EXPECT_EQ(bytes[34], 16) << "bits from the byte rate";
        } else {
            EXPECT_TRUE(std::equal(c.format.begin(), c.format.end(), bytes.begin() + 20));
        }
    }
}

// WAV files whose data was encoded by the system's codecs open as compressed files: the format
// properties and AcmFormat from the "fmt " chunk, NumSamples from "fact" or from whole blocks,
// times at the compressed rate; closing them changes nothing.
TEST_F(Kora486CtrlCompressedFilesTest, OpensCompressedWavFiles) {
    struct Case {
        const char* name;
        FormatRecord format;
        std::optional<uint32_t> fact;
    };
    const Case cases[] = {
        {"IMA ADPCM", OfferedFormat(0x11, 8000, 1), std::nullopt},
        {"IMA ADPCM stereo with fact", OfferedFormat(0x11, 44100, 2), 44100},
        {"MS ADPCM", OfferedFormat(0x02, 22050, 2), std::nullopt},
        {"GSM 6.10 with fact", OfferedFormat(0x31, 8000, 1), 8000},
        {"MPEG Layer-3 in WAV", OfferedFormat(0x55, 44100, 2, 16000), std::nullopt},
        {"MPEG Layer-3 in WAV with fact", OfferedFormat(0x55, 22050, 1), 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = CompressedSecond(c.format);
        ASSERT_FALSE(data.empty());
        const std::vector<uint8_t> body = c.format.Bytes();
        const std::vector<uint8_t> file = CompressedWav(body, data, c.fact);
        UseFormat(FormatPcm16, c.format.header.channels == 1 ? 2 : 1, 48000);
        ASSERT_EQ(OpenBytes("in.wav", file), ErrNone);

        const WaveFormatEx& h = c.format.header;
        // Frames per block: the codec's own count where the format states it, else from the
        // byte rate (MP3).
        const uint32_t own = CodecManager::System().FramesPerBlock(body);
        const double perBlock =
            own > 0 ? double(own) : double(h.samplesPerSec) / h.avgBytesPerSec * h.blockAlign;
        const int32_t frames =
            c.fact ? int32_t(*c.fact)
                   : int32_t(std::trunc(double(data.size() / h.blockAlign) * perBlock + 0.5));
        EXPECT_EQ(ctrl->BitsPerSample(), FormatCompressed);
        EXPECT_EQ(ctrl->NumChannels(), h.channels);
        EXPECT_EQ(ctrl->SampleRate(), int32_t(h.samplesPerSec));
        // The stored format only grows: a longer one held before keeps its tail.
        ASSERT_GE(ctrl->AcmFormat().size(), body.size());
        EXPECT_TRUE(std::equal(body.begin(), body.end(), ctrl->AcmFormat().begin()));
        EXPECT_EQ(ctrl->State().Layout.Conversion.AcmFileFormat, body);
        EXPECT_EQ(ctrl->State().Layout.AcmActive, 1);
        EXPECT_EQ(ctrl->NumSamples(), frames);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), frames);
        EXPECT_DOUBLE_EQ(ctrl->TotalTime(), frames / double(h.samplesPerSec));
        EXPECT_NEAR(ctrl->TotalTime(), 1.0, 0.15) << "one second was encoded";
        std::string text;
        EXPECT_EQ(ctrl->GetCurrentFormatAsString(text), ErrNone);
        EXPECT_EQ(text, Described(body));

        ASSERT_EQ(ctrl->Reset(), ErrNone);
        EXPECT_EQ(ReadAll(Path("in.wav")), file) << "opening and closing changes nothing";
        EXPECT_EQ(ctrl->BitsPerSample(), FormatCompressed) << "kept after close";
    }
}

TEST_F(Kora486CtrlCompressedFilesTest, PlayOnlyFilesGetOnlyADecodeStream) {
    const FormatRecord gsm = OfferedFormat(0x31, 8000, 1);
    const auto file = CompressedWav(gsm.Bytes(), CompressedSecond(gsm));
    ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
    ASSERT_EQ(OpenBytes("gsm.wav", file), ErrNone);
    const ConversionState& conversion = ctrl->State().Layout.Conversion;
    EXPECT_TRUE(conversion.PlayOnly);
    EXPECT_GT(conversion.DecodeSourceBytes, 0u);
    EXPECT_EQ(conversion.EncodedBufferBytes, 0u);
    EXPECT_TRUE(conversion.EncodeHeader.source.empty());
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    EXPECT_EQ(ReadAll(Path("gsm.wav")), file);
}

// A bare MPEG Layer-3 stream (DataOnly 2) takes its format from its first frame; a data-only
// file with a compressed AcmFormat (DataOnly 1) takes the held one.
TEST_F(Kora486CtrlCompressedFilesTest, DataOnlyCompressedFiles) {
    const FormatRecord mp3 = OfferedFormat(0x55, 44100, 2, 16000);
    const std::vector<uint8_t> frames = CompressedSecond(mp3);
    ASSERT_GT(frames.size(), 4u);
    ASSERT_EQ(frames[0], 0xFF) << "the encoder's stream starts with a frame";

    UseFormat(FormatPcm16, 1, 8000);
    ASSERT_EQ(ctrl->PutDataOnly(2), S_OK);
    ASSERT_EQ(OpenBytes("bare.mp3", frames), ErrNone);
    EXPECT_EQ(ctrl->BitsPerSample(), FormatCompressed);
    EXPECT_EQ(ctrl->NumChannels(), 2);
    EXPECT_EQ(ctrl->SampleRate(), 44100);
    const std::vector<uint8_t> held = ctrl->AcmFormat();
    ASSERT_EQ(held.size(), 30u);
    const WaveFormatEx format = DecodeWaveFormat(held);
    EXPECT_EQ(format.formatTag, WaveFormatMpegLayer3);
    EXPECT_EQ(format.avgBytesPerSec, 16000u);
    EXPECT_EQ(format.cbSize, 12);
    EXPECT_EQ(ReadLe16(held.data() + 24), 417) << "nBlockSize of 128 kbit/s at 44100 Hz";
    const double perBlock = 44100.0 / 16000.0;
    EXPECT_EQ(ctrl->NumSamples(), int32_t(std::trunc(double(frames.size()) * perBlock + 0.5)));
    EXPECT_EQ(ctrl->State().Layout.DataChunk.size, frames.size());
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    EXPECT_EQ(ReadAll(Path("bare.mp3")), frames);

    // A new data-only MP3 file from the held format stays empty.
    ASSERT_EQ(ctrl->OpenNewFile(Path("new.mp3")), ErrNone);
    EXPECT_EQ(ctrl->State().Layout.AcmActive, 1);
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    EXPECT_EQ(ReadAll(Path("new.mp3")).size(), 0u);

    // DataOnly 1 with IMA ADPCM: 3 whole blocks of 505 frames and a part of one.
    const FormatRecord ima = OfferedFormat(0x11, 8000, 1);
    ASSERT_EQ(ima.header.blockAlign, 256);
    Hold(ima.Bytes());
    ASSERT_EQ(ctrl->PutDataOnly(1), S_OK);
    ASSERT_EQ(OpenBytes("raw.ima", std::vector<uint8_t>(3 * 256 + 100, 0)), ErrNone);
    EXPECT_EQ(ctrl->NumSamples(), 3 * 505);
    EXPECT_EQ(ctrl->NumChannels(), 1);
    EXPECT_EQ(ctrl->SampleRate(), 8000);

    // DataOnly 1 with compressed BitsPerSample but nothing usable held.
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    Hold(WithField16(ima.Bytes(), 0, 0x1234));
    EXPECT_EQ(OpenBytes("raw.ima", std::vector<uint8_t>(256, 0)), ErrFormatUnusable);
}

// Positions and cuts in a compressed file fall on whole blocks: GSM 6.10 at 8000 Hz has 320
// frames in each 65-byte block.
TEST_F(Kora486CtrlCompressedFilesTest, PositionsAndCutsFallOnWholeBlocks) {
    const FormatRecord gsm = OfferedFormat(0x31, 8000, 1);
    ASSERT_EQ(gsm.header.blockAlign, 65);
    ASSERT_EQ(gsm.header.avgBytesPerSec, 1625u);
    std::vector<uint8_t> data(10 * 65);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i / 65);  // each block holds its number
    }
    const size_t dataOffset = 20 + 20 + 8;
    const auto Blocks = [&](const std::vector<uint8_t>& file, size_t count) {
        std::vector<uint8_t> numbers;
        for (size_t b = 0; b < count; ++b) {
            numbers.push_back(file.at(dataOffset + b * 65 + 10));
        }
        return numbers;
    };
    ASSERT_EQ(OpenBytes("blocks.wav", CompressedWav(gsm.Bytes(), data)), ErrNone);
    ASSERT_EQ(ctrl->NumSamples(), 3200);

    struct Move {
        int32_t to;
        int32_t expected;
    };
    const Move moves[] = {{0, 0},       {319, 0},   {320, 320},    {500, 320},
                          {3199, 2880}, {-1, 3200}, {99999, 3200}, {960, 960}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.to);
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(m.to), S_OK);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), m.expected);
    }
    EXPECT_DOUBLE_EQ(ctrl->CurrentTimePosition(), 960 / 8000.0);
    EXPECT_DOUBLE_EQ(ctrl->TotalTime(), 0.4);
    ASSERT_EQ(ctrl->PutCurrentTimePosition(0.1), S_OK);  // 800 frames: block 2
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 640);

    // 200 frames are one block; 150 are none (the frames after the cut move onto themselves).
    ASSERT_EQ(ctrl->DeleteSamples(200), ErrNone);
    EXPECT_EQ(ctrl->NumSamples(), 2880);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 640);
    ASSERT_EQ(ctrl->DeleteSamples(150), ErrNone);
    EXPECT_EQ(ctrl->NumSamples(), 2880);
    ASSERT_EQ(ctrl->DeleteTime(0.1), ErrNone);  // 800 frames: three blocks
    EXPECT_EQ(ctrl->NumSamples(), 1920);
    ASSERT_EQ(ctrl->Reset(), ErrNone);

    auto file = ReadAll(Path("blocks.wav"));
    ASSERT_EQ(TextAt(file, dataOffset - 8), "data");
    EXPECT_EQ(Le32At(file, dataOffset - 4), 6u * 65);
    EXPECT_EQ(Blocks(file, 6), (std::vector<uint8_t>{0, 1, 6, 7, 8, 9}));
    EXPECT_EQ(file.size(), dataOffset + data.size()) << "the cut file keeps its length";

    // A cut to the end, then RePack shortens the file and opens it again as a compressed file
    // at the same place.
    ASSERT_EQ(ctrl->OpenExistingOrNewFile(Path("blocks.wav")), ErrNone);
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(1600), S_OK);
    ASSERT_EQ(ctrl->DeleteSamples(1000), ErrNone);
    EXPECT_EQ(ctrl->NumSamples(), 1600);
    ASSERT_EQ(ctrl->PutCurrentSamplePosition(960), S_OK);
    ASSERT_EQ(ctrl->RePack(), ErrNone);
    EXPECT_EQ(ctrl->State().Layout.AcmActive, 1);
    EXPECT_EQ(ctrl->NumSamples(), 1600);
    EXPECT_EQ(ctrl->CurrentSamplePosition(), 960);
    ASSERT_EQ(ctrl->Reset(), ErrNone);
    file = ReadAll(Path("blocks.wav"));
    EXPECT_EQ(file.size(), dataOffset + 5 * 65 + 1) << "an odd data chunk gets its pad byte";
    EXPECT_EQ(Le32At(file, 4), file.size() - 8);
    EXPECT_EQ(Blocks(file, 5), (std::vector<uint8_t>{0, 1, 6, 7, 8}));
}

// Recorded through the engine, data-only compressed files open again with the frames recorded
// and play them: a bare MP3 stream from its first frame, IMA ADPCM from the held format.
TEST_F(Kora486CtrlCompressedFilesTest, RecordedDataOnlyFilesOpenAgainAndPlay) {
    struct Case {
        const char* name;
        FormatRecord format;
        int16_t dataOnly;
    };
    const Case cases[] = {
        {"bare MPEG Layer-3", OfferedFormat(0x55, 44100, 2, 16000), 2},
        {"IMA ADPCM", OfferedFormat(0x11, 8000, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("recorded.raw");
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        ASSERT_EQ(ctrl->PutDataOnly(c.dataOnly), S_OK);
        Hold(c.format.Bytes());
        ASSERT_EQ(ctrl->PutBitsPerSample(FormatCompressed), S_OK);
        ASSERT_EQ(ctrl->OpenNewFile(path), ErrNone);
        Record(5);
        ASSERT_EQ(ctrl->LastError(), ErrNone);
        const int32_t recorded = ctrl->NumSamples();
        ASSERT_GT(recorded, 0);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        const auto bytes = ReadAll(path);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.size() % c.format.header.blockAlign, 0u) << "whole blocks only";

        ASSERT_EQ(ctrl->OpenExistingOrNewFile(path), ErrNone);
        EXPECT_EQ(ctrl->NumSamples(), recorded);
        const WaveFormatEx held = DecodeWaveFormat(ctrl->AcmFormat());
        EXPECT_EQ(held.formatTag, c.format.header.formatTag);
        EXPECT_EQ(held.channels, c.format.header.channels);
        EXPECT_EQ(held.samplesPerSec, c.format.header.samplesPerSec);
        EXPECT_EQ(held.avgBytesPerSec, c.format.header.avgBytesPerSec);

        ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        played->Clear();
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        PlayToTheEnd();
        EXPECT_EQ(ctrl->LastError(), ErrNone);
        const double playedFrames =
            double(played->Bytes().size()) / ctrl->State().Layout.WaveFormat.blockAlign;
        EXPECT_NEAR(playedFrames, recorded, 3 * 1152);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        EXPECT_EQ(ReadAll(path), bytes) << "playing changes nothing";
    }
}

// The whole data decoded in one go by the system's codecs: what playing it must give.
std::vector<uint8_t> DecodedWhole(const FormatRecord& format, const std::vector<uint8_t>& data) {
    const FormatRecord pcm =
        FormatRecord::Pcm(format.header.channels, format.header.samplesPerSec, 16);
    return testing::RunStream(CodecManager::System(), format, pcm, data,
                              static_cast<uint32_t>(data.size()))
        .value_or(std::vector<uint8_t>{});
}

FormatRecord WithByteRate(FormatRecord format, uint32_t avgBytesPerSec) {
    format.header.avgBytesPerSec = avgBytesPerSec;
    return format;
}

// ADPCM blocks longer than a device buffer (ffmpeg's 1024-byte blocks at 8 and 16 kHz, 2041 or
// 2036 frames), whatever byte rate the record states: the file opens, counts the frames of its
// blocks, enters a position at the start of its block and plays from there exactly what the
// blocks hold; a recording in the format states the frames its blocks hold.
TEST_F(Kora486CtrlCompressedFilesTest, BlocksLongerThanABufferOpenPlayAndRecord) {
    struct Case {
        const char* name;
        FormatRecord format;
        int32_t framesPerBlock;
    };
    const Case cases[] = {
        {"IMA ADPCM 8000 Hz, byte rate 16000 as ffmpeg writes it",
         WithByteRate(ImaAdpcmDriver::Format(1, 8000, 1024), 16000), 2041},
        {"IMA ADPCM 16000 Hz", ImaAdpcmDriver::Format(1, 16000, 1024), 2041},
        {"MS ADPCM 8000 Hz, byte rate 16000",
         WithByteRate(MsAdpcmDriver::Format(1, 8000, 1024), 16000), 2036},
        {"MS ADPCM 11025 Hz stereo", MsAdpcmDriver::Format(2, 11025, 2048), 2036},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.format.header;
        const std::vector<uint8_t> data = CompressedSecond(c.format);
        ASSERT_EQ(data.size() % h.blockAlign, 0u);
        const auto blocks = static_cast<int32_t>(data.size() / h.blockAlign);
        ASSERT_GE(blocks, 4);
        const std::vector<uint8_t> decoded = DecodedWhole(c.format, data);
        const uint32_t frameBytes = 2u * h.channels;
        ASSERT_EQ(decoded.size(), size_t(blocks) * c.framesPerBlock * frameBytes);

        // Without a fact chunk the blocks count; with one, its value does.
        ASSERT_EQ(OpenBytes("long.wav", CompressedWav(c.format.Bytes(), data)), ErrNone);
        EXPECT_EQ(ctrl->NumSamples(), blocks * c.framesPerBlock);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        ASSERT_EQ(OpenBytes("long.wav", CompressedWav(c.format.Bytes(), data, h.samplesPerSec)),
                  ErrNone);
        EXPECT_EQ(ctrl->NumSamples(), int32_t(h.samplesPerSec));

        // Played from the start: every block, whole.
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        played->Clear();
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        PlayToTheEnd();
        EXPECT_EQ(ctrl->LastError(), ErrNone);
        EXPECT_EQ(played->Bytes(), decoded);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), int32_t(h.samplesPerSec));

        // A position inside the third block enters at its start and plays from there.
        const int32_t third = 2 * c.framesPerBlock;
        ASSERT_EQ(ctrl->PutCurrentSamplePosition(third + c.framesPerBlock / 2), S_OK);
        EXPECT_EQ(ctrl->CurrentSamplePosition(), third);
        played->Clear();
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        PlayToTheEnd();
        EXPECT_EQ(
            played->Bytes(),
            std::vector<uint8_t>(decoded.begin() + ptrdiff_t(third) * frameBytes, decoded.end()));
        ASSERT_EQ(ctrl->Reset(), ErrNone);

        // Recorded in the format: whole blocks, and the fact value is their frames.
        Hold(c.format.Bytes());
        ASSERT_EQ(ctrl->PutBitsPerSample(FormatCompressed), S_OK);
        ASSERT_EQ(ctrl->OpenNewFile(Path("recorded.wav")), ErrNone);
        Record(25);
        ASSERT_EQ(ctrl->LastError(), ErrNone);
        const int32_t recorded = ctrl->NumSamples();
        EXPECT_EQ(recorded % c.framesPerBlock, 0);
        EXPECT_GE(recorded, int32_t(h.samplesPerSec) * 5 / 2);
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        const auto file = ReadAll(Path("recorded.wav"));
        const std::vector<uint8_t> written = ChunkBody(file, "data");
        const std::vector<uint8_t> fact = ChunkBody(file, "fact");
        ASSERT_EQ(fact.size(), 4u);
        EXPECT_EQ(written.size() % h.blockAlign, 0u);
        EXPECT_EQ(ReadLe32(fact.data()), written.size() / h.blockAlign * c.framesPerBlock);
        EXPECT_EQ(int32_t(ReadLe32(fact.data())), recorded);
    }
}

// A position the control reports reads back unchanged when written, and RePack leaves it where
// it was: a block's start, counted in the codec's own frames per block (505, not the 505.055 of
// the byte rate), and the end of the sound, wherever its last block ends.
TEST_F(Kora486CtrlCompressedFilesTest, ReportedPositionsReadBackUnchanged) {
    struct Case {
        const char* name;
        FormatRecord format;
        int32_t framesPerBlock;
    };
    const Case cases[] = {
        {"IMA ADPCM 8000 Hz", OfferedFormat(0x11, 8000, 1), 505},
        {"IMA ADPCM 44100 Hz stereo", ImaAdpcmDriver::Format(2, 44100, 2048), 2041},
        {"MS ADPCM 44100 Hz stereo", MsAdpcmDriver::Format(2, 44100, 2048), 2036},
        {"GSM 6.10", OfferedFormat(0x31, 8000, 1), 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = CompressedSecond(c.format);
        // A fact value inside the last block; bytes after the RIFF chunk for RePack to cut.
        const auto blocks = static_cast<int32_t>(data.size() / c.format.header.blockAlign);
        const int32_t end = (blocks - 1) * c.framesPerBlock + c.framesPerBlock / 3;
        std::vector<uint8_t> file = CompressedWav(c.format.Bytes(), data, uint32_t(end));
        file.insert(file.end(), 100, 0x55);
        ASSERT_EQ(OpenBytes("positions.wav", file), ErrNone);
        ASSERT_EQ(ctrl->NumSamples(), end);

        ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
        ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
        ASSERT_EQ(devices.CompleteOutputBuffers(3), 3u);
        ctrl->Stop();
        const int32_t reported = ctrl->CurrentSamplePosition();
        ASSERT_GT(reported, 0);
        EXPECT_EQ(reported % c.framesPerBlock, 0) << reported;
        for (const int32_t position : {reported, end, c.framesPerBlock * 3}) {
            SCOPED_TRACE(position);
            ASSERT_EQ(ctrl->PutCurrentSamplePosition(position), S_OK);
            EXPECT_EQ(ctrl->CurrentSamplePosition(), position);
            ASSERT_EQ(ctrl->RePack(), ErrNone);
            EXPECT_EQ(ctrl->CurrentSamplePosition(), position);
            EXPECT_EQ(ctrl->NumSamples(), end);
        }
        ASSERT_EQ(ctrl->Reset(), ErrNone);
        EXPECT_EQ(ReadAll(Path("positions.wav")).size(), file.size() - 100);
    }
}

// A compressed WAV file's fact value is held to the frames its data holds in whole blocks, as
// PCM files are held to their data: a file cut short reports and plays what is left.
TEST_F(Kora486CtrlCompressedFilesTest, FactValueIsHeldToTheData) {
    struct Case {
        const char* name;
        FormatRecord format;
        double framesPerBlock;  // 0: the codec's own count
        size_t slack;           // frames the decoder may give fewer at the end
    };
    const Case cases[] = {
        {"IMA ADPCM", OfferedFormat(0x11, 8000, 1), 505, 0},
        {"MS ADPCM", OfferedFormat(0x02, 22050, 2), 0, 0},
        {"GSM 6.10", OfferedFormat(0x31, 8000, 1), 320, 0},
        // A cut MP3 stream loses its last, partial frame; the decoder's delay comes off too.
        {"MPEG Layer-3 in WAV", OfferedFormat(0x55, 44100, 2, 16000), 44100.0 / 16000,
         2 * 1152 + 1105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveFormatEx& h = c.format.header;
        const double perBlock =
            c.framesPerBlock > 0 ? c.framesPerBlock
                                 : double(CodecManager::System().FramesPerBlock(c.format.Bytes()));
        ASSERT_GT(perBlock, 0.0);
        std::vector<uint8_t> data = CompressedSecond(c.format);
        // Cut to about a quarter, in the middle of a block.
        const size_t kept = data.size() / 4 / h.blockAlign * h.blockAlign + h.blockAlign / 2;
        data.resize(kept);
        const auto present =
            static_cast<int32_t>(std::trunc(double(kept / h.blockAlign) * perBlock + 0.5));
        for (const uint32_t fact : {h.samplesPerSec, uint32_t(present - 1)}) {
            SCOPED_TRACE(fact);
            ASSERT_EQ(ctrl->PutPlayOnly(1), S_OK);
            ASSERT_EQ(OpenBytes("cut.wav", CompressedWav(c.format.Bytes(), data, fact)), ErrNone);
            const int32_t expected = std::min(int32_t(fact), present);
            EXPECT_EQ(ctrl->NumSamples(), expected);
            EXPECT_DOUBLE_EQ(ctrl->TotalTime(), expected / double(h.samplesPerSec));
            ASSERT_EQ(ctrl->PutCurrentSamplePosition(0), S_OK);
            played->Clear();
            ASSERT_EQ(ctrl->StartPlayback(), ErrNone);
            PlayToTheEnd();
            EXPECT_EQ(ctrl->LastError(), ErrNone);
            const size_t playedFrames = played->Size() / (2u * h.channels);
            EXPECT_EQ(size_t(ctrl->CurrentSamplePosition()),
                      std::min(playedFrames, size_t(expected)));
            EXPECT_GE(playedFrames + c.slack, size_t(expected));
            ASSERT_EQ(ctrl->Reset(), ErrNone);
            ASSERT_EQ(ctrl->PutPlayOnly(0), S_OK);
        }
    }
}

}  // namespace
}  // namespace kora486
