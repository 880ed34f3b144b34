/*
 * Writes a pixel surface as a binary PPM file, filling one buffer with a row's bytes and writing
 * it before the next row.
 */
#include "PpmFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace kora486 {

std::optional<std::string> WritePpm(const std::string& path, const PixelSurface& surface) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return "cannot create " + path + ": " + std::strerror(errno);
    }
    out << "P6\n" << surface.Width() << ' ' << surface.Height() << "\n255\n";
    // Three bytes per pixel; each Row(y) is expected to yield Width() pixels to fill this buffer.
    std::vector<char> row(static_cast<size_t>(surface.Width()) * 3);
    for (int32_t y = 0; y < surface.Height(); ++y) {
        size_t at = 0;
        for (const uint32_t pixel : surface.Row(y)) {
            // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in the low byte; the
            // top byte is dropped, so 0x00FF8000 becomes the bytes FF 80 00.
            row[at++] = static_cast<char>(pixel >> 16);
            row[at++] = static_cast<char>(pixel >> 8);
            row[at++] = static_cast<char>(pixel);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    // Closing flushes the stream, so the check after it also catches failures of the last writes.
    out.close();
    if (!out) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace kora486
