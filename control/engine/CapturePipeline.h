#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineContext.h"
#include "engine/StreamEncoder.h"
#include "platform/files/BackgroundSync.h"
#include "platform/files/RiffFile.h"

namespace kora486 {

/// Records from the input device into the open file at the current position, over the sound
/// there (overwrite) or into an insert file that the host merges in after the stop (insert), with
/// the marker tones around every stretch of sound. Engine thread only.
class CapturePipeline : private EncodedSink {
public:
    explicit CapturePipeline(EngineContext& context)
        : context_(context), encoder_(context.state.Layout.Conversion, context.state.EncodeFlags) {}

    /// For CmdStartRecording: opens the insert file in insert mode and the input device, and
    /// queues the ring. Leaves the engine recording, or failed with everything it acquired
    /// released.
    void BeginRecording();

    /// Writes one returned buffer of frames at the current position, or drops it while paused,
    /// and stops the recording at the record limit, at the most the file can hold, or on a
    /// failed write.
    void WriteRecordedBuffer(const WaveHeader& header, uint32_t frames);

    /// Gives a returned buffer back to the device while the recording runs.
    void Requeue(WaveHeader& header);

    /// Returns every queued buffer at once (the stop command, the limit, a write failure).
    void ResetDevice();

    /// When the last buffer is back after a stop: releases the device and the ring, writes the
    /// post-record tone that is due, hands the insert file over, and tells the host that the
    /// recording has stopped. The engine then sets Status back to 2.
    void EndRecording();

    /// Writes the marker tone of the given seconds at the current position, like recorded sound.
    /// `final` ends a compressed file's encoder stream; uncompressed files ignore it. False when
    /// the tone could not be written (a write failed or the codec stalled); the frames written
    /// before stay counted.
    bool WriteTone(double seconds, bool final);

    /// The two file primitives of recording. In insert mode the seek does nothing and the sound
    /// goes to the insert file (a short write answers -1); otherwise both act on the open file.
    int64_t SeekForWrite(int64_t offset);
    int32_t WriteSound(const void* bytes, int32_t count);

private:
    /// Writes an encoded piece at the write point and moves the position on by its frames.
    bool WriteEncoded(std::span<const uint8_t> bytes) override;
    /// Feeds a recorded buffer through the encoder; false when the recording must stop.
    bool EncodeRecordedBuffer(const WaveHeader& header);
    /// Ends the encoder's stream at the stop; a failure is kept as the stop's error.
    void EndEncoderStream();
    /// Moves a compressed start back to the start of the block that holds the position.
    void StartAtBlock();
    /// Moves a compressed MP3 start to the first frame sync at or after the position.
    void AlignToMpegFrame();
    void StopWithError(ErrorCode code);
    /// Undoes a start that failed after the device opened; queued: the ring was given to it.
    void ReleaseStart(bool queued);
    /// Makes the insert file: "TVM….wav" in the temporary folder, a WAV file of the recording's
    /// format whose sizes are kept up to date like the recording's.
    bool OpenInsertFile();
    /// Hands the insert file's sound to the system and brings its sizes up to date.
    bool RefreshInsertFile();
    /// Closes the insert file and deletes it unless `keep`.
    void CloseInsertFile(bool keep);
    /// At the stop of an insert recording: makes the insert file whole and hands it to the host
    /// to merge (InsertToMerge), counting only the whole frames it holds; an insert file that
    /// cannot be made whole is kept and the recording stops with 8, its old sound as it was.
    void HandOverInsert();
    /// Where the next write goes, worked out from the position when it is not known.
    int64_t WritePosition();
    /// Frames the recording may still add at the write point before the file is full.
    int64_t RoomFrames() const;
    void AdvanceAfterWrite(int32_t frames);
    /// Every half second of sound: hands what is written to the operating system and brings the
    /// file's sizes up to date, so that a process that ends anywhere loses less than a second;
    /// every five seconds, asks for it all to be made durable. False when the file did not take
    /// it.
    bool RefreshAfterBuffer();
    /// After a write the disk refused: the recording keeps the whole frames that reached it, so
    /// that NumSamples and the sizes written at the finish match the file.
    void KeepFramesOnDisk();

    EngineContext& context_;
    StreamEncoder encoder_;
    // Encoded pieces of recorded sound count toward the record limit; those of a tone do not.
    bool countRecorded_ = true;
    std::unique_ptr<WaveInDevice> waveIn_;
    std::vector<uint8_t> tone_;  // one piece of a tone, made when the first tone is written

    // Buffers written since the file was last refreshed, and refreshes since it was last made
    // durable.
    int buffersSinceRefresh_ = 0;
    int refreshesSinceSync_ = 0;
    // Makes the recording durable off the buffer path; lives as long as a recording runs.
    std::unique_ptr<BackgroundSync> sync_;
    // The mode the recording started in holds until it stops, whatever Insert says meanwhile.
    bool insert_ = false;
    std::unique_ptr<RiffFile> insertFile_;
    std::string insertFileName_;
    WavLayout insertLayout_;
    int64_t insertFrom_ = 0;  // where the inserted sound starts in the insert file
    int32_t insertStart_ = 0;
    int64_t insertBytes_ = 0;  // where the insert goes, from the start of the data
};

}  // namespace kora486
