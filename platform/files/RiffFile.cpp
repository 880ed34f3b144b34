/*
 * Gives a POSIX descriptor the MmioFile interface with one buffer of BufferSize bytes: reads and
 * small writes go through a window starting at bufferStart_, whose changed span [dirtyBegin_,
 * dirtyEnd_) reaches the disk only in WriteBack, while transfers of at least a buffer's size go
 * straight to the descriptor. position_ and length_ live in memory, so Seek and Length make no
 * system call; length_ is reloaded from fstat when a write-back fails. Transfers, Open, Seek,
 * Close and ShortenTo first ask the fault seam whether an injected fault fires. After Close or
 * Release fd_ is -1 and the transfers, Seek, Length, Flush and Sync answer -1.
 */
#include "platform/files/RiffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files/FileFaults.h"

namespace kora486 {

std::unique_ptr<RiffFile> RiffFile::Open(const std::string& path, FileOpenMode mode,
                                         std::string* error) {
    auto fail = [error](int code) {
        if (error != nullptr) {
            *error = std::strerror(code);
        }
        return nullptr;
    };
    const std::string key = fault_seam::KeyOfPath(path);
    // The fault is checked before any system call, so a faulted open neither creates nor truncates
    // the file.
    if (fault_seam::FaultFor(key, FileOperation::Open, 0, 0)) {
        return fail(EIO);
    }

    int flags = O_CLOEXEC;
    switch (mode) {
        case FileOpenMode::Read:
            flags |= O_RDONLY;
            break;
        case FileOpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case FileOpenMode::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fail(errno);
    }
    struct stat info {};
    // Opening a directory read-only can succeed, so fstat is what refuses it; the code is taken
    // before close can change errno.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(code);
    }
    std::unique_ptr<RiffFile> file(
        new RiffFile(fd, path, mode != FileOpenMode::Read, static_cast<int64_t>(info.st_size)));
    // The key is resolved once at open, so later faults are matched against the path as resolved
    // then.
    file->faultKey_ = key;
    return file;
}

bool RiffFile::Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool RiffFile::IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

RiffFile::RiffFile(int fd, std::string path, bool writable, int64_t length)
    : fd_(fd),
      path_(std::move(path)),
      writable_(writable),
      length_(length),
      buffer_(static_cast<size_t>(BufferSize)) {}

RiffFile::~RiffFile() {
    if (fd_ >= 0) {
        WriteBack();
        ::close(fd_);
    }
}

int RiffFile::Close() {
    if (fd_ < 0) {
        return -1;
    }
    // A Close fault changes only the answer: the buffer is still written back and the descriptor
    // closed.
    const bool faulted = fault_seam::FaultFor(faultKey_, FileOperation::Close, 0, 0).has_value();
    int result = WriteBack();
    // The descriptor is gone after close even when it reports an error, so it is never retried.
    if (::close(fd_) != 0) {
        result = -1;
    }
    fd_ = -1;
    return faulted ? -1 : result;
}

int RiffFile::Release() {
    // On a failed write-back the object keeps the descriptor, so the caller can still Close it.
    if (fd_ < 0 || WriteBack() != 0) {
        return -1;
    }
    return std::exchange(fd_, -1);
}

int RiffFile::Flush() {
    return fd_ < 0 ? -1 : WriteBack();
}

