#include "surface/Kora486Ctrl.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "files/CompressedFormat.h"
#include "files/MpegFrame.h"
#include "files/MpegStream.h"
#include "files/Repack.h"
#include "format/SampleFormat.h"
#include "format/WaveFormatExtensible.h"
#include "format/WaveFormatRecord.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/shell/DesktopMixer.h"
#include "platform/shell/TemporaryFiles.h"

namespace kora486 {

namespace {

// The versioned ProgID every refusal names as its source.
constexpr const char* ControlProgId = "KORA486.KORA486Ctrl.1";

// Data-only MPEG files are recognised by a frame header within their first bytes.

}  // namespace

Kora486Ctrl::Kora486Ctrl(SoundDeviceService& devices)
    : devices_(devices), engine_(state_, devices, notifyWindow_) {
    // The window exists before the engine, which posts to it.
    window_ = CreateMessageWindow(notifyWindow_,
                                  [this](const Message& message) { HandleNotifyMessage(message); });
    hasEngine_ = engine_.Start();
}

Kora486Ctrl::~Kora486Ctrl() {
    Reset();
    // What the last stop posted dies with the window: no event fires from a control going away.
    DestroyMessageWindow(window_);
    notifyWindow_.Close();
    engine_.End();
}

size_t Kora486Ctrl::DispatchNotifications() {
    size_t handled = 0;
    while (const std::optional<Message> message = notifyWindow_.Peek()) {
        HandleNotifyMessage(*message);
        ++handled;
    }
    return handled;
}

void Kora486Ctrl::HandleNotifyMessage(const Message& message) {
    if (message.id != EngineNotifyMessage) {
        return;
    }
    if (message.lParam != 0) {
        // The engine posts a stop just before it sets Status back to 2. The host hears of it once
        // that is done, so the file can be finished and a handler may start the next run.
        WaitUntilReached(state_.StopsFinished, static_cast<uint32_t>(message.lParam));
    }
    OnEngineNotify(static_cast<int32_t>(message.wParam));
}

void Kora486Ctrl::OnEngineNotify(int32_t code) {
    // The state is read as it is now, not as it was when the engine posted.
    switch (code) {
        case NotifyRecordingStopped: {
            // Sizes that cannot be written lose the recording as surely as a failed write, and an
            // insert that could not go in must be heard of even after a stop at the limit.
            const ErrorCode finished = FinishRecordingFile();
            state_.VoxPaused.store(0);
            int16_t stopError = state_.StopError.load();
            if (finished != ErrNone) {
                stopError = Fail(ErrRecordWrite);
            }
            if (events_) {
                events_->RecordingStopped(stopError);
            }
            break;
        }
        case NotifyPlaybackStopped:
            if (events_) {
                events_->PlaybackStopped(state_.StopError.load());
            }
            break;
        case NotifyLevels:
            view_.InvalidateLevels();
            if (events_) {
                // The event reports an overload for the buffer it happened in only; the meter's
                // segment stays lit while the hold lasts.
                events_->NewLevelValues(
                    state_.LeftLevel.load(),
                    state_.LeftOverloadHold.load() >= OverloadHoldFresh ? 1 : 0,
                    state_.RightLevel.load(),
                    state_.RightOverloadHold.load() >= OverloadHoldFresh ? 1 : 0);
            }
            break;
        case NotifyVoxState:
            if (state_.Status.load() == StatusRecording && events_) {
                events_->NewVoxState(state_.VoxPaused.load());
            }
            break;
        default:
            break;
    }
}

bool Kora486Ctrl::IsFileOpen() const {
    const int16_t status = state_.Status.load();
    return status != StatusNotInitialised && status != StatusReady;
}

int16_t Kora486Ctrl::Fail(ErrorCode code) {
    state_.LastError.store(code);
    return code;
}

HResult Kora486Ctrl::ReportPropertyError(const std::string& description) {
    propertyError_ = description;
    ComPtr<ICreateErrorInfo> create;
    if (Succeeded(CreateErrorInfo(create.Put()))) {
        create->SetGUID(GUID_NULL);
        create->SetSource(ControlProgId);
        create->SetDescription(description.c_str());
        ComPtr<IErrorInfo> info;
        if (Succeeded(create->QueryInterface(IID_IErrorInfo, info.PutVoid()))) {
            SetErrorInfo(0, info.Get());
        }
    }
    return DISP_E_EXCEPTION;
}

MeterReading Kora486Ctrl::Meter() const {
    MeterReading meter;
    meter.backColor = backColor_;
    meter.lowColor = lowColor_;
    meter.midColor = midColor_;
    meter.highColor = highColor_;
    meter.numSegments = numSegments_;
    meter.orientation = orientation_;
    meter.style = style_;
    meter.numChannels = numChannels_;
    meter.leftLevel = state_.LeftLevel.load();
    meter.rightLevel = state_.RightLevel.load();
    meter.leftOverload = state_.LeftOverload.load();
    meter.rightOverload = state_.RightOverload.load();
    return meter;
}

int16_t Kora486Ctrl::LastError() {
    return state_.LastError.exchange(ErrNone);
}

int16_t Kora486Ctrl::Reset() {
    if (!hasEngine_) {
        return Fail(ErrNoEngine);
    }
    switch (state_.Status.load()) {
        case StatusNotInitialised:
            state_.LeftLevel.store(SilenceLevel);
            state_.RightLevel.store(SilenceLevel);
            state_.LeftOverload.store(0);
            state_.RightOverload.store(0);
            Publish(state_.Status, static_cast<int16_t>(StatusReady));
            RequestRedraw();  // the meter goes dark
            [[fallthrough]];
        case StatusReady:
            return ProbeRecordFormat();
        case StatusFileOpen:
            // The file is closed whether or not what it holds could all be written.
            if (const ErrorCode result = CloseRecordingFile(); result != ErrNone) {
                return Fail(result);
            }
            return ErrNone;
        default:
            Stop();
            Publish(state_.Status, static_cast<int16_t>(StatusFileOpen));
            return Reset();
    }
}

int16_t Kora486Ctrl::ProbeRecordFormat() {
    if (bitsPerSample_ == FormatCompressed) {
        return ErrNone;
    }
    // G.711 files are recorded from 16-bit devices.
    const uint16_t bits = (bitsPerSample_ == FormatALaw || bitsPerSample_ == FormatMuLaw)
                              ? 16
                              : static_cast<uint16_t>(bitsPerSample_);
    WaveFormatEx probe;
    probe.formatTag = WaveFormatPcm;
    probe.channels = static_cast<uint16_t>(numChannels_);
    probe.samplesPerSec = static_cast<uint32_t>(sampleRate_);
    probe.blockAlign = static_cast<uint16_t>(probe.channels * (bits / 8));
    probe.avgBytesPerSec = probe.samplesPerSec * probe.blockAlign;
    probe.bitsPerSample = bits;
    if (devices_.QueryInputFormat(WaveMapper, probe) != MmNoError) {
        return Fail(ErrDeviceFormat);
    }
    return ErrNone;
}

void Kora486Ctrl::Stop() {
    if (state_.Status.load() == StatusRecording) {
        engine_.StopRecording();
    }
    if (state_.Status.load() == StatusPlaying) {
        engine_.StopPlayback();
    }
}

int16_t Kora486Ctrl::StartRecording() {
    if (state_.PlayOnly != 0) {
        return Fail(ErrPlayOnly);
    }
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    const int32_t limit = state_.RecordLimit.load();
    if (limit > 0 && state_.RecordedSamples.load() >= limit) {
        return Fail(ErrRecordLimit);
    }
    FinishRecordingFile();
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    state_.VoxPaused.store(0);
    state_.VoxQuietCount.store(0);
    insertRecording_ = state_.Insert.load() != 0;
    if (const ErrorCode result = engine_.StartRecording(); result != ErrNone) {
        return Fail(result);
    }
    file_.MarkRecorded();
    return ErrNone;
}

int16_t Kora486Ctrl::StartPlayback() {
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    FinishRecordingFile();
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    if (const ErrorCode result = engine_.StartPlayback(); result != ErrNone) {
        return Fail(result);
    }
    return ErrNone;
}

int16_t Kora486Ctrl::OpenNewFile(const std::string& filename) {
    if (state_.PlayOnly != 0) {
        return Fail(ErrPlayOnly);
    }
    if (const int16_t result = Reset(); result != ErrNone) {
        return result;
    }
    return CreateNewFile(filename);
}

int16_t Kora486Ctrl::CreateNewFile(const std::string& filename) {
    const bool compressed = bitsPerSample_ == FormatCompressed;
    if (compressed) {
        if (const ErrorCode result = SetUpConversion(); result != ErrNone) {
            return Fail(result);
        }
    } else {
        state_.Layout.WaveFormat = BuildWaveFormat(static_cast<SampleFormatCode>(bitsPerSample_),
                                                   static_cast<uint16_t>(numChannels_),
                                                   static_cast<uint32_t>(sampleRate_));
    }
    if (const ErrorCode result =
            file_.Create(filename, dataOnly_ != 0, FileFormatRecord(state_.Layout), compressed);
        result != ErrNone) {
        return Fail(result);
    }
    if (compressed) {
        sampleRate_ = static_cast<int32_t>(state_.Layout.WaveFormat.samplesPerSec);
        ApplyRecordTimeLimit();
    }
    state_.FileHandle = file_.Handle();
    temporaryFile_ = 0;
    state_.NumSamples.store(0);
    state_.CurrentSamplePosition.store(0);
    state_.RecordedSamples.store(0);
    Publish(state_.Status, static_cast<int16_t>(StatusFileOpen));
    return ErrNone;
}

int16_t Kora486Ctrl::OpenTemporaryFile() {
    if (state_.PlayOnly != 0) {
        return Fail(ErrPlayOnly);
    }
    const std::optional<std::string> name = CreateUniqueTemporaryFile("TVM");
    if (!name) {
        return Fail(ErrFileOpen);
    }
    const int16_t result = OpenNewFile(*name);
    if (result == ErrNone) {
        temporaryFile_ = 1;
    } else {
        // Nobody knows the name of a temporary file that failed to open; it would be left over.
        unlink(name->c_str());
    }
    return result;
}

int16_t Kora486Ctrl::OpenExistingOrNewFile(const std::string& filename) {
    if (const int16_t result = Reset(); result != ErrNone) {
        return result;
    }
    if (RiffFile::IsDirectory(filename)) {
        // A name that is there but is no file: it cannot be opened, whatever PlayOnly says.
        return Fail(ErrFileOpen);
    }
    if (!RiffFile::Exists(filename)) {
        if (state_.PlayOnly != 0) {
            return Fail(ErrPlayOnly);
        }
        return OpenNewFile(filename);
    }
    if (const ErrorCode result = file_.Open(filename, state_.PlayOnly != 0, dataOnly_ != 0);
        result != ErrNone) {
        return Fail(result);
    }
    state_.FileHandle = file_.Handle();
    if (const ErrorCode result = dataOnly_ != 0 ? OpenDataOnlyFile() : OpenExistingFile();
        result != ErrNone) {
        DiscardFile();
        return Fail(result);
    }
    temporaryFile_ = 0;
    state_.RecordedSamples.store(0);
    state_.CurrentSamplePosition.store(state_.NumSamples.load());
    ApplyRecordTimeLimit();
    Publish(state_.Status, static_cast<int16_t>(StatusFileOpen));
    return ErrNone;
}

ErrorCode Kora486Ctrl::OpenExistingFile() {
    WavHeader header;
    if (const ErrorCode result = file_.ReadHeader(header); result != ErrNone) {
        return result;
    }
    WaveFormatEx format = DecodeWaveFormat(header.formatBody);
    if (format.formatTag == WaveFormatExtensible) {
        // Other programs wrap PCM and G.711 in the extensible record (ffmpeg does above 48 kHz).
        // The file keeps its own header, which still describes the sound written into it.
        const std::optional<WaveFormatEx> plain = PlainFormatOfExtensible(header.formatBody);
        if (!plain) {
            return ErrFormatUnusable;
        }
        format = *plain;
        const auto record = EncodeWaveFormat(format);
        header.formatBody.assign(record.begin(), record.end());
    }
    switch (format.formatTag) {
        case WaveFormatPcm:
        case WaveFormatALaw:
        case WaveFormatMuLaw: {
            // The engine moves 8- and 16-bit PCM and 8-bit G.711 codes; a body too short to
            // say its sample size describes neither.
            const bool pcm = format.formatTag == WaveFormatPcm;
            const bool usable = header.formatBody.size() >= 16 &&
                                (pcm ? (format.bitsPerSample == 8 || format.bitsPerSample == 16)
                                     : format.bitsPerSample == 8);
            if (!usable) {
                return ErrFormatUnusable;
            }
            int32_t frames = 0;
            if (const ErrorCode result = AcceptUncompressedFormat(header, state_.Layout, frames);
                result != ErrNone) {
                return result;
            }
            state_.NumSamples.store(frames);
            const SampleFormatCode g711 =
                format.formatTag == WaveFormatALaw ? FormatALaw : FormatMuLaw;
            bitsPerSample_ = pcm ? static_cast<int16_t>(format.bitsPerSample) : int16_t{g711};
            numChannels_ = static_cast<int16_t>(format.channels);
            sampleRate_ = static_cast<int32_t>(format.samplesPerSec);
            return ErrNone;
        }
        default: {
            if (!IsCompleteFormatBody(header.formatBody) || !AdoptAcmFormat(header.formatBody)) {
                return ErrFormatUnusable;
            }
            if (const ErrorCode result = SetUpConversion(); result != ErrNone) {
                return result;
            }
            bitsPerSample_ = FormatCompressed;
            sampleRate_ = static_cast<int32_t>(state_.Layout.WaveFormat.samplesPerSec);
            // The fact value counts the frames, but never more than the data's blocks hold: a
            // file cut short plays what is there.
            const int64_t present = CompressedFramesIn(state_.Layout, state_.Layout.DataChunk.size);
            const int64_t frames =
                header.hasFact ? std::min<int64_t>(header.factValue, present) : present;
            state_.NumSamples.store(static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)));
            return ErrNone;
        }
    }
}

