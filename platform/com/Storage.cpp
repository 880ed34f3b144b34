/*
 * Streams of bytes and storages of named streams, over memory or over files. MemoryStream keeps a
 * read/write position over a byte vector held by shared_ptr, so every stream that MemoryStorage
 * hands out under one name works on the same bytes with a position of its own. FileStream owns an
 * open file descriptor and reads and writes at its own position with pread and pwrite.
 * FolderStorage turns each stream name into a file of its folder and opens it through
 * CreateFileStream. The free functions at the end build these objects; each one starts with the
 * single reference that CountedInterface gives it, which the caller receives.
 */
#include "platform/com/Storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace kora486 {

namespace {

// The new position of a seek, or -1 when it would lie before the start.
int64_t SeekTarget(int64_t position, int64_t length, int64_t move, uint32_t origin) {
    // Seeking past the end is allowed: only a target below zero is refused. Examples: position 10,
    // move -3 from STREAM_SEEK_CUR gives 7; move -1 from STREAM_SEEK_SET gives -1; an unknown
    // origin also gives -1.
    int64_t base = 0;
    switch (origin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = position;
            break;
        case STREAM_SEEK_END:
            base = length;
            break;
        default:
            return -1;
    }
    const int64_t target = base + move;
    return target < 0 ? -1 : target;
}

using Bytes = std::shared_ptr<std::vector<uint8_t>>;

class MemoryStream final : public CountedInterface<IStream, IID_IStream> {
public:
    explicit MemoryStream(Bytes bytes) : bytes_(std::move(bytes)) {}

