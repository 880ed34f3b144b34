/*
 * Builds the file's summary text from FileFacts in order: the name and its tags, a blank line, the
 * kind of file, another blank line, then the format.
 */
#include "app/files/FileInfoText.h"

namespace sonvale {

std::string ComposeFileInfo(const FileFacts& facts) {
    std::string text = facts.FileName + "\n";
    if (facts.Temporary) {
        text += "[Temporary]\n";
    }
    if (facts.PlayOnly) {
        text += "[Play Only]\n";
    }
    text += "\n";
    // A BitsPerSample value not listed adds no word, so the line reads only " Wave File" or "
    // Binary File".
    switch (facts.BitsPerSample) {
        case 8:
            text += "8 bit PCM";
            break;
        case 16:
            text += "16 bit PCM";
            break;
        case 100:
            text += "Compressed";
            break;
        case 106:
            text += "A-law";
            break;
        case 107:
            text += "\xC2\xB5-law";
            break;
        default:
            break;
    }
    text += facts.DataOnly ? " Binary File" : " Wave File";
    text += "\n\n";
    // A compressed file shows the codec's own text in place of rate and channels; otherwise 44100
    // and 2 give "44100 samples/sec" and "2 channels (stereo)". Any channel count but 1, 0
    // included, reads as stereo.
    if (facts.BitsPerSample == 100) {
        text += facts.CompressedFormat;
    } else {
        text += std::to_string(facts.SampleRate) + " samples/sec\n";
        text += facts.Channels == 1 ? "1 channel (mono)" : "2 channels (stereo)";
    }
    return text;
}

}  // namespace sonvale