ErrorCode Kora486Ctrl::OpenDataOnlyFile() {
    const std::optional<int64_t> length = file_.Length();
    if (!length) {
        return ErrFileOpen;
    }
    // A bare MP3 keeps its sound between its tags; any other data-only file is all sound.
    MpegStream mpeg;
    mpeg.dataBytes = *length;
    if (dataOnly_ == 2) {
        const ReadBytesAt read = [this](int64_t offset, std::span<uint8_t> out) {
            return file_.ReadAt(offset, out);
        };
        switch (MeasureMpegStream(read, *length, mpeg)) {
            case MpegStreamResult::Ok:
                break;
            case MpegStreamResult::ReadFailed:
                return ErrFileOpen;
            case MpegStreamResult::NoStream:
                return ErrFormatUnusable;
        }
        if (!AdoptAcmFormat(BuildMpegLayer3Format(mpeg.format))) {
            return ErrFormatUnusable;
        }
        bitsPerSample_ = FormatCompressed;
    }
    const int64_t usable = std::min<int64_t>(mpeg.dataBytes, UINT32_MAX);
    int64_t frames = 0;
    if (bitsPerSample_ == FormatCompressed) {
        if (const ErrorCode result = SetUpConversion(); result != ErrNone) {
            return result;
        }
        sampleRate_ = static_cast<int32_t>(state_.Layout.WaveFormat.samplesPerSec);
        if (mpeg.frames >= 0) {
            // A stream that measured itself: positions follow its average byte rate, so that
            // its last byte is its last frame.
            frames = std::min<int64_t>(mpeg.frames, INT32_MAX);
            state_.Layout.Conversion.SamplesPerBlock =
                usable > 0 ? static_cast<double>(frames) / static_cast<double>(usable) : 0.0;
        } else {
            frames = CompressedFramesIn(state_.Layout, usable);
        }
    } else {
        // PCM and G.711 data-only files are described by the format properties alone.
        state_.Layout.WaveFormat = BuildWaveFormat(static_cast<SampleFormatCode>(bitsPerSample_),
                                                   static_cast<uint16_t>(numChannels_),
                                                   static_cast<uint32_t>(sampleRate_));
        frames = usable / state_.Layout.WaveFormat.blockAlign;
    }
    file_.UseAsData(static_cast<uint32_t>(usable), static_cast<uint32_t>(mpeg.dataOffset));
    state_.NumSamples.store(static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)));
    return ErrNone;
}