int RiffFile::Sync() {
    if (fd_ < 0 || WriteBack() != 0) {
        return -1;
    }
    int result;
    do {
        result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

int RiffFile::ShortenTo(int64_t length) {
    if (fd_ < 0 || !writable_ || length < 0) {
        return -1;
    }
    // The file is never lengthened: a length at or above the current one succeeds without touching
    // it.
    if (length >= length_) {
        return 0;
    }
    // Syncing first puts every buffered byte on disk, so nothing past the new length can be
    // written back after the truncation.
    if (Sync() != 0 || fault_seam::FaultFor(faultKey_, FileOperation::Shorten, length, 0)) {
        return -1;
    }
    int result;
    do {
        result = ::ftruncate(fd_, length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return -1;
    }
    length_ = length;
    // The buffer may mirror bytes that are gone now; it holds nothing unwritten after the sync.
    bufferLength_ = 0;
    return 0;
}

void RiffFile::WillNeed(int64_t offset, int64_t length) {
    if (fd_ >= 0 && offset >= 0 && length > 0) {
        posix_fadvise(fd_, offset, length, POSIX_FADV_WILLNEED);
    }
}

int64_t RiffFile::Length() {
    return fd_ < 0 ? -1 : length_;
}

int64_t RiffFile::Seek(int64_t offset, SeekOrigin origin) {
    if (fd_ < 0) {
        return -1;
    }
    int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Start:
            break;
        case SeekOrigin::Current:
            base = position_;
            break;
        case SeekOrigin::End:
            base = length_;
            break;
    }
    int64_t target;
    // Example: base 100 with offset -101 gives -1; an offset that would overflow 64 bits fails the
    // same way.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        return -1;
    }
    if (fault_seam::FaultFor(faultKey_, FileOperation::Seek, target, 0)) {
        return -1;
    }
    // Leaving the buffer writes it back now rather than on the next transfer, so a failing disk
    // shows at the seek that left the data behind.
    if (!InWindow(target) && WriteBack() != 0) {
        return -1;
    }
    position_ = target;
    return position_;
}

int32_t RiffFile::Read(void* data, int32_t count) {
    if (fd_ < 0 || count < 0 || (data == nullptr && count > 0)) {
        return -1;
    }
    int64_t wanted = count;
    if (auto fault = fault_seam::FaultFor(faultKey_, FileOperation::Read, position_, count)) {
        if (fault->kind == FaultKind::Fail) {
            return -1;
        }
        // Example: atByte 100, position 90, count 20 leaves 10 bytes to read; at position 120 it
        // leaves 0 and the call answers 0.
        wanted = std::clamp<int64_t>(fault->atByte - position_, 0, count);
    }

    auto* out = static_cast<uint8_t*>(data);
    int64_t done = 0;
    while (done < wanted) {
        const int64_t offset = position_ - bufferStart_;
        if (offset >= 0 && offset < bufferLength_) {
            const int64_t n = std::min(wanted - done, bufferLength_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, static_cast<size_t>(n));
            done += n;
            position_ += n;
            continue;
        }
        // The disk must hold everything the buffer holds before it is read or the buffer refilled.
        if (WriteBack() != 0) {
            // Bytes already copied from the buffer are reported as a short count rather than lost
            // to a -1.
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        // A remainder of a buffer or more is read straight into the caller's memory; the buffer
        // keeps its old window.
        if (wanted - done >= BufferSize) {
            const int64_t n = PreadAll(out + done, wanted - done, position_);
            if (n > 0) {
                done += n;
                position_ += n;
            }
            if (n < 0 && done == 0) {
                return -1;
            }
            // PreadAll stops short only at the end of file or on an error, so no second attempt is
            // made.
            break;
        }
        bufferStart_ = position_;
        bufferLength_ = 0;
        const int64_t n = PreadAll(buffer_.data(), BufferSize, position_);
        // An error after some bytes were copied answers the count so far; 0 bytes means the end of
        // file.
        if (n < 0 && done == 0) {
            return -1;
        }
        if (n <= 0) {
            break;
        }
        bufferLength_ = n;
    }
    return static_cast<int32_t>(done);
}

int32_t RiffFile::Write(const void* data, int32_t count) {
    if (fd_ < 0 || !writable_ || count < 0 || (data == nullptr && count > 0) ||
        position_ > INT64_MAX - count) {
        return -1;
    }
    int64_t wanted = count;
    if (auto fault = fault_seam::FaultFor(faultKey_, FileOperation::Write, position_, count)) {
        if (fault->kind == FaultKind::Fail) {
            return -1;
        }
        wanted = std::clamp<int64_t>(fault->atByte - position_, 0, count);
    }

    const auto* in = static_cast<const uint8_t*>(data);
    int64_t done = 0;
    while (done < wanted) {
        // Outside the window the buffer's changes go to disk first and a new window starts at the
        // position.
        if (!InWindow(position_)) {
            if (WriteBack() != 0) {
                return -1;  // bytes of this call that were buffered are among those lost
            }
            if (wanted - done >= BufferSize) {
                // The buffer is clean now; it is dropped because the direct write may overlap it.
                bufferLength_ = 0;
                const int64_t n = PwriteAll(in + done, wanted - done, position_);
                if (n > 0) {
                    done += n;
                    position_ += n;
                    length_ = std::max(length_, position_);
                }
                break;
            }
            bufferStart_ = position_;
            bufferLength_ = 0;
        }
        const int64_t offset = position_ - bufferStart_;
        // InWindow keeps offset below BufferSize, so n is at least 1 and the copy stops at the
        // buffer's end.
        const int64_t n = std::min(wanted - done, BufferSize - offset);
        std::memcpy(buffer_.data() + offset, in + done, static_cast<size_t>(n));
        // The dirty span grows to cover old and new bytes: dirty [0, 10) with buffered bytes up to
        // 30 and a write of 5 at offset 20 gives [0, 25), rewriting 10 to 20 unchanged.
        if (dirtyEnd_ > dirtyBegin_) {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + n);
        } else {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + n;
        }
        bufferLength_ = std::max(bufferLength_, offset + n);
        done += n;
        position_ += n;
        length_ = std::max(length_, position_);
    }
    // A direct write that moved nothing fails the call; a Short fault leaving 0 bytes still
    // answers 0.
    if (done == 0 && wanted > 0) {
        return -1;
    }
    return static_cast<int32_t>(done);
}

int64_t RiffFile::CopyTo(RiffFile& to, int64_t offset, int64_t length, int32_t pieceBytes) {
    if (fd_ < 0 || to.fd_ < 0 || !to.writable_ || offset < 0 || length < 0 || pieceBytes <= 0) {
        return -1;
    }
    // Both files' buffers are on disk first; the copy then goes round them.
    if (WriteBack() != 0 || to.WriteBack() != 0) {
        return -1;
    }
    // The copy writes under the destination's buffer, which WriteBack just made clean, so dropping
    // it loses nothing; the source's position is never changed.
    to.bufferLength_ = 0;
    std::vector<uint8_t> through;  // for systems that cannot copy between the two files
    int64_t done = 0;
    while (done < length) {
        int64_t piece = std::min<int64_t>(length - done, pieceBytes);
        const int64_t from = offset + done;
        bool stop = false;
        // A read fault is looked up at the source offset and a write fault at the destination
        // position; either one shortens the piece and ends the copy after it.
        for (const auto& [file, operation, at] :
             {std::tuple{this, FileOperation::Read, from},
              std::tuple{&to, FileOperation::Write, to.position_}}) {
            if (auto fault = fault_seam::FaultFor(file->faultKey_, operation, at, piece)) {
                piece = fault->kind == FaultKind::Fail
                            ? 0
                            : std::clamp<int64_t>(fault->atByte - at, 0, piece);
                stop = true;
            }
        }
        int64_t copied = 0;
        while (copied < piece) {
            const int64_t readAt = from + copied;
            const int64_t writeAt = to.position_ + copied;
            int64_t n;
            if (through.empty()) {
                loff_t in = readAt;
                loff_t out = writeAt;
                n = ::copy_file_range(fd_, &in, to.fd_, &out, static_cast<size_t>(piece - copied),
                                      0);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // EIO, ENOSPC and EDQUOT end the copy; any other error switches to copying through
                // memory and retries the same range.
                if (n < 0 && errno != EIO && errno != ENOSPC && errno != EDQUOT) {
                    // The system cannot copy between these two files: through memory from now on.
                    through.resize(static_cast<size_t>(pieceBytes));
                    continue;
                }
            } else {
                const int64_t got = PreadAll(through.data(), piece - copied, readAt);
                // Only the bytes actually read are written; a read of 0 at the source's end stops
                // the copy.
                n = got > 0 ? PwriteAll(through.data(), got, writeAt) : got;
            }
            if (n <= 0) {
                stop = true;
                break;
            }
            copied += n;
        }
        // The copy ends in a sync: the disk starts on each piece now, beside the next one.
        if (copied > 0) {
            ::sync_file_range(to.fd_, to.position_, copied, SYNC_FILE_RANGE_WRITE);
        }
        done += copied;
        to.position_ += copied;
        to.length_ = std::max(to.length_, to.position_);
        // The destination position and length already include every byte copied, even when the
        // copy stops early.
        if (stop || copied < piece) {
            break;
        }
    }
    // An empty copy answers 0; otherwise -1 only when no byte was copied.
    return done > 0 || length == 0 ? done : -1;
}

bool RiffFile::InWindow(int64_t position) const {
    // A write may extend the buffered bytes at their end, never leave a hole inside them.
    const int64_t offset = position - bufferStart_;
    // Example: a window at 4096 holding 100 bytes takes a write at 4196, which appends, but not at
    // 4197; a full buffer takes none past its end.
    return bufferLength_ > 0 && offset >= 0 && offset <= bufferLength_ && offset < BufferSize;
}

int RiffFile::WriteBack() {
    // PwriteAll can write part of the span, so the loop continues from where it stopped.
    while (dirtyEnd_ > dirtyBegin_) {
        const int64_t n = PwriteAll(buffer_.data() + dirtyBegin_, dirtyEnd_ - dirtyBegin_,
                                    bufferStart_ + dirtyBegin_);
        if (n <= 0) {
            // What did not reach the disk is dropped rather than tried again: a full disk would
            // refuse it every time. The caller learns of the loss from this one failure, and the
            // file's length is again what the disk holds.
            dirtyBegin_ = dirtyEnd_ = 0;
            bufferLength_ = 0;
            struct stat info {};
            if (::fstat(fd_, &info) == 0) {
                length_ = info.st_size;
            }
            return -1;
        }
        dirtyBegin_ += n;
    }
    dirtyBegin_ = dirtyEnd_ = 0;
    return 0;
}

// Answers fewer than count at the end of file, and -1 only when an error came before any byte.
int64_t RiffFile::PreadAll(uint8_t* data, int64_t count, int64_t offset) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, data + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return done > 0 ? done : -1;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

int64_t RiffFile::PwriteAll(const uint8_t* data, int64_t count, int64_t offset) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, data + done, static_cast<size_t>(count - done),
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A pwrite answering 0 is treated as a failure, so the loop cannot spin without progress.
        if (n <= 0) {
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

}  // namespace kora486
