#pragma once

#include <iosfwd>
#include <string>

namespace sonvale {

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

/// One message box: what it says and how it may be answered.
struct Message {
    std::string Caption;
    std::string Text;
    MessageIcon Icon = MessageIcon::Information;
    MessageButtons Buttons = MessageButtons::Ok;
    /// The button a key press of Enter (or a program run without a user) answers.
    MessageAnswer Default = MessageAnswer::Ok;

    friend bool operator==(const Message&, const Message&) = default;
};

/// Every message box of the program goes through here: the program shows them as windows, a run
/// without a user prints them, and tests answer them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    /// Shows the message and waits for its answer.
    virtual MessageAnswer Show(const Message& message) = 0;
};

/// Prints each message as "CAPTION: TEXT" on a line of its own and answers its default button.
class StreamMessageBoxes final : public MessageBoxes {
public:
    explicit StreamMessageBoxes(std::ostream& out) : out_(out) {}
    MessageAnswer Show(const Message& message) override;

private:
    std::ostream& out_;
};

}  // namespace sonvale