ErrorCode Kora486Ctrl::CloseRecordingFile() {
    // An insert still waiting goes in first; the close then writes the sizes of what is there.
    const ErrorCode finished = FinishRecordingFile();
    ErrorCode result = ErrNone;
    if (file_.IsOpen()) {
        result = file_.Close(state_.NumSamples.load(), state_.PlayOnly != 0, temporaryFile_ != 0);
    }
    if (result == ErrNone && finished != ErrNone) {
        result = ErrFileWrite;
    }
    state_.FileHandle = nullptr;
    state_.NumSamples.store(0);
    state_.CurrentSamplePosition.store(0);
    Publish(state_.Status, static_cast<int16_t>(StatusReady));
    return result;
}

void Kora486Ctrl::DiscardFile() {
    file_.Discard();
    state_.FileHandle = nullptr;
}

ErrorCode Kora486Ctrl::FinishRecordingFile() {
    // A Reset that stopped the recording has closed the file before this runs.
    if (state_.Status.load() != StatusFileOpen) {
        return ErrNone;
    }
    ErrorCode merged = ErrNone;
    if (state_.InsertToMerge) {
        const PendingInsert insert = *std::exchange(state_.InsertToMerge, std::nullopt);
        merged = file_.MergeInsert(insert, state_.NumSamples.load());
        state_.FileHandle = file_.Handle();
        if (merged == ErrFileWrite) {
            // The recording keeps its old sound; the inserted sound stays in its own WAV file.
            state_.NumSamples.fetch_sub(insert.frames);
            state_.CurrentSamplePosition.store(insert.startFrame);
        }
        if (!file_.IsOpen()) {
            // The merged file would not open: nothing is open any more.
            state_.NumSamples.store(0);
            state_.CurrentSamplePosition.store(0);
            Publish(state_.Status, static_cast<int16_t>(StatusReady));
            return merged;
        }
    }
    int32_t numSamples = state_.NumSamples.load();
    const ErrorCode finished = file_.Finish(numSamples, state_.CurrentSamplePosition.load());
    const ErrorCode result = merged != ErrNone ? merged : finished;
    if (numSamples < state_.NumSamples.load()) {
        state_.NumSamples.store(numSamples);
        state_.CurrentSamplePosition.store(
            std::min(state_.CurrentSamplePosition.load(), numSamples));
    }
    return result;
}

