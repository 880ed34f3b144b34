/*
 * Tests RiffFile, a buffered file opened by path, through its public calls: opening in each mode,
 * seeking, reading and writing across its buffer, shortening, and handling failures. Most tests
 * write a file with WriteAll, drive one RiffFile, then compare ReadAll of the path with the bytes
 * expected, so both the answers of the calls and what reaches the disk are checked. Faults are
 * armed per path with InjectFileFault or ScopedFileFault and fire by operation and byte position;
 * the fixture clears any still armed after each test. One test mirrors thousands of random calls
 * on a MemoryMmioFile and requires both to agree after each call.
 */
#include "platform/files/RiffFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "platform/files/FileFaults.h"
#include "platform/files/MemoryMmioFile.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

namespace kora486 {
namespace {

using testing::ReadAll;
using testing::WriteAll;

// Returns count bytes counting up from first, and the cast wraps modulo 256, so Pattern(3, 254) is
// 254, 255, 0. Consecutive patterns join up: Pattern(10, 0) followed by Pattern(6, 10) equals
// Pattern(16, 0), which the seek test relies on.
std::vector<uint8_t> Pattern(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}

// A zero offset from Current moves nothing, and Seek answers the resulting position, so this reads
// the position without changing it.
int64_t Tell(MmioFile& file) {
    return file.Seek(0, SeekOrigin::Current);
}

class RiffFileTest : public ::testing::Test {
protected:
    // Faults stay armed until removed, so clearing them here keeps one injected with
    // InjectFileFault from failing a later test.
    void TearDown() override { ClearFileFaults(); }
    // Each test gets its own temporary folder; Path names a file inside it and Dir is the folder
    // itself.
    testing::TempFolder dir_{"riff-file-test"};
};

TEST_F(RiffFileTest, OpensInEachModeAndRefusesWritesWhenReadOnly) {
    struct Case {
        const char* name;
        FileOpenMode mode;
        bool fileExists;
        bool opens;
        int64_t length;
        bool writable;
    };
    // Read and ReadWrite need the file to exist and keep its 5 bytes, while Create makes or
    // truncates it, so its length is 0 either way. Only ReadWrite and Create may write.
    const Case cases[] = {
        {"read a missing file", FileOpenMode::Read, false, false, 0, false},
        {"read-write a missing file", FileOpenMode::ReadWrite, false, false, 0, false},
        {"create a missing file", FileOpenMode::Create, false, true, 0, true},
        {"read an existing file", FileOpenMode::Read, true, true, 5, false},
        {"read-write an existing file", FileOpenMode::ReadWrite, true, true, 5, true},
        {"create truncates an existing file", FileOpenMode::Create, true, true, 0, true},
    };
    const std::vector<uint8_t> original = {'h', 'e', 'l', 'l', 'o'};
    // Each case uses its own file name, so a file left by an earlier case never turns a
    // missing-file case into an existing one.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Path("open" + std::to_string(index++) + ".wav");
        if (c.fileExists) {
            WriteAll(path, original);
        }
        // Exists is checked before Open so that a failed open can then be shown to leave the path
        // absent.
        EXPECT_EQ(RiffFile::Exists(path), c.fileExists);

        std::string error;
        auto file = RiffFile::Open(path, c.mode, &error);
        ASSERT_EQ(file != nullptr, c.opens);
        if (!c.opens) {
            // The error text must be exactly strerror's message for ENOENT.
            EXPECT_EQ(error, std::strerror(ENOENT));
            EXPECT_FALSE(RiffFile::Exists(path)) << "a failed open creates nothing";
            continue;
        }
        EXPECT_EQ(file->Path(), path);
        EXPECT_EQ(file->Length(), c.length);
        const uint8_t byte = 'X';
        // Writing at the end appends, so a writable file grows by one byte, while a read-only one
        // answers -1 and stays as it was.
        file->Seek(0, SeekOrigin::End);
        EXPECT_EQ(file->Write(&byte, 1), c.writable ? 1 : -1);
        // Close writes back the buffered byte; after it, Length and a second Close both answer -1.
        EXPECT_EQ(file->Close(), 0);
        EXPECT_EQ(file->Length(), -1) << "a closed file answers -1";
        EXPECT_EQ(file->Close(), -1);

        // A file that kept its 5 bytes still holds them, and one created or truncated starts
        // empty; either gains the X byte when writable.
        std::vector<uint8_t> expected = c.length > 0 ? original : std::vector<uint8_t>{};
        if (c.writable) {
            expected.push_back(byte);
        }
        EXPECT_EQ(ReadAll(path), expected);
        EXPECT_TRUE(RiffFile::Exists(path));
    }

