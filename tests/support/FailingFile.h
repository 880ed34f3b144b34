#pragma once

#include <cstdint>

#include "platform/files/MmioFile.h"

namespace kora486::testing {

/// Another file as a full disk shows it: a write that would end past `writableEnd` fails and
/// moves nothing; Flush fails too when asked. Reads and seeks go through.
class FailingFile final : public MmioFile {
public:
    FailingFile(MmioFile& inner, int64_t writableEnd, bool flushFails = false)
        : inner_(inner), writableEnd_(writableEnd), flushFails_(flushFails) {}

    int64_t Seek(int64_t offset, SeekOrigin origin) override { return inner_.Seek(offset, origin); }
    int32_t Read(void* data, int32_t count) override { return inner_.Read(data, count); }
    int32_t Write(const void* data, int32_t count) override {
        if (inner_.Seek(0, SeekOrigin::Current) + count > writableEnd_) {
            return -1;
        }
        return inner_.Write(data, count);
    }
    int Flush() override { return flushFails_ ? -1 : inner_.Flush(); }

private:
    MmioFile& inner_;
    int64_t writableEnd_;
    bool flushFails_;
};

}  // namespace kora486::testing