int16_t Kora486Ctrl::DeleteSamples(int32_t nSamples) {
    if (state_.PlayOnly != 0) {
        return Fail(ErrPlayOnly);
    }
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    if (nSamples <= 0) {
        return ErrNone;
    }
    // An insert still waiting goes in first, and the last recording's sizes are written.
    FinishRecordingFile();
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    int32_t numSamples = state_.NumSamples.load();
    const ErrorCode result =
        file_.Delete(state_.CurrentSamplePosition.load(), numSamples, nSamples);
    state_.NumSamples.store(numSamples);
    if (result != ErrNone) {
        return Fail(result);
    }
    return ErrNone;
}

int16_t Kora486Ctrl::DeleteTime(double seconds) {
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    const double frames = std::trunc(PositionRate() * seconds);
    // More frames than a count can hold cut to the end; not a number cuts nothing.
    const int32_t count = frames >= INT32_MAX ? INT32_MAX
                          : frames > 0.0      ? static_cast<int32_t>(frames)
                                              : 0;
    return DeleteSamples(count);
}

int16_t Kora486Ctrl::RePack() {
    if (state_.PlayOnly != 0) {
        return Fail(ErrPlayOnly);
    }
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    FinishRecordingFile();
    if (state_.Status.load() != StatusFileOpen) {
        return Fail(ErrWrongState);
    }
    const int32_t position = state_.CurrentSamplePosition.load();
    const std::optional<int64_t> length = file_.RepackedLength(state_.NumSamples.load(), position);
    if (!length) {
        return ErrNone;
    }
    // The close writes the sizes and the fact value, so the copy is taken from a whole file; a
    // temporary file must survive it.
    const std::string name = file_.Name();
    const int16_t temporary = temporaryFile_;
    temporaryFile_ = 0;
    const ErrorCode closed = CloseRecordingFile();
    temporaryFile_ = temporary;
    // A copy of a file whose close failed would keep its stale sizes for good.
    const bool replaced = closed == ErrNone && ShortenByCopy(name, *length);
    if (const int16_t result = OpenExistingOrNewFile(name); result != ErrNone) {
        return result;
    }
    PutTemporaryFile(temporary);
    // The position is put back as it was, not entered anew: a compressed file's position need
    // not be a block's start (the end of its sound, a place a playback stopped).
    state_.CurrentSamplePosition.store(std::clamp(position, 0, state_.NumSamples.load()));
    if (!replaced) {
        return Fail(ErrOperationFailed);
    }
    return ErrNone;
}

