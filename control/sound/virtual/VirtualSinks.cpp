/*
 * Provides the three output sinks behind the factory functions, and the lock-guarded
 * MemoryRecording that the memory sink fills. The memory sink passes each Open, Consume and Close
 * on to its shared recording, so a test can keep reading the recording after the device and sink
 * are gone. The WAV sink writes a header with zero sizes at Open, appends the sound on each
 * Consume, and rewrites the header with the real size at Close.
 */
#include "sound/virtual/VirtualSinks.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "sound/virtual/PcmWavFile.h"

namespace kora486 {

WaveFormatEx MemoryRecording::Format() const {
    std::lock_guard guard(lock_);
    return format_;
}

std::vector<uint8_t> MemoryRecording::Bytes() const {
    std::lock_guard guard(lock_);
    return bytes_;
}

size_t MemoryRecording::Size() const {
    std::lock_guard guard(lock_);
    return bytes_.size();
}

bool MemoryRecording::IsOpen() const {
    std::lock_guard guard(lock_);
    return open_;
}

// Only the bytes are cleared; the format and the open flag stay as they are.
void MemoryRecording::Clear() {
    std::lock_guard guard(lock_);
    bytes_.clear();
}

// Earlier bytes stay in place, so a second open appends to what the first one recorded.
void MemoryRecording::Open(const WaveFormatEx& format) {
    std::lock_guard guard(lock_);
    format_ = format;
    open_ = true;
}

void MemoryRecording::Append(const uint8_t* data, uint32_t bytes) {
    std::lock_guard guard(lock_);
    bytes_.insert(bytes_.end(), data, data + bytes);
}

void MemoryRecording::Close() {
    std::lock_guard guard(lock_);
    open_ = false;
}

namespace {

class DiscardSink final : public OutputSink {
public:
    void Open(const WaveFormatEx&) override {}
    void Consume(const uint8_t*, uint32_t) override {}
    void Close() override {}
};

class MemorySink final : public OutputSink {
public:
    // The recording is shared, so a test holding the same pointer can read it after this sink is
    // destroyed.
    explicit MemorySink(std::shared_ptr<MemoryRecording> into) : into_(std::move(into)) {}
    void Open(const WaveFormatEx& format) override { into_->Open(format); }
    void Consume(const uint8_t* data, uint32_t bytes) override { into_->Append(data, bytes); }
    void Close() override { into_->Close(); }

private:
    std::shared_ptr<MemoryRecording> into_;
};

// The RIFF size field is 32 bits and counts the header after its first 8 bytes and a pad byte.
constexpr uint64_t MaxWavDataBytes = std::numeric_limits<uint32_t>::max() - PcmWavHeaderSize;

class WavFileSink final : public OutputSink {
public:
    explicit WavFileSink(std::string path) : path_(std::move(path)) {}
    ~WavFileSink() override { Close(); }

    // Calling Close first finishes any file left open by an earlier Open, so reopening the sink
    // starts a fresh file.
    void Open(const WaveFormatEx& format) override {
        Close();
        format_ = format;
        written_ = 0;
        // The "wb" mode truncates any file already at the path.
        file_ = std::fopen(path_.c_str(), "wb");
        if (file_ == nullptr) {
            Fail("cannot create: " + std::string(std::strerror(errno)));
            return;
        }
        // Sizes of zero until Close knows them.
        WriteAll(PcmWavHeader(format_, 0).data(), PcmWavHeaderSize);
    }

    // Nothing is written when no file is open or once a failure is recorded.
    void Consume(const uint8_t* data, uint32_t bytes) override {
        if (file_ == nullptr || failure_) {
            return;
        }
        // written_ is 64-bit, so this sum cannot wrap; a buffer that would cross the limit is
        // dropped whole, and the failure ends all further writing.
        if (written_ + bytes > MaxWavDataBytes) {
            Fail("more than 4 GiB of sound; the rest is dropped");
            return;
        }
        // On a short write, written_ is not advanced, and the recorded failure stops every later
        // write.
        if (WriteAll(data, bytes)) {
            written_ += bytes;
        }
    }

    void Close() override {
        if (file_ == nullptr) {
            return;
        }
        // After a failure the header keeps the zero sizes from Open, but the file is still closed.
        if (!failure_) {
            // No bits are lost in this cast, since Consume keeps written_ at or below
            // MaxWavDataBytes.
            const auto size = static_cast<uint32_t>(written_);
            const uint8_t pad = 0;
            // RIFF chunks are padded to an even length; for example, 3 data bytes get one zero
            // byte, while the size passed to the header stays 3.
            if ((size & 1) != 0) {
                WriteAll(&pad, 1);
            }
            // The header is rewritten in place, over the placeholder at offset 0.
            if (!failure_ && std::fseek(file_, 0, SEEK_SET) != 0) {
                Fail("cannot seek to the header: " + std::string(std::strerror(errno)));
            }
            if (!failure_) {
                WriteAll(PcmWavHeader(format_, size).data(), PcmWavHeaderSize);
            }
        }
        // fclose flushes buffered data, so a failure here can still mean lost sound; it is
        // recorded only if nothing went wrong earlier.
        if (std::fclose(file_) != 0 && !failure_) {
            Fail("cannot close: " + std::string(std::strerror(errno)));
        }
        // Clearing file_ makes a second Close, including the one in the destructor, do nothing.
        file_ = nullptr;
    }

    std::optional<std::string> Failure() const override { return failure_; }

private:
    // Answers false without writing when a failure is already recorded, so every write after the
    // first failure is skipped.
    bool WriteAll(const void* data, size_t bytes) {
        if (failure_) {
            return false;
        }
        if (std::fwrite(data, 1, bytes, file_) != bytes) {
            Fail("cannot write: " + std::string(std::strerror(errno)));
            return false;
        }
        return true;
    }

    // Only the first failure is kept, prefixed with the path. failure_ is never cleared, so a
    // later Open creates the file but writes neither header nor data.
    void Fail(const std::string& what) {
        if (!failure_) {
            failure_ = path_ + ": " + what;
        }
    }

    std::string path_;
    WaveFormatEx format_;
    std::FILE* file_ = nullptr;
    // Counts the data bytes written so far, without the header or pad byte; at Close this becomes
    // the size in the header.
    uint64_t written_ = 0;
    std::optional<std::string> failure_;
};

}  // namespace

std::unique_ptr<OutputSink> MakeDiscardSink() {
    return std::make_unique<DiscardSink>();
}

std::unique_ptr<OutputSink> MakeMemorySink(std::shared_ptr<MemoryRecording> into) {
    return std::make_unique<MemorySink>(std::move(into));
}

std::unique_ptr<OutputSink> MakeWavFileSink(const std::string& path) {
    return std::make_unique<WavFileSink>(path);
}

}  // namespace kora486