    // A directory path fails Exists, and Open refuses it with EISDIR's message.
    EXPECT_FALSE(RiffFile::Exists(dir_.Dir().string())) << "a directory is not a file";
    std::string error;
    EXPECT_EQ(RiffFile::Open(dir_.Dir().string(), FileOpenMode::Read, &error), nullptr);
    EXPECT_EQ(error, std::strerror(EISDIR));
}

TEST_F(RiffFileTest, SeeksFromEachOriginCountingBufferedData) {
    const std::string path = dir_.Path("seek.wav");
    WriteAll(path, Pattern(10, 0));
    auto file = RiffFile::Open(path, FileOpenMode::ReadWrite);
    ASSERT_NE(file, nullptr);
    // Ten bytes on disk plus six appended but not yet written back make the length 16, so each
    // seek must count the buffered tail.
    file->Seek(0, SeekOrigin::End);
    ASSERT_EQ(file->Write(Pattern(6, 10).data(), 6), 6);  // still in the buffer

    struct Case {
        int64_t offset;
        SeekOrigin origin;
        int64_t expected;
    };
    // Cases run in order from the previous position: Current 3 from 4 gives 7, and End 100 gives
    // 116, a position past the end that is allowed. Each refused seek answers -1: below zero from
    // Start, Current -117 from 116, End -17 from 16, and INT64_MAX from 116, whose sum would
    // overflow.
    const Case cases[] = {
        {0, SeekOrigin::End, 16},
        {4, SeekOrigin::Start, 4},
        {3, SeekOrigin::Current, 7},
        {-2, SeekOrigin::End, 14},
        {100, SeekOrigin::End, 116},
        {-1, SeekOrigin::Start, -1},
        {-117, SeekOrigin::Current, -1},
        {-17, SeekOrigin::End, -1},
        {INT64_MAX, SeekOrigin::Current, -1},
    };
    // Tracks the last accepted position, starting at the length that the first case seeks to.
    int64_t position = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(file->Seek(c.offset, c.origin), c.expected);
        if (c.expected >= 0) {
            position = c.expected;
        }
        EXPECT_EQ(Tell(*file), position) << "a refused seek leaves the position";
    }
    EXPECT_EQ(file->Length(), 16) << "seeking past the end does not grow the file";
    EXPECT_EQ(file->Close(), 0);
    // The six buffered bytes continue the pattern, so the disk ends up holding one run of 16.
    EXPECT_EQ(ReadAll(path), Pattern(16, 0));
}

TEST_F(RiffFileTest, ReadsSeePendingWritesAndAGapReadsAsZeros) {
    const std::string path = dir_.Path("gap.wav");
    auto file = RiffFile::Open(path, FileOpenMode::Create);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("ab", 2), 2);
    // The target leaves a gap of BufferSize + 8 bytes after the first write, farther than one
    // buffer reaches.
    ASSERT_EQ(file->Seek(RiffFile::BufferSize + 10, SeekOrigin::Start), RiffFile::BufferSize + 10);
    ASSERT_EQ(file->Write("cd", 2), 2);

    // The destination is longer than the file and prefilled with 0xee, so the read must stop at
    // the length, BufferSize + 12, and the bytes of the gap must come back as 0 rather than as the
    // fill.
    std::vector<uint8_t> back(RiffFile::BufferSize + 20, 0xee);
    ASSERT_EQ(file->Seek(0, SeekOrigin::Start), 0);
    ASSERT_EQ(file->Read(back.data(), static_cast<int32_t>(back.size())),
              RiffFile::BufferSize + 12);
    std::vector<uint8_t> expected(RiffFile::BufferSize + 12, 0);
    expected[0] = 'a';
    expected[1] = 'b';
    expected[RiffFile::BufferSize + 10] = 'c';
    expected[RiffFile::BufferSize + 11] = 'd';
    back.resize(expected.size());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(file->Read(back.data(), 1), 0) << "at the end";
    // Both Read and Write refuse a negative count with -1.
    EXPECT_EQ(file->Read(back.data(), -1), -1);
    EXPECT_EQ(file->Write(back.data(), -1), -1);
    EXPECT_EQ(file->Close(), 0);
    // On disk the gap holds zeros too, and the two written pairs sit at their offsets.
    EXPECT_EQ(ReadAll(path), expected);
}

