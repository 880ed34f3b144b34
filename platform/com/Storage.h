#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

namespace kora486 {

inline constexpr Guid IID_ISequentialStream{
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr Guid IID_IStream{
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IStorage{
    0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr HResult STG_E_INVALIDFUNCTION = static_cast<HResult>(0x80030001u);
inline constexpr HResult STG_E_FILENOTFOUND = static_cast<HResult>(0x80030002u);
inline constexpr HResult STG_E_ACCESSDENIED = static_cast<HResult>(0x80030005u);
inline constexpr HResult STG_E_INVALIDPOINTER = static_cast<HResult>(0x80030009u);
inline constexpr HResult STG_E_WRITEFAULT = static_cast<HResult>(0x8003001Du);
inline constexpr HResult STG_E_READFAULT = static_cast<HResult>(0x8003001Eu);
inline constexpr HResult STG_E_FILEALREADYEXISTS = static_cast<HResult>(0x80030050u);
inline constexpr HResult STG_E_INVALIDNAME = static_cast<HResult>(0x800300FCu);

// Open modes: one of the access modes, with the flags below.
inline constexpr uint32_t STGM_READ = 0x0;
inline constexpr uint32_t STGM_WRITE = 0x1;
inline constexpr uint32_t STGM_READWRITE = 0x2;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x10;
/// Replace what is there under the name.
inline constexpr uint32_t STGM_CREATE = 0x1000;

// Seek origins.
inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

/// Bytes in order, read and written at a position.
class IStream : public IUnknown {
public:
    /// Up to `count` bytes; `*read` (may be null) says how many. S_OK when all were read, S_FALSE
    /// when the stream ended first.
    virtual HResult Read(void* data, uint32_t count, uint32_t* read) = 0;
    /// S_OK when all `count` bytes were written; an STG_E_ code otherwise.
    virtual HResult Write(const void* data, uint32_t count, uint32_t* written) = 0;
    /// Moves the position; `*position` (may be null) gets the new one. STG_E_INVALIDFUNCTION for
    /// a position before the start.
    virtual HResult Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
    virtual HResult SetSize(uint64_t size) = 0;
    /// Makes what was written durable (file streams); memory streams have nothing to do.
    virtual HResult Commit(uint32_t flags) = 0;
    /// The stream's length in bytes.
    virtual HResult GetSize(uint64_t* size) = 0;

protected:
    ~IStream() = default;
};

/// Named streams, as a structured storage holds them.
class IStorage : public IUnknown {
public:
    /// A new stream `name`, empty; STG_E_FILEALREADYEXISTS when there is one and `mode` lacks
    /// STGM_CREATE.
    virtual HResult CreateStream(const char* name, uint32_t mode, IStream** stream) = 0;
    /// The stream `name`; STG_E_FILENOTFOUND when there is none.
    virtual HResult OpenStream(const char* name, uint32_t mode, IStream** stream) = 0;

protected:
    ~IStorage() = default;
};

/// A stream in memory holding `bytes` at first, positioned at the start.
HResult CreateMemoryStream(std::span<const uint8_t> bytes, IStream** stream);

/// Every byte of a stream from its start, whatever its position (which it leaves at the end).
HResult ReadWholeStream(IStream& stream, std::vector<uint8_t>* bytes);

/// A stream over the file at `path`: STGM_READ opens it to read (STG_E_FILENOTFOUND when it is
/// not there); STGM_CREATE with STGM_WRITE or STGM_READWRITE makes it new and empty. Commit
/// makes it durable.
HResult CreateFileStream(const std::string& path, uint32_t mode, IStream** stream);

/// A storage in memory, empty.
HResult CreateMemoryStorage(IStorage** storage);

/// A storage over a folder (made when missing): each stream is a file of the folder.
HResult OpenFolderStorage(const std::string& folder, IStorage** storage);

}  // namespace kora486