    HResult Read(void* data, uint32_t count, uint32_t* read) override {
        // After a seek past the end the position can exceed the size, so nothing is available
        // rather than a negative count.
        const size_t available =
            position_ < bytes_->size() ? bytes_->size() - static_cast<size_t>(position_) : 0;
        const size_t n = std::min<size_t>(count, available);
        if (n > 0) {
            std::memcpy(data, bytes_->data() + position_, n);
        }
        position_ += n;
        if (read) {
            *read = static_cast<uint32_t>(n);
        }
        // A short read is not an error. Asking for 8 bytes with 5 left copies 5, moves the
        // position by 5 and answers S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }

    HResult Write(const void* data, uint32_t count, uint32_t* written) override {
        // Writing past the end grows the vector first, and resize fills the gap with zeros.
        // Example: size 4, position 10, 2 bytes written gives size 12, with bytes 4 to 9 zero.
        const size_t end = static_cast<size_t>(position_) + count;
        if (end > bytes_->size()) {
            bytes_->resize(end);
        }
        if (count > 0) {
            std::memcpy(bytes_->data() + position_, data, count);
        }
        position_ = end;
        if (written) {
            *written = count;
        }
        return S_OK;
    }

    HResult Seek(int64_t move, uint32_t origin, uint64_t* position) override {
        const int64_t target = SeekTarget(static_cast<int64_t>(position_),
                                          static_cast<int64_t>(bytes_->size()), move, origin);
        if (target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        position_ = static_cast<uint64_t>(target);
        if (position) {
            *position = position_;
        }
        return S_OK;
    }

    HResult SetSize(uint64_t size) override {
        // Growing fills with zeros; the position is left where it is, even if it now lies past the
        // end.
        bytes_->resize(static_cast<size_t>(size));
        return S_OK;
    }

    // The bytes are already where every reader finds them, so there is nothing to flush.
    HResult Commit(uint32_t) override { return S_OK; }

    HResult GetSize(uint64_t* size) override {
        *size = bytes_->size();
        return S_OK;
    }

private:
    // Shared with the storage and with any other stream opened on the same name.
    Bytes bytes_;
    uint64_t position_ = 0;
};

class FileStream final : public CountedInterface<IStream, IID_IStream> {
public:
    // Takes ownership of `fd`: the destructor closes it. `writable` gates Write, SetSize and the
    // fsync in Commit.
    FileStream(int fd, bool writable) : fd_(fd), writable_(writable) {}
    ~FileStream() override { ::close(fd_); }

    HResult Read(void* data, uint32_t count, uint32_t* read) override {
        uint32_t done = 0;
        while (done < count) {
            // pread at an explicit offset leaves the descriptor's own offset untouched; position_
            // is the only position this stream has.
            const ssize_t n = ::pread(fd_, static_cast<uint8_t*>(data) + done, count - done,
                                      static_cast<off_t>(position_ + done));
            // A read interrupted by a signal is tried again rather than reported as a fault.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return STG_E_READFAULT;
            }
            // Zero bytes means end of file: the loop stops and the short count leads to S_FALSE
            // below.
            if (n == 0) {
                break;
            }
            done += static_cast<uint32_t>(n);
        }
        position_ += done;
        if (read) {
            *read = done;
        }
        return done == count ? S_OK : S_FALSE;
    }

    HResult Write(const void* data, uint32_t count, uint32_t* written) override {
        if (!writable_) {
            return STG_E_ACCESSDENIED;
        }
        uint32_t done = 0;
        while (done < count) {
            const ssize_t n = ::pwrite(fd_, static_cast<const uint8_t*>(data) + done, count - done,
                                       static_cast<off_t>(position_ + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A failed write or one that wrote nothing stops the loop; the bytes already written
            // still advance the position and are reported in `*written`.
            if (n <= 0) {
                break;
            }
            done += static_cast<uint32_t>(n);
        }
        position_ += done;
        if (written) {
            *written = done;
        }
        return done == count ? S_OK : STG_E_WRITEFAULT;
    }

    HResult Seek(int64_t move, uint32_t origin, uint64_t* position) override {
        // The length is asked of the file on each seek, so growth by other writers is seen for
        // STREAM_SEEK_END.
        uint64_t length = 0;
        if (Failed(GetSize(&length))) {
            return STG_E_READFAULT;
        }
        const int64_t target =
            SeekTarget(static_cast<int64_t>(position_), static_cast<int64_t>(length), move, origin);
        if (target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        position_ = static_cast<uint64_t>(target);
        if (position) {
            *position = position_;
        }
        return S_OK;
    }

    HResult SetSize(uint64_t size) override {
        if (!writable_) {
            return STG_E_ACCESSDENIED;
        }
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? S_OK : STG_E_WRITEFAULT;
    }

    HResult Commit(uint32_t) override {
        // A read-only stream has nothing to make durable and succeeds without calling fsync.
        return !writable_ || ::fsync(fd_) == 0 ? S_OK : STG_E_WRITEFAULT;
    }

    HResult GetSize(uint64_t* size) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            return STG_E_READFAULT;
        }
        *size = static_cast<uint64_t>(info.st_size);
        return S_OK;
    }

private:
    int fd_;
    bool writable_;
    uint64_t position_ = 0;
};

bool Writes(uint32_t mode) {
    // The access mode is the low two bits. Access value 0x3 is neither STGM_WRITE nor
    // STGM_READWRITE and counts as not writing.
    return (mode & 0x3) == STGM_WRITE || (mode & 0x3) == STGM_READWRITE;
}

class MemoryStorage final : public CountedInterface<IStorage, IID_IStorage> {
public:
    // Apart from STGM_CREATE, the bits of `mode` are not looked at.
    HResult CreateStream(const char* name, uint32_t mode, IStream** stream) override {
        if (name == nullptr || stream == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        // The lock guards the name map only.
        const std::lock_guard lock(lock_);
        // operator[] adds an empty entry for a new name; it is filled just below.
        Bytes& bytes = streams_[name];
        if (bytes && (mode & STGM_CREATE) == 0) {
            *stream = nullptr;
            return STG_E_FILEALREADYEXISTS;
        }
        // Replacing gives the name a new vector. Streams opened earlier keep the old one through
        // their own shared_ptr and no longer see what the new stream writes.
        bytes = std::make_shared<std::vector<uint8_t>>();
        *stream = new MemoryStream(bytes);
        return S_OK;
    }

    // The mode is ignored: every stream opened gets read and write access, at position 0, over the
    // bytes stored under the name.
    HResult OpenStream(const char* name, uint32_t, IStream** stream) override {
        if (name == nullptr || stream == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        const std::lock_guard lock(lock_);
        const auto found = streams_.find(name);
        if (found == streams_.end() || !found->second) {
            *stream = nullptr;
            return STG_E_FILENOTFOUND;
        }
        *stream = new MemoryStream(found->second);
        return S_OK;
    }

private:
    std::mutex lock_;
    std::map<std::string, Bytes> streams_;
};

// A stream's name as a file name of the folder: nothing that leaves the folder.
bool IsStreamName(const char* name) {
    // Examples: "log" passes; "", ".", "..", "a/b" and a null name are refused.
    const std::string_view text = name != nullptr ? name : "";
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

class FolderStorage final : public CountedInterface<IStorage, IID_IStorage> {
public:
    explicit FolderStorage(std::string folder) : folder_(std::move(folder)) {}

    HResult CreateStream(const char* name, uint32_t mode, IStream** stream) override {
        if (stream == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *stream = nullptr;
        if (!IsStreamName(name)) {
            return STG_E_INVALIDNAME;
        }
        // The name has passed IsStreamName, so the path stays directly inside the folder.
        const std::string path = folder_ + "/" + name;
        // Without STGM_CREATE an existing file is refused; with it the file is replaced.
        if ((mode & STGM_CREATE) == 0 && ::access(path.c_str(), F_OK) == 0) {
            return STG_E_FILEALREADYEXISTS;
        }
        // Whatever access `mode` asks for, the new file is opened read-write, created and
        // truncated.
        return CreateFileStream(path, STGM_CREATE | STGM_READWRITE, stream);
    }

    HResult OpenStream(const char* name, uint32_t mode, IStream** stream) override {
        if (stream == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *stream = nullptr;
        if (!IsStreamName(name)) {
            return STG_E_INVALIDNAME;
        }
        // STGM_CREATE is stripped, so opening never creates or empties a file; a missing one comes
        // back as STG_E_FILENOTFOUND from CreateFileStream.
        return CreateFileStream(folder_ + "/" + name, mode & ~STGM_CREATE, stream);
    }

private:
    std::string folder_;
};

}  // namespace

HResult CreateMemoryStream(std::span<const uint8_t> bytes, IStream** stream) {
    if (stream == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *stream = new MemoryStream(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()));
    return S_OK;
}

HResult ReadWholeStream(IStream& stream, std::vector<uint8_t>* bytes) {
    uint64_t size = 0;
    // The size is taken first, then the position set to the start, so the read covers the whole
    // stream whatever position the caller left it at.
    HResult hr = stream.GetSize(&size);
    if (Succeeded(hr)) {
        hr = stream.Seek(0, STREAM_SEEK_SET, nullptr);
    }
    if (Failed(hr)) {
        return hr;
    }
    bytes->resize(static_cast<size_t>(size));
    uint32_t read = 0;
    // `bytes` must not be null. The vector is sized to the full length and then cut to the bytes
    // that arrived.
    hr = stream.Read(bytes->data(), static_cast<uint32_t>(size), &read);
    bytes->resize(read);
    // S_FALSE from a short read is folded into S_OK; the shrunken vector tells how much came back.
    return Failed(hr) ? hr : S_OK;
}

HResult CreateFileStream(const std::string& path, uint32_t mode, IStream** stream) {
    if (stream == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *stream = nullptr;
    const bool writes = Writes(mode);
    // Any access mode other than STGM_READ opens read and write, STGM_WRITE included. O_CLOEXEC
    // keeps the descriptor out of child processes started with exec.
    int flags = O_CLOEXEC | ((mode & 0x3) == STGM_READ ? O_RDONLY : O_RDWR);
    if ((mode & STGM_CREATE) != 0) {
        // Creating truncates the file, which a read-only open could not do.
        if (!writes) {
            return STG_E_INVALIDFUNCTION;
        }
        flags |= O_CREAT | O_TRUNC;
    }
    // 0666 is reduced by the process umask as usual for open.
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // errno is mapped to storage codes: a missing file or folder gives STG_E_FILENOTFOUND,
        // permission or read-only filesystem errors give STG_E_ACCESSDENIED, anything else
        // STG_E_READFAULT.
        return errno == ENOENT                                       ? STG_E_FILENOTFOUND
               : errno == EACCES || errno == EPERM || errno == EROFS ? STG_E_ACCESSDENIED
                                                                     : STG_E_READFAULT;
    }
    *stream = new FileStream(fd, writes);
    return S_OK;
}

HResult CreateMemoryStorage(IStorage** storage) {
    if (storage == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *storage = new MemoryStorage();
    return S_OK;
}

HResult OpenFolderStorage(const std::string& folder, IStorage** storage) {
    if (storage == nullptr) {
        return STG_E_INVALIDPOINTER;
    }
    *storage = nullptr;
    std::error_code error;
    // A failure to create is not reported here: an existing folder is fine, and the is_directory
    // test below decides.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        return STG_E_ACCESSDENIED;
    }
    *storage = new FolderStorage(folder);
    return S_OK;
}

}  // namespace kora486