HResult Kora486Ctrl::PutPaused(int16_t value) {
    state_.Paused.store(value);
    if (state_.Status.load() == StatusPlaying) {
        engine_.PausePlayback(value);
    }
    return S_OK;
}

HResult Kora486Ctrl::PutCurrentSamplePosition(int32_t value) {
    const int16_t status = state_.Status.load();
    const bool movable = status == StatusFileOpen || status == StatusPlaying ||
                         (status == StatusRecording && !insertRecording_);
    if (!movable) {
        return S_OK;
    }
    std::lock_guard position(state_.PositionLock);
    const int32_t end = state_.NumSamples.load();
    int32_t target = value < 0 || value > end ? end : value;
    if (state_.Layout.AcmActive != 0 && target != end) {
        // Compressed files are entered at the start of a block; the end stays where the
        // control reports it, though its last block may hold less than a block's frames.
        const FrameArithmetic blocks = state_.Layout.Conversion.Arithmetic();
        const int64_t start = blocks.BlockStart(blocks.BlockOf(target));
        target = static_cast<int32_t>(std::clamp<int64_t>(start, 0, end));
    }
    const int32_t moved = state_.CurrentSamplePosition.load() - target;
    state_.CurrentSamplePosition.store(target);
    state_.ReadPosition.store(std::max(state_.ReadPosition.load() - moved, 0.0));
    state_.BytePosition.store(-1);
    return S_OK;
}

double Kora486Ctrl::PositionRate() const {
    // A compressed file counts frames at its compressed format's rate, which its blocks are
    // measured in.
    if (state_.Layout.AcmActive != 0) {
        return DecodeWaveFormat(state_.Layout.Conversion.AcmFileFormat).samplesPerSec;
    }
    return state_.Layout.WaveFormat.samplesPerSec;
}

double Kora486Ctrl::CurrentTimePosition() const {
    const int32_t frames = CurrentSamplePosition();
    const double rate = PositionRate();
    return frames <= 0 || rate == 0 ? 0.0 : frames / rate;
}