// Random seeks, reads, writes and flushes, mirrored on a MemoryMmioFile, must agree call by call,
// and after every flush the disk must hold the mirror's bytes. Positions cluster around the
// buffer's edges and counts straddle its size, so every path of the buffering is taken.
TEST_F(RiffFileTest, InterleavedOperationsMatchAMemoryFile) {
    constexpr int64_t B = RiffFile::BufferSize;
    // A fixed seed makes every run take the same 4000 steps, so the step number of a failure
    // reproduces it.
    std::mt19937 random(486);
    auto below = [&random](int64_t n) {
        return std::uniform_int_distribution<int64_t>(0, n - 1)(random);
    };
    // Two buffers plus 1000 bytes of random content, so the file starts longer than one buffer
    // covers.
    std::vector<uint8_t> initial(static_cast<size_t>(2 * B + 1000));
    for (uint8_t& byte : initial) {
        byte = static_cast<uint8_t>(below(256));
    }
    const std::string path = dir_.Path("mirror.wav");
    WriteAll(path, initial);
    auto file = RiffFile::Open(path, FileOpenMode::ReadWrite);
    ASSERT_NE(file, nullptr);
    MemoryMmioFile mirror(initial);

    // Half the counts are 1 to 64, a tenth lie from BufferSize - 8 to BufferSize + 7, a quarter
    // are 1 to BufferSize, and a tenth run from BufferSize to three buffers less one; kind 19
    // leaves the count at 0, a zero-length call.
    auto randomCount = [&]() -> int32_t {
        const int64_t kind = below(20);
        int64_t count = 0;
        if (kind < 10) {
            count = 1 + below(64);
        } else if (kind < 12) {
            count = B - 8 + below(16);
        } else if (kind < 17) {
            count = 1 + below(B);
        } else if (kind < 19) {
            count = B + below(2 * B);
        }
        return static_cast<int32_t>(count);
    };
    // Targets are bounded to six buffers, so seeks still reach the start as the file grows. Case 1
    // picks a multiple of BufferSize, up to one buffer beyond bounded, then moves it up to 4 bytes
    // either way, clamped at 0.
    auto randomTarget = [&](int64_t length) {
        const int64_t bounded = std::min<int64_t>(length, 6 * B);
        switch (below(3)) {
            case 0:
                return below(bounded + 1);
            case 1:  // around a multiple of the buffer size
                return std::max<int64_t>(0, below(bounded / B + 2) * B + below(9) - 4);
            default:  // around the end, sometimes past it
                return std::max<int64_t>(0, bounded + below(200) - 100);
        }
    };

    std::vector<uint8_t> data;
    std::vector<uint8_t> got;
    std::vector<uint8_t> want;
    // Each seek origin gets one chance in eight, reads and writes two each, and a possible flush
    // one.
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const int64_t length = static_cast<int64_t>(mirror.Bytes().size());
        switch (below(8)) {
            case 0: {
                const int64_t target = randomTarget(length);
                ASSERT_EQ(file->Seek(target, SeekOrigin::Start),
                          mirror.Seek(target, SeekOrigin::Start));
                break;
            }
            case 1: {
                // A quarter of relative seeks move up to one buffer either way and the rest within
                // 64 bytes; either may go below zero, and then both files must refuse alike.
                const int64_t offset = below(4) == 0 ? below(2 * B) - B : below(128) - 64;
                ASSERT_EQ(file->Seek(offset, SeekOrigin::Current),
                          mirror.Seek(offset, SeekOrigin::Current));
                break;
            }
            case 2: {
                // Once the file exceeds six buffers, seeking back half its length from the end
                // pulls the position toward the middle; otherwise it lands from 200 before the end
                // to 99 past it.
                const int64_t offset = length > 6 * B ? -length / 2 : below(300) - 200;
                ASSERT_EQ(file->Seek(offset, SeekOrigin::End),
                          mirror.Seek(offset, SeekOrigin::End));
                break;
            }
            case 3:
            case 4: {
                const int32_t count = randomCount();
                // Both destinations start as 0xaa, so the bytes that a read does not fill must
                // agree as well.
                got.assign(static_cast<size_t>(count), 0xaa);
                want.assign(static_cast<size_t>(count), 0xaa);
                ASSERT_EQ(file->Read(got.data(), count), mirror.Read(want.data(), count));
                ASSERT_EQ(got, want);
                break;
            }
            case 5:
            case 6: {
                const int32_t count = randomCount();
                data.resize(static_cast<size_t>(count));
                for (uint8_t& byte : data) {
                    // The fill byte ranges from 1 to 255 and changes each step, so a written byte
                    // is never 0 and cannot pass for a zero-filled gap or for the previous write.
                    byte = static_cast<uint8_t>(1 + step % 255);
                }
                ASSERT_EQ(file->Write(data.data(), count), mirror.Write(data.data(), count));
                break;
            }
            case 7:
                // Flushing only one time in eight lets buffered writes pile up between checks of
                // the disk.
                if (below(8) == 0) {
                    ASSERT_EQ(file->Flush(), 0);
                    ASSERT_EQ(ReadAll(path), mirror.Bytes());
                }
                break;
        }
        // Length and position must agree after every step, including steps whose call was refused.
        ASSERT_EQ(file->Length(), static_cast<int64_t>(mirror.Bytes().size()));
        ASSERT_EQ(Tell(*file), mirror.Position());
    }
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(ReadAll(path), mirror.Bytes());

    // Reopening read-only and asking for one byte more than the mirror holds shows that the file
    // ends exactly where the mirror does.
    auto again = RiffFile::Open(path, FileOpenMode::Read);
    ASSERT_NE(again, nullptr);
    std::vector<uint8_t> whole(mirror.Bytes().size() + 1);
    ASSERT_EQ(again->Read(whole.data(), static_cast<int32_t>(whole.size())),
              static_cast<int32_t>(mirror.Bytes().size()));
    whole.pop_back();
    EXPECT_EQ(whole, mirror.Bytes());
}

