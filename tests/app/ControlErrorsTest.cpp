/*
 * A data-driven Qt Test with one row per control error code. It checks that ControlErrorMessage
 * and ShowControlError agree: codes 0 and 15 give no message, codes 1 to 14 and 16 give a fixed
 * text and icon, and a sample of other codes gives an "Unknown error code N" warning.
 * RecordedMessages captures what ShowControlError would display.
 */
#include <QTest>
#include <optional>
#include <string>

#include "app/AppTestSupport.h"
#include "app/AppTests.h"
#include "app/errors/ControlErrors.h"

// Lets MessageIcon be stored in a test data column and read back with QFETCH.
Q_DECLARE_METATYPE(sonvale::MessageIcon)

namespace sonvale::testing {

class ControlErrorsTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messageForEachCode_data();
    void messageForEachCode();
};

void ControlErrorsTest::messageForEachCode_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageIcon>("icon");

    // Rows are named by their code, so a failure reports the row as, for example, 13 rather than
    // by position.
    const auto row = [](int code, const char* text, MessageIcon icon) {
        QTest::addRow("%d", code) << code << true << QString::fromUtf8(text) << icon;
    };
    // Text and icon here are placeholders. messageForEachCode returns before reading them when
    // shown is false.
    const auto silent = [](int code) {
        QTest::addRow("%d", code) << code << false << QString() << MessageIcon::Information;
    };
    // The text embeds the code, so -1 expects "Unknown error code -1".
    const auto unknown = [](int code) {
        QTest::addRow("%d", code) << code << true
                                  << QStringLiteral("Unknown error code %1").arg(code)
                                  << MessageIcon::Warning;
    };
    constexpr MessageIcon error = MessageIcon::Error;

    silent(0);
    row(1, "No device is available to record or play", error);
    row(2, "The specified file cannot be opened. Please try again", error);
    row(3, "The specified file could not be written. Check your available disk space", error);
    row(4, "The specified file is not a WAV file", error);
    row(5,
        "Either Sonvale or your sound card does not support the selected WAVE file settings. "
        "Please use different settings",
        error);
    row(6,
        "Windows does not have enough free resources to do this. Try closing some programs "
        "before trying again",
        error);
    row(7, "You cannot do this right now", error);
    row(8, "An error occurred whilst recording. Check available disk space", error);
    row(9,
        "Could not start recording. Your sound hardware may not be available, or the hardware "
        "or Sonvale may not support the required WAV file format",
        error);
    row(10,
        "Could not start playback. Your sound hardware may not be available, or the hardware "
        "or Sonvale may not support the required WAV file format",
        error);
    row(11, "An error occurred during playback. Check that the file is not corrupt", error);
    row(12, "That operation could not be completed", error);
    // Among the known codes, 13 is the only one shown with the Information icon, and 16 is the
    // only one shown as a warning.
    row(13, "The recording time limit has been exceeded", MessageIcon::Information);
    row(14, "The Windows Audio Compression Manager cannot be accessed", error);
    silent(15);
    row(16, "The current ACM format cannot be described", MessageIcon::Warning);
    // Samples codes just past the last known one, codes far above it, and negative values down to
    // -32768.
    for (const int code : {17, 18, 19, 20, 21, 42, 1000, 32767, -1, -32768}) {
        unknown(code);
    }
}

void ControlErrorsTest::messageForEachCode() {
    QFETCH(int, code);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    QFETCH(MessageIcon, icon);

    RecordedMessages boxes;
    ShowControlError(boxes, code);
    const std::optional<Message> message = ControlErrorMessage(code);

    // A silent code must neither build a message nor show a box.
    if (!shown) {
        QVERIFY(!message.has_value());
        QVERIFY(boxes.shown.empty());
        return;
    }
    QVERIFY(message.has_value());
    const Message expected{"Sonvale", text.toStdString(), icon, MessageButtons::Ok,
                           MessageAnswer::Ok};
    // Comparing the texts as QString first makes a mismatch print both texts before the
    // whole-message check.
    QCOMPARE(QString::fromStdString(message->Text), text);
    QVERIFY(*message == expected);
    // ShowControlError shows exactly one box, and it is the same Message the lookup returns.
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    QVERIFY(boxes.shown.front() == expected);
}

std::unique_ptr<QObject> MakeControlErrorsTest() {
    return std::make_unique<ControlErrorsTest>();
}

}  // namespace sonvale::testing

#include "ControlErrorsTest.moc"