HResult Kora486Ctrl::PutCurrentTimePosition(double seconds) {
    if (!IsFileOpen()) {
        return S_OK;
    }
    const double frames = std::trunc(PositionRate() * seconds);
    // Out of range, or not a number, is past the end, as a negative frame count is.
    const int32_t target = frames >= 0.0 && frames <= INT32_MAX ? static_cast<int32_t>(frames) : -1;
    return PutCurrentSamplePosition(target);
}

void Kora486Ctrl::GetLevels(float& leftLevel, int16_t& leftOverload, float& rightLevel,
                            int16_t& rightOverload) const {
    const int16_t status = state_.Status.load();
    if (status != StatusRecording && status != StatusPlaying) {
        leftLevel = rightLevel = 0.0f;
        leftOverload = rightOverload = 0;
        return;
    }
    leftLevel = state_.LeftLevel.load();
    leftOverload = static_cast<int16_t>(state_.LeftOverload.load());
    if (numChannels_ == 1) {
        rightLevel = leftLevel;
        rightOverload = leftOverload;
    } else {
        rightLevel = state_.RightLevel.load();
        rightOverload = static_cast<int16_t>(state_.RightOverload.load());
    }
}

HResult Kora486Ctrl::PutBackColor(uint32_t color) {
    backColor_ = color;
    RequestRedraw();
    return S_OK;
}

HResult Kora486Ctrl::PutLowColor(uint32_t color) {
    lowColor_ = color;
    RequestRedraw();
    return S_OK;
}

HResult Kora486Ctrl::PutMidColor(uint32_t color) {
    midColor_ = color;
    RequestRedraw();
    return S_OK;
}

HResult Kora486Ctrl::PutHighColor(uint32_t color) {
    highColor_ = color;
    RequestRedraw();
    return S_OK;
}

HResult Kora486Ctrl::PutNumSegments(int16_t segments) {
    if (segments < 1 || segments > 20) {
        return ReportPropertyError("KORA486 NumSegments must be in the range 1 to 20");
    }
    numSegments_ = segments;
    RequestRedraw();
    return S_OK;
}

HResult Kora486Ctrl::PutOrientation(int16_t orientation) {
    if (orientation < 0 || orientation > 3) {
        return ReportPropertyError("KORA486 Orientation must be in the range 0 to 3");
    }
    orientation_ = orientation;
    RequestRedraw();
    return S_OK;
}

HResult Kora486Ctrl::PutStyle(int16_t style) {
    if (style != 0 && style != 1) {
        return ReportPropertyError("KORA486 Style must be 0 or 1");
    }
    style_ = style;
    RequestRedraw();
    return S_OK;
}

int32_t Kora486Ctrl::NRecordDevices() const {
    return static_cast<int32_t>(devices_.InputDeviceCount());
}

int32_t Kora486Ctrl::NPlaybackDevices() const {
    return static_cast<int32_t>(devices_.OutputDeviceCount());
}

std::string Kora486Ctrl::RecordDeviceName(int32_t device) const {
    std::string name;
    return devices_.InputDeviceName(device, name) == MmNoError ? name : std::string();
}

std::string Kora486Ctrl::PlaybackDeviceName(int32_t device) const {
    std::string name;
    return devices_.OutputDeviceName(device, name) == MmNoError ? name : std::string();
}

int16_t Kora486Ctrl::ShowMixer(int16_t mixerType) {
    return StartDesktopMixer(mixerType != 0) ? int16_t{ErrNone} : Fail(ErrOperationFailed);
}

HResult Kora486Ctrl::PutAcmFormat(const VARIANT& value) {
    const VARIANT* given = &value;
    if (given->vt == (VT_BYREF | VT_VARIANT)) {
        if (!given->pvarVal) {
            return ReportPropertyError("ACM format must be a vector of bytes");
        }
        given = given->pvarVal;
    }
    if (given->vt == VT_EMPTY) {
        return S_OK;
    }
    const SAFEARRAY* array = nullptr;
    if (given->vt == (VT_ARRAY | VT_UI1)) {
        array = given->parray;
    } else if (given->vt == (VT_BYREF | VT_ARRAY | VT_UI1) && given->pparray) {
        array = *given->pparray;
    }
    if (!array) {
        return ReportPropertyError("ACM format must be a vector of bytes");
    }
    if (SafeArrayGetDim(array) != 1) {
        return ReportPropertyError("ACM format must be a one-dimensional array");
    }
    const uint32_t count = array->rgsabound[0].cElements;
    if (count < WaveFormatExSize || !array->pvData) {
        return S_OK;
    }
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(array->pvData), count);
    acmFormat_.Store(bytes);
    // The outcome is not the write's: a refused format stays stored, and the next compressed
    // file refuses it.
    acmFormat_.Check(std::span<const uint8_t>(acmFormat_.Bytes()).first(count), CheckDevices(),
                     StreamTest());
    return S_OK;
}