TEST_F(RiffFileTest, InjectedReadWriteAndSeekFaultsFireAtTheirByte) {
    // Each case arms a fault for one operation at one byte. Fail makes a call that reaches or
    // starts past that byte answer -1 and keep its position, though an empty read still answers 0;
    // Short stops the call just before the byte, answering the bytes done, or 0 when it starts at
    // or past it. A seek to or past the byte is refused.
    struct Case {
        const char* name;
        FileFault fault;
        FileOperation call;  // Read, Write or Seek
        int64_t position;    // where the call starts; for Seek its target
        int32_t count;
        int64_t expected;
        int64_t positionAfter;
    };
    using enum FileOperation;
    const Case cases[] = {
        {"read before the fault byte", {Read, 32}, Read, 0, 32, 32, 32},
        {"read reaching the fault byte", {Read, 32}, Read, 30, 4, -1, 30},
        {"read past the fault byte", {Read, 32}, Read, 40, 1, -1, 40},
        {"empty read past the fault byte", {Read, 32}, Read, 40, 0, 0, 40},
        {"short read", {Read, 32, FaultKind::Short}, Read, 28, 10, 4, 32},
        {"short read at the fault byte", {Read, 32, FaultKind::Short}, Read, 32, 8, 0, 32},
        {"write before the fault byte", {Write, 32}, Write, 0, 32, 32, 32},
        {"write reaching the fault byte", {Write, 32}, Write, 30, 4, -1, 30},
        {"short write", {Write, 20, FaultKind::Short}, Write, 16, 16, 4, 20},
        {"short write past the fault byte", {Write, 20, FaultKind::Short}, Write, 30, 4, 0, 30},
        {"seek below the fault byte", {Seek, 32}, Seek, 31, 0, 31, 31},
        {"seek to the fault byte", {Seek, 32}, Seek, 32, 0, -1, 0},
        {"seek past the fault byte", {Seek, 32}, Seek, 1000, 0, -1, 0},
    };
    // The file is rewritten fresh for each case, and written holds 0x80 to 0xBF, unlike any
    // original byte, so every write that lands shows up in the disk comparison.
    const std::vector<uint8_t> original = Pattern(64, 0);
    const std::vector<uint8_t> written = Pattern(64, 0x80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.Path("fault.wav");
        WriteAll(path, original);
        auto file = RiffFile::Open(path, FileOpenMode::ReadWrite);
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> expected = original;
        {
            ScopedFileFault fault(path, c.fault);
            // One byte beyond count holds 0xee, so a read that fills more than it answers is
            // caught by the check at index max(expected, 0).
            std::vector<uint8_t> buffer(static_cast<size_t>(c.count) + 1, 0xee);
            switch (c.call) {
                case Read:
                    ASSERT_EQ(file->Seek(c.position, SeekOrigin::Start), c.position);
                    ASSERT_EQ(file->Read(buffer.data(), c.count), c.expected);
                    for (int64_t i = 0; i < c.expected; ++i) {
                        EXPECT_EQ(buffer[i], original[c.position + i]);
                    }
                    EXPECT_EQ(buffer[std::max<int64_t>(c.expected, 0)], 0xee);
                    break;
                case Write:
                    ASSERT_EQ(file->Seek(c.position, SeekOrigin::Start), c.position);
                    ASSERT_EQ(file->Write(written.data(), c.count), c.expected);
                    // Only the bytes that the write reported are expected on disk; a write
                    // answering -1 leaves the original bytes there.
                    for (int64_t i = 0; i < c.expected; ++i) {
                        expected[c.position + i] = written[i];
                    }
                    break;
                default:
                    // Seek cases compare the answer of the seek itself; a refused seek leaves the
                    // position at 0, where the file opened.
                    ASSERT_EQ(file->Seek(c.position, SeekOrigin::Start), c.expected);
                    break;
            }
            EXPECT_EQ(Tell(*file), c.positionAfter);
        }
        // Out of scope the fault is gone.
        EXPECT_EQ(file->Seek(c.position, SeekOrigin::Start), c.position);
        uint8_t byte;
        EXPECT_EQ(file->Seek(0, SeekOrigin::Start), 0);
        EXPECT_EQ(file->Read(&byte, 1), 1);
        EXPECT_EQ(file->Close(), 0);
        // Close writes back the buffered bytes, so the disk shows the reported part of the write
        // and nothing else.
        EXPECT_EQ(ReadAll(path), expected);
    }
}

