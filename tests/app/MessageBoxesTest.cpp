/*
 * Checks that the stream message boxes print each message to the stream as its caption, a colon
 * and its text, and return the message's own default answer without asking.
 */
#include "app/messages/MessageBoxes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sonvale {
namespace {

TEST(MessageBoxesTest, APrintedMessageIsItsCaptionAndTextAndGetsItsDefaultAnswer) {
    std::ostringstream out;
    StreamMessageBoxes boxes(out);
    EXPECT_EQ(boxes.Show(Message{"Sonvale Error", "Cannot save settings in registry",
                                 MessageIcon::Error, MessageButtons::Ok, MessageAnswer::Ok}),
              MessageAnswer::Ok);
    EXPECT_EQ(boxes.Show(Message{"Sonvale", "Lose it?", MessageIcon::Question,
                                 MessageButtons::YesNo, MessageAnswer::No}),
              MessageAnswer::No);
    // Both messages land on the one stream in the order shown, each ended by a newline.
    EXPECT_EQ(out.str(), "Sonvale Error: Cannot save settings in registry\nSonvale: Lose it?\n");
}

}  // namespace
}  // namespace sonvale