int16_t Kora486Ctrl::ChooseAcmFormat(int32_t hwndOwner, const std::string& dialogTitle) {
    return ChooseSpecificAcmFormat(hwndOwner, dialogTitle, 0);
}

int16_t Kora486Ctrl::ChooseSpecificAcmFormat(int32_t hwndOwner, const std::string& dialogTitle,
                                             int16_t waveFormat) {
    // The host's chooser places its own dialog; there is no owner window to hand it.
    (void)hwndOwner;
    const ErrorCode result = acmFormat_.Choose(dialogTitle, static_cast<uint16_t>(waveFormat),
                                               CheckDevices(), StreamTest());
    return result == ErrNone ? int16_t{ErrNone} : Fail(result);
}

int16_t Kora486Ctrl::GetAcmFormatAsString(std::string& text) {
    if (!acmFormat_.IsHeld()) {
        text = "[Not Set]";
        return ErrNone;
    }
    return DescribeFormat(acmFormat_.Description(), text);
}

int16_t Kora486Ctrl::GetCurrentFormatAsString(std::string& text) {
    if (!IsFileOpen()) {
        text = "[Unavailable]";
        return Fail(ErrWrongState);
    }
    const CodecManager& manager = CodecManager::System();
    if (state_.Layout.AcmActive != 0) {
        return DescribeFormat(FormatDescription(manager, state_.Layout.Conversion.AcmFileFormat),
                              text);
    }
    return DescribeFormat(FormatDescription(manager, EncodeWaveFormat(state_.Layout.WaveFormat)),
                          text);
}

int16_t Kora486Ctrl::DescribeFormat(const std::optional<std::string>& description,
                                    std::string& text) {
    if (!description) {
        text = "[Unavailable]";
        return Fail(ErrFormatText);
    }
    text = *description;
    return ErrNone;
}

FormatCheckDevices Kora486Ctrl::CheckDevices() const {
    return {devices_, state_.RecordDevice.load(), state_.PlaybackDevice.load()};
}

bool Kora486Ctrl::StreamTest() const {
    // With a file open the streams of that file are in use; only a closed control tries new ones.
    return !IsFileOpen();
}

bool Kora486Ctrl::AdoptAcmFormat(std::span<const uint8_t> format) {
    if (!acmFormat_.Check(format, CheckDevices(), true)) {
        return false;
    }
    const WaveFormatEx adopted = DecodeWaveFormat(acmFormat_.Bytes());
    numChannels_ = static_cast<int16_t>(adopted.channels);
    sampleRate_ = static_cast<int32_t>(adopted.samplesPerSec);
    RequestRedraw();  // the meter draws one bar or two
    return true;
}

ErrorCode Kora486Ctrl::SetUpConversion() {
    if (!acmFormat_.IsHeld()) {
        return ErrNoAcmFormat;
    }
    if (!AdoptAcmFormat(acmFormat_.Bytes())) {
        return ErrFormatUnusable;
    }
    const std::optional<std::vector<uint8_t>> fileFormat = acmFormat_.FileFormat();
    if (!fileFormat) {
        return ErrFormatUnusable;
    }
    state_.Layout.WaveFormat = acmFormat_.SuggestedPcmFormat();
    if (state_.Layout.Conversion.SetUp(*fileFormat, EncodeWaveFormat(state_.Layout.WaveFormat),
                                       state_.PlayOnly != 0) != CodecResult::Ok) {
        return ErrFormatUnusable;
    }
    state_.Layout.AcmActive = 1;
    return ErrNone;
}

HResult Kora486Ctrl::PutRecordLimit(int32_t value) {
    if (value < 0) {
        return ReportPropertyError("KORA486 RecordLimit must be zero or positive");
    }
    state_.RecordLimit.store(value);
    recordTimeLimit_ = static_cast<double>(value) / sampleRate_;
    return S_OK;
}

HResult Kora486Ctrl::PutPreToneDuration(float seconds) {
    if (!(seconds >= 0.0f)) {
        return ReportPropertyError("KORA486 PreToneDuration must be non-negative");
    }
    state_.PreToneDuration.store(seconds);
    return S_OK;
}

HResult Kora486Ctrl::PutPostToneDuration(float seconds) {
    if (!(seconds >= 0.0f)) {
        return ReportPropertyError("KORA486 PostToneDuration must be non-negative");
    }
    state_.PostToneDuration.store(seconds);
    return S_OK;
}

HResult Kora486Ctrl::PutInsert(int16_t value) {
    if (value != 0 && value != 1) {
        return ReportPropertyError("KORA486 Insert must be 0 or 1");
    }
    state_.Insert.store(value);
    return S_OK;
}

HResult Kora486Ctrl::PutRecordDevice(int32_t device) {
    if (device < -1) {
        return ReportPropertyError("KORA486 RecordDevice must be -1, 0 or positive");
    }
    state_.RecordDevice.store(device);
    return S_OK;
}