TEST_F(RiffFileTest, InjectedOpenAndCloseFaults) {
    const std::string path = dir_.Path("open-close.wav");
    WriteAll(path, Pattern(8, 0));
    {
        // An Open fault fails every mode with EIO's message, Create included, and it fails before
        // Create could truncate the file.
        ScopedFileFault fault(path, {FileOperation::Open});
        for (FileOpenMode mode :
             {FileOpenMode::Read, FileOpenMode::ReadWrite, FileOpenMode::Create}) {
            std::string error;
            EXPECT_EQ(RiffFile::Open(path, mode, &error), nullptr);
            EXPECT_EQ(error, std::strerror(EIO));
        }
        EXPECT_TRUE(RiffFile::Exists(path)) << "the existence check is not an open";
        EXPECT_EQ(ReadAll(path), Pattern(8, 0)) << "a failed Create truncates nothing";
    }

    auto file = RiffFile::Open(path, FileOpenMode::ReadWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("zz", 2), 2);
    // Armed without a scope, this Close fault stays until the fixture's TearDown clears it.
    InjectFileFault(path, {FileOperation::Close});
    EXPECT_EQ(file->Close(), -1);
    EXPECT_EQ(file->Write("zz", 2), -1) << "closed all the same";
    std::vector<uint8_t> expected = Pattern(8, 0);
    expected[0] = expected[1] = 'z';
    EXPECT_EQ(ReadAll(path), expected) << "the buffer was still written back";
}

TEST_F(RiffFileTest, ShortenToCutsOnlyWhatLiesPastTheLengthAndKeepsWhatWasWritten) {
    // answer is what ShortenTo returns: 0 on success, including a longer length that changes
    // nothing, and -1 for a negative length, a read-only file or an armed fault, each of which
    // leaves all 100 bytes.
    struct Case {
        const char* name;
        int64_t length;
        FileOpenMode mode;
        bool fails;  // a Shorten fault is armed
        int answer;
        size_t kept;  // the file's length afterwards
    };
    // 100 bytes on disk; the first 10 rewritten and still in the buffer.
    const Case cases[] = {
        {"shorter", 40, FileOpenMode::ReadWrite, false, 0, 40},
        {"to nothing", 0, FileOpenMode::ReadWrite, false, 0, 0},
        {"its own length", 100, FileOpenMode::ReadWrite, false, 0, 100},
        {"longer is left alone", 150, FileOpenMode::ReadWrite, false, 0, 100},
        {"a negative length", -1, FileOpenMode::ReadWrite, false, -1, 100},
        {"a read-only file", 40, FileOpenMode::Read, false, -1, 100},
        {"refused", 40, FileOpenMode::ReadWrite, true, -1, 100},
    };
    const std::string path = dir_.Path("shorten.raw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, Pattern(100, 0));
        auto file = RiffFile::Open(path, c.mode);
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> expected = Pattern(100, 0);
        if (c.mode != FileOpenMode::Read) {
            // The first ten bytes become 200 to 209 and stay in the buffer for ShortenTo to deal
            // with.
            ASSERT_EQ(file->Write(Pattern(10, 200).data(), 10), 10);
            std::copy_n(Pattern(10, 200).begin(), 10, expected.begin());
        }
        // Position 5 lies inside the buffered bytes and must stay 5 even when the file becomes
        // shorter than that.
        ASSERT_EQ(file->Seek(5, SeekOrigin::Start), 5);
        // Held in an optional so that only failing cases arm it, and destroyed at the end of each
        // iteration, which removes it.
        std::optional<ScopedFileFault> fault;
        if (c.fails) {
            fault.emplace(path, FileFault{FileOperation::Shorten});
        }
        EXPECT_EQ(file->ShortenTo(c.length), c.answer);
        EXPECT_EQ(file->Length(), static_cast<int64_t>(c.kept));
        EXPECT_EQ(Tell(*file), 5) << "the position stays";
        expected.resize(c.kept);
        if (c.kept < 100) {
            EXPECT_EQ(ReadAll(path), expected) << "what the buffer held went first";
        }
        // Reading past the new end finds nothing left over in the buffer.
        ASSERT_EQ(file->Seek(0, SeekOrigin::Start), 0);
        std::vector<uint8_t> read(120);
        // Reading 120 bytes from 0 answers exactly the kept length, so no byte that was cut off
        // reappears from the buffer.
        EXPECT_EQ(file->Read(read.data(), 120), static_cast<int32_t>(c.kept));
        EXPECT_EQ(file->Close(), 0);
        EXPECT_EQ(ReadAll(path), expected);
    }
}