HResult Kora486Ctrl::PutPlaybackDevice(int32_t device) {
    if (device < -1) {
        return ReportPropertyError("KORA486 PlaybackDevice must be -1, 0 or positive");
    }
    state_.PlaybackDevice.store(device);
    return S_OK;
}

HResult Kora486Ctrl::PutVoxChannel(int16_t channel) {
    if (state_.Status.load() == StatusRecording) {
        return ReportPropertyError("VoxChannel cannot be changed during recording");
    }
    if (channel < 0 || channel > 3) {
        return ReportPropertyError("VoxChannel must be 0..3");
    }
    state_.VoxChannel.store(channel);
    return S_OK;
}

HResult Kora486Ctrl::PutVoxStartLevel(float level) {
    if (!(level <= 0.0f)) {
        return ReportPropertyError("VoxStartLevel must be 0 or negative");
    }
    state_.VoxStartLevel.store(level);
    return S_OK;
}

HResult Kora486Ctrl::PutVoxStopLevel(float level) {
    if (!(level <= 0.0f)) {
        return ReportPropertyError("VoxStopLevel must be 0 or negative");
    }
    state_.VoxStopLevel.store(level);
    return S_OK;
}

HResult Kora486Ctrl::PutVoxTime(int16_t tenths) {
    if (tenths < 0) {
        return ReportPropertyError("VoxTime must be 0 or positive");
    }
    state_.VoxTime.store(tenths);
    return S_OK;
}

HResult Kora486Ctrl::PutTemporaryFile(int16_t value) {
    temporaryFile_ = value;
    return S_OK;
}

int32_t Kora486Ctrl::NumSamples() const {
    return IsFileOpen() ? state_.NumSamples.load() : 0;
}

double Kora486Ctrl::TotalTime() const {
    const int32_t frames = NumSamples();
    const double rate = PositionRate();
    return frames < 1 || rate == 0 ? 0.0 : frames / rate;
}

HResult Kora486Ctrl::PutPlayOnly(int16_t value) {
    if (IsFileOpen()) {
        return ReportPropertyError("KORA486 cannot change PlayOnly whilst a file is open");
    }
    state_.PlayOnly = value != 0 ? 1 : 0;
    return S_OK;
}

HResult Kora486Ctrl::PutDataOnly(int16_t value) {
    if (IsFileOpen()) {
        return ReportPropertyError("KORA486 cannot change DataOnly whilst a file is open");
    }
    if (value < 0 || value > 2) {
        return ReportPropertyError("DataOnly must be 0, 1 or 2");
    }
    dataOnly_ = value;
    return S_OK;
}

HResult Kora486Ctrl::PutSampleRate(int32_t value) {
    if (IsFileOpen()) {
        return ReportPropertyError("KORA486 cannot change SampleRate whilst a file is open");
    }
    if (!IsAcceptedSampleRate(value)) {
        return ReportPropertyError(
            "KORA486 SampleRate must be one of 192000, 96000, 88200, 64000, 48000, 44100, "
            "32000, 22050, 16000, 11025, 8000, 6000");
    }
    sampleRate_ = value;
    ApplyRecordTimeLimit();
    return S_OK;
}

HResult Kora486Ctrl::PutBitsPerSample(int16_t value) {
    if (IsFileOpen()) {
        return ReportPropertyError("KORA486 cannot change BitsPerSample whilst a file is open");
    }
    if (!IsSampleFormatCode(value)) {
        return ReportPropertyError("KORA486 BitsPerSample must 8, 16 or a special format code");
    }
    bitsPerSample_ = value;
    return S_OK;
}

HResult Kora486Ctrl::PutNumChannels(int16_t value) {
    if (IsFileOpen()) {
        return ReportPropertyError("KORA486 cannot change NumChannels whilst a file is open");
    }
    if (value != 1 && value != 2) {
        return ReportPropertyError("KORA486 NumChannels must be 1 or 2");
    }
    numChannels_ = value;
    RequestRedraw();  // the meter draws one bar or two
    return S_OK;
}

HResult Kora486Ctrl::PutRecordTimeLimit(double value) {
    if (!(value >= 0.0)) {
        return ReportPropertyError("KORA486 RecordTimeLimit must be zero or positive");
    }
    recordTimeLimit_ = value;
    ApplyRecordTimeLimit();
    return S_OK;
}

void Kora486Ctrl::ApplyRecordTimeLimit() {
    // A limit too long to count in frames is no limit a recording can reach before the file is
    // full; it is held at the largest frame count.
    const double frames = std::trunc(recordTimeLimit_ * sampleRate_ + 0.5);
    state_.RecordLimit.store(frames >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames));
}

}  // namespace kora486