TEST_F(RiffFileTest, FaultsFollowThePathAndTheirLifetime) {
    const std::string path = dir_.Path("life.wav");
    const std::string other = dir_.Path("other.wav");
    // Both files start empty; the second shows that a fault on one path leaves the other alone.
    auto file = RiffFile::Open(path, FileOpenMode::Create);
    auto otherFile = RiffFile::Open(other, FileOpenMode::Create);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(otherFile, nullptr);
    const uint8_t byte = 1;

    // Another spelling of the path, injected after the open, still reaches the open file.
    InjectFileFault(dir_.Dir().string() + "/./sub/../life.wav", {FileOperation::Write, 0});
    // A Write fault at byte 0 catches every write, since each starts at or past that byte.
    EXPECT_EQ(file->Write(&byte, 1), -1);
    EXPECT_EQ(file->Write(&byte, 1), -1) << "stays armed";
    EXPECT_EQ(otherFile->Write(&byte, 1), 1) << "other paths are untouched";
    ClearFileFaults();
    EXPECT_EQ(file->Write(&byte, 1), 1);

    // The once flag removes the fault after it fires for the first time.
    InjectFileFault(path, {FileOperation::Write, 0, FaultKind::Fail, /*once=*/true});
    EXPECT_EQ(file->Write(&byte, 1), -1);
    EXPECT_EQ(file->Write(&byte, 1), 1) << "a once fault fires once";

    // This Read fault has no scope, so it outlives the scoped Write fault below and lasts until
    // TearDown clears it.
    InjectFileFault(path, {FileOperation::Read, 0});
    {
        ScopedFileFault write(path, {FileOperation::Write, 0});
        EXPECT_EQ(file->Write(&byte, 1), -1);
    }
    EXPECT_EQ(file->Write(&byte, 1), 1) << "the scoped fault removed only itself";
    file->Seek(0, SeekOrigin::Start);
    uint8_t back;
    EXPECT_EQ(file->Read(&back, 1), -1);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(otherFile->Close(), 0);
}

// /dev/full accepts every buffered write and fails every write-back, as a full disk does. The
// failure is reported by the call that triggers it, once: the bytes are not tried again.
TEST_F(RiffFileTest, FailingWriteBackFailsTheCallThatTriggersItOnce) {
    const std::string full = "/dev/full";
    if (access(full.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no writable /dev/full";
    }
    // trigger holds a captureless lambda converted to a plain function pointer; each one makes a
    // call that must write back the ten buffered bytes.
    struct Case {
        const char* name;
        int64_t (*trigger)(RiffFile&);
        int64_t expected;
    };
    const Case cases[] = {
        {"flush", [](RiffFile& f) -> int64_t { return f.Flush(); }, -1},
        {"sync", [](RiffFile& f) -> int64_t { return f.Sync(); }, -1},
        {"close", [](RiffFile& f) -> int64_t { return f.Close(); }, -1},
        {"seek out of the buffer",
         [](RiffFile& f) { return f.Seek(4 * RiffFile::BufferSize, SeekOrigin::Start); }, -1},
        {"read past the buffered data",
         [](RiffFile& f) -> int64_t {
             uint8_t byte;
             return f.Read(&byte, 1);
         },
         -1},
        // The bytes that still fit are buffered; then the full buffer must go, cannot, and is
        // lost with them.
        {"write beyond the buffer",
         [](RiffFile& f) -> int64_t {
             std::vector<uint8_t> more(RiffFile::BufferSize);
             return f.Write(more.data(), RiffFile::BufferSize);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens /dev/full afresh and buffers ten bytes, which the device accepts until
        // they are written back.
        auto file = RiffFile::Open(full, FileOpenMode::ReadWrite);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->Write("0123456789", 10), 10) << "buffered";
        EXPECT_EQ(c.trigger(*file), c.expected);
        // After a failed Close the file is already closed, so only the other cases go on to check
        // that Flush answers 0 and Close succeeds.
        if (std::string(c.name) != "close") {
            EXPECT_EQ(file->Flush(), 0) << "the lost bytes are not tried again";
            EXPECT_EQ(file->Close(), 0);
        }
    }

    auto file = RiffFile::Open(full, FileOpenMode::ReadWrite);
    ASSERT_NE(file, nullptr);
    // A full BufferSize written into an empty buffer goes straight to the device, so the failure
    // shows on the Write itself and Close then has nothing left to write back.
    std::vector<uint8_t> large(RiffFile::BufferSize);
    EXPECT_EQ(file->Write(large.data(), RiffFile::BufferSize), -1)
        << "a direct write fails at once";
    EXPECT_EQ(file->Close(), 0);
}

}  // namespace
}  // namespace kora486
