// The option dialogs over a real control made through the class registry, on the virtual devices,
// on Qt's offscreen platform; the MP3 format table and its records.

#include "app/options/OptionsDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "app/AppTests.h"
#include "app/HostedWindow.h"
#include "app/codecs/FormatChooserDialog.h"
#include "app/options/Mp3Formats.h"
#include "app/options/WaveFormats.h"
#include "platform/com/Strings.h"

namespace sonvale {
namespace {

using namespace kora486;

// Runs `answer` on the next modal dialog once it is shown.
void AnswerNextDialog(std::function<void(QWidget&)> answer) {
    // The callback is queued, not run, because the call that opens the dialog blocks in the
    // dialog's own event loop; that loop then runs it, so it must be queued before that call.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        // QTRY_VERIFY keeps processing events until a modal dialog is active, so the answer never
        // runs before the dialog is up.
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        answer(*QApplication::activeModalWidget());
    });
}

// The control's own description of its current ACM format, which the wave dialog's info line must
// match word for word.
QString AcmDescription(IKORA486Ctrl& ctrl) {
    BSTR text = nullptr;
    int16_t code = 0;
    ctrl.GetAcmFormatAsString(&text, &code);
    // The text is turned into a QString before the BSTR is freed.
    const QString result = QString::fromStdString(BstrToString(text));
    SysFreeString(text);
    return result;
}

// Each test gets a fresh host from init and drops it in cleanup, so no window, dialog or setting
// carries over between tests.
class OptionsDialogsTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the host is made here; each test makes its window itself, most with settings of its
    // own.
    void init() {
        hosted_ = std::make_unique<testing::HostedWindow>();
        // Stops the test with the host's error text when the host could not be set up.
        QVERIFY2(hosted_->Error().empty(), hosted_->Error().c_str());
    }
    void cleanup() { hosted_.reset(); }

    void infoLine_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("info");
        // The line counts bytes per minute: 44100 Hz × 2 channels × 2 bytes × 60 s = 10,584,000
        // bytes, which divided by 1024 twice gives 10.09 MBytes.
        QTest::newRow("44100 Hz stereo 16 bit") << 44100 << 2 << 16 << "10.09 MBytes per minute";
        // 8000 × 1 × 1 × 60 = 480,000 bytes, which is 468.75 kBytes, still below the switch to
        // megabytes.
        QTest::newRow("8000 Hz mono 8 bit") << 8000 << 1 << 8 << "468.75 kBytes per minute";
        QTest::newRow("A-law counts 8 bits") << 8000 << 1 << 106 << "468.75 kBytes per minute";
        QTest::newRow("mu-law counts 8 bits") << 8000 << 1 << 107 << "468.75 kBytes per minute";
        // A rate the list lacks leaves the line empty and the rate box with no selection.
        QTest::newRow("a rate not in the list") << 12345 << 2 << 16 << "";
    }
    void infoLine() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, code);
        QFETCH(QString, info);
        AppSettings settings;
        settings.SampleRate = rate;
        settings.Channels = channels;
        settings.BitsPerSample = code;
        WaveDialog& wave = hosted_->MakeWindow(settings).Options().Wave();
        wave.Load();
        wave.show();
        QVERIFY(wave.WaveDialogActivated());
        QCOMPARE(wave.RateLabel()->text(), info);
        // Ties the two together: the rate box has no current item exactly when the line is empty.
        QCOMPARE(wave.SamplingRate()->currentIndex() < 0, info.isEmpty());
        wave.reject();
    }

    void kilobytesSwitchAbove1024() {
        // 1024.0 stays in kilobytes; 1024.5 divided by 1024 is 1.0005, shown as 1.00 MBytes, so
        // the switch lies strictly above 1024.
        QCOMPARE(KilobytesPerMinuteText(1024.0), std::string("1024.00 kBytes per minute"));
        QCOMPARE(KilobytesPerMinuteText(1024.5), std::string("1.00 MBytes per minute"));
    }

    void acmWaveSelectedShowsTheChooserButton() {
        WaveDialog& wave = hosted_->MakeWindow().Options().Wave();
        wave.Load();
        wave.show();
        QVERIFY(wave.SamplingRate()->isVisible());
        QVERIFY(!wave.ACMButton()->isVisible());
        // Index 4 of the bits list is the ACM entry, as the next line checks; picking it hides the
        // rate and channel boxes and shows the chooser button.
        wave.BitsPerSample()->setCurrentIndex(4);
        QCOMPARE(wave.BitsPerSample()->currentText(), QString("ACM Wave"));
        QVERIFY(!wave.SamplingRate()->isVisible());
        QVERIFY(!wave.Channels()->isVisible());
        QVERIFY(wave.ACMButton()->isVisible());
        QCOMPARE(wave.ACMButton()->text(), QString("Choose format..."));
        // With ACM picked the info line shows the control's description of the format instead of a
        // bytes-per-minute figure, and before any format is chosen it reads [Not Set].
        QCOMPARE(wave.RateLabel()->text(), AcmDescription(hosted_->Control().Ctrl()));
        QCOMPARE(wave.RateLabel()->text(), QString("[Not Set]"));
        wave.reject();
    }

    void theChooserOffersTheManagersFormats() {
        WaveDialog& wave = hosted_->MakeWindow().Options().Wave();
        wave.Load();
        wave.show();
        wave.BitsPerSample()->setCurrentIndex(4);
        QStringList tags;
        QString title;
        std::vector<uint8_t> chosen;
        // The answer is queued before the chooser opens, since the click below does not return
        // until the chooser closes; it records what the chooser offered and what it picked.
        AnswerNextDialog([&](QWidget& shown) {
            auto* chooser = qobject_cast<FormatChooserDialog*>(&shown);
            QVERIFY(chooser != nullptr);
            title = chooser->windowTitle();
            for (int i = 0; i < chooser->TagList()->count(); ++i) {
                tags << chooser->TagList()->itemText(i);
            }
            chooser->TagList()->setCurrentIndex(chooser->TagList()->findText("IMA ADPCM"));
            // Read before OK, so these are the chooser's own bytes to compare with what the wave
            // dialog keeps.
            chosen = chooser->Chosen();
            chooser->OkButton()->click();
        });
        // Opens the chooser modally and returns only after the queued answer has clicked OK.
        wave.ACMButtonClick();
        QCOMPARE(title, QString("Choose a Wave file format"));
        QVERIFY2(tags.contains("IMA ADPCM"), qPrintable(tags.join(", ")));
        QVERIFY(!chosen.empty());
        // The control hands the record back in its whole format buffer.
        const std::vector<uint8_t>& pending = wave.PendingAcmFormat();
        QVERIFY(pending.size() >= chosen.size());
        // Only the leading bytes, as many as the chooser's record, must match.
        QCOMPARE(std::vector<uint8_t>(pending.begin(), pending.begin() + chosen.size()), chosen);
        // After a choice the info line follows the new format and no longer reads [Not Set].
        QCOMPARE(wave.RateLabel()->text(), AcmDescription(hosted_->Control().Ctrl()));
        QVERIFY(wave.RateLabel()->text() != QString("[Not Set]"));
        QVERIFY(hosted_->messages.shown.empty());
        wave.reject();
    }

    void theChooserCancelledChangesNothing() {
        WaveDialog& wave = hosted_->MakeWindow().Options().Wave();
        wave.Load();
        wave.show();
        wave.BitsPerSample()->setCurrentIndex(4);
        const std::vector<uint8_t> before = wave.PendingAcmFormat();
        const QString info = wave.RateLabel()->text();
        AnswerNextDialog([](QWidget& shown) {
            QVERIFY(qobject_cast<FormatChooserDialog*>(&shown) != nullptr);
            // Cancel is found by object name, since the chooser is checked here only for its type.
            shown.findChild<QPushButton*>("CancelButton")->click();
        });
        wave.ACMButtonClick();
        // Cancelling leaves both the pending format and the info line as they were.
        QCOMPARE(wave.PendingAcmFormat(), before);
        QCOMPARE(wave.RateLabel()->text(), info);
        QVERIFY(hosted_->messages.shown.empty());
        wave.reject();
    }

    // An empty temporary file takes the new format at once; with sound in it the warnings say
    // the change waits for the next file.
    void aChangedFormatAppliesAtOnceToAnEmptyTemporaryFile() {
        MainWindow& window = hosted_->MakeWindow();
        // An empty file name opens a new, empty temporary file, the one case in which a format
        // change applies at once.
        window.OpenRecordingFile({}, false, false);
        WaveDialog& wave = window.Options().Wave();
        wave.Load();
        // Load hides both warnings, since with this file the change needs no new file.
        QVERIFY(wave.Warning1()->isHidden());
        QVERIFY(wave.Warning2()->isHidden());
        wave.show();
        wave.SamplingRate()->setCurrentIndex(wave.SamplingRate()->findText("8000"));
        // Channel index 0 and bits index 1 give mono and 8 bit, as the stored settings below show.
        wave.Channels()->setCurrentIndex(0);
        wave.BitsPerSample()->setCurrentIndex(1);
        // OK both stores the settings and writes them to the control, which the reads below check.
        wave.OKButtonClick();
        QCOMPARE(wave.result(), int(QDialog::Accepted));
        QCOMPARE(window.Settings().SampleRate, 8000);
        QCOMPARE(window.Settings().Channels, 1);
        QCOMPARE(window.Settings().BitsPerSample, 8);
        IKORA486Ctrl& ctrl = hosted_->Control().Ctrl();
        int32_t rate = 0;
        int16_t channels = 0, bits = 0, temporary = 0;
        ctrl.get_SampleRate(&rate);
        ctrl.get_NumChannels(&channels);
        ctrl.get_BitsPerSample(&bits);
        ctrl.get_TemporaryFile(&temporary);
        QCOMPARE(rate, 8000);
        QCOMPARE(channels, int16_t{1});
        QCOMPARE(bits, int16_t{8});
        // The file is still temporary and the status still 2, so the file stayed open in the new
        // format rather than being closed.
        QCOMPARE(temporary, int16_t{1});
        QCOMPARE(hosted_->Status(), int16_t{2});
    }

    void theWarningsShowWithoutAnEmptyTemporaryFile() {
        WaveDialog& wave = hosted_->MakeWindow().Options().Wave();
        wave.Load();  // no file open
        // With no file open, Load shows the warnings, one sentence split over two labels.
        QVERIFY(!wave.Warning1()->isHidden());
        QCOMPARE(wave.Warning1()->text(),
                 QString("Changes to these settings will not take effect"));
        QCOMPARE(wave.Warning2()->text(), QString("until you open a new file"));
    }

    void theDeviceListsStartWithDefault() {
        AppSettings settings;
        // Record device 0 lands at index 1 because index 0 is the added Default entry; the
        // playback device, left at its default setting, lands on Default itself.
        settings.RecordDevice = 0;
        WaveDialog& wave = hosted_->MakeWindow(settings).Options().Wave();
        wave.Load();
        QCOMPARE(wave.RecordDevice()->itemText(0), QString("Default"));
        QCOMPARE(wave.PlaybackDevice()->itemText(0), QString("Default"));
        QVERIFY(wave.RecordDevice()->count() > 1);
        QCOMPARE(wave.RecordDevice()->currentIndex(), 1);
        QCOMPARE(wave.PlaybackDevice()->currentIndex(), 0);
    }

    void aMaximumTimeIsStoredInSeconds() {
        MainWindow& window = hosted_->MakeWindow();
        TimeToneDialog& dialog = window.Options().TimeTone();
        dialog.Load();
        // The limit shows as h:mm:ss and stays disabled until its box is ticked.
        QCOMPARE(dialog.MaxRecord()->text(), QString("0:00:00"));
        QVERIFY(!dialog.MaxRecord()->isEnabled());
        dialog.UseMaxRecord()->click();
        QVERIFY(dialog.MaxRecord()->isEnabled());
        // 1:30:00 is 1 × 3600 + 30 × 60 = 5400 seconds, the figure both the settings and the
        // control hold after OK.
        dialog.MaxRecord()->setText("1:30:00");
        dialog.ToneStart()->setText("0.5");
        // Leaving the field rewrites it with three decimals, 0.5 becoming 0.500.
        dialog.EditExit(*dialog.ToneStart());
        QCOMPARE(dialog.ToneStart()->text(), QString("0.500"));
        dialog.OKButtonClick();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(window.Settings().MaxRecord, 5400.0);
        QVERIFY(window.Settings().UseMaxRecord);
        QCOMPARE(window.Settings().PreTone, 0.5);
        double limit = 0.0;
        hosted_->Control().Ctrl().get_RecordTimeLimit(&limit);
        // OK hands the limit to the control as well as storing it in the settings.
        QCOMPARE(limit, 5400.0);
    }

    void aFieldThatIsNoNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters") << "abc";
        // A comma is refused too, so only a point is read as the decimal sign.
        QTest::newRow("a comma where the point goes") << "2,5";
    }
    void aFieldThatIsNoNumber() {
        QFETCH(QString, typed);
        MainWindow& window = hosted_->MakeWindow();
        TimeToneDialog& dialog = window.Options().TimeTone();
        dialog.Load();
        dialog.ToneStart()->setText(typed);
        // Leaving the field shows the error at once, and the typed text is kept rather than
        // cleared.
        dialog.EditExit(*dialog.ToneStart());
        const std::string error =
            "'" + typed.toStdString() + "' is not a valid floating point value";
        QCOMPARE(hosted_->messages.shown.size(), size_t{1});
        QCOMPARE(hosted_->messages.shown.front(), (Message{"Sonvale", error, MessageIcon::Error}));
        QCOMPARE(dialog.ToneStart()->text(), typed);
        // OK reads it first: nothing is stored and the dialog stays open.
        dialog.show();
        dialog.UseMaxRecord()->click();
        // OK reads the field again, so a second error is shown.
        dialog.OKButtonClick();
        QVERIFY(dialog.isVisible());
        QCOMPARE(hosted_->messages.shown.size(), size_t{2});
        // Every setting still equals the defaults, so nothing from the dialog was stored.
        QCOMPARE(window.Settings(), AppSettings{});
        dialog.reject();
    }

    // A bad VOX time fails after the levels before it are stored: they stay, unapplied.
    void aFailureAfterTheLevelsKeepsThem() {
        MainWindow& window = hosted_->MakeWindow();
        TimeToneDialog& dialog = window.Options().TimeTone();
        dialog.Load();
        dialog.VoxPause()->setText("-20.0");
        dialog.VoxTime()->setText("x");
        dialog.OKButtonClick();
        QCOMPARE(window.Settings().VoxPauseLevel, -20.0);
        // 1.0 is what the settings held before; the failed field leaves it, while the level read
        // before it has already changed.
        QCOMPARE(window.Settings().VoxPauseTime, 1.0);
    }

    void theGeneralDialogSavesItsTwoSettings() {
        MainWindow& window = hosted_->MakeWindow();
        GeneralDialog& general = window.Options().General();
        general.Load();
        // Load ticks the startup box from the default settings.
        QVERIFY(general.ShowAtStartup()->isChecked());
        general.ShowAtStartup()->setChecked(false);
        general.IconAction()->setCurrentIndex(3);
        // The list's index is stored as it is: index 3, Pause, becomes DefaultItem 3.
        QCOMPARE(general.IconAction()->currentText(), QString("Pause"));
        general.OKButtonClick();
        QVERIFY(!window.Settings().ShowOnStartup);
        QCOMPARE(window.Settings().DefaultItem, 3);
    }

    // The WAV button asks first; it is disabled only after the association succeeded.
    void theWavButton_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<bool>("errorShown");
        QTest::newRow("answered No") << false << true << 0 << true << false;
        QTest::newRow("failed") << true << false << 1 << true << true;
        QTest::newRow("succeeded") << true << true << 1 << false << false;
    }
    void theWavButton() {
        QFETCH(bool, yes);
        QFETCH(bool, succeeds);
        QFETCH(int, calls);
        QFETCH(bool, enabledAfter);
        QFETCH(bool, errorShown);
        // Every yes/no question gets this row's answer; other messages are answered Ok.
        AnsweringMessages messages(yes ? MessageAnswer::Yes : MessageAnswer::No);
        AppSettings settings;
        int called = 0;
        QWidget window;
        // Built directly on a bare widget instead of through the window, so the message boxes and
        // the association callback are the test's own; the callback counts its calls and returns
        // the row's result.
        OptionsDialogs dialogs({hosted_->Control().Ctrl(),
                                settings,
                                messages,
                                {},
                                {},
                                {},
                                [&] {
                                    ++called;
                                    return succeeds;
                                }},
                               window);
        // The click asks first; only a Yes reaches the callback.
        dialogs.General().WavButton()->click();
        QCOMPARE(called, calls);
        // Only a successful association disables the button; a No or a failure leaves it enabled.
        QCOMPARE(dialogs.General().WavButton()->isEnabled(), enabledAfter);
        const Message question{"Sonvale",
                               "Are you sure you want to make\nSonvale the default WAV program?",
                               MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::Yes};
        // The question is always the first message; a failure adds the error after it, and no
        // other message may appear.
        std::vector<Message> expected{question};
        if (errorShown) {
            expected.push_back({"Sonvale Error", "Unable to make Sonvale the default WAV program.",
                                MessageIcon::Error});
        }
        QCOMPARE(messages.shown, expected);
    }

    void theMp3ChooserListsItsRows() {
        Mp3ChooserDialog& chooser = hosted_->MakeWindow().Options().Mp3Chooser();
        QComboBox& list = *chooser.FormatSelector();
        // 76 items, one for each table row from 1 to 76, the rows BuildMp3Format accepts.
        QCOMPARE(list.count(), 76);
        // Each line ends with the byte rate, the bit rate divided by eight: 320 / 8 = 40.0, 40 / 8
        // = 5.0, 8 / 8 = 1.0.
        QCOMPARE(list.itemText(0), QString("320kbps, 48.000 kHz, Stereo, 40.0 kbyte/s"));
        QCOMPARE(list.itemText(8), QString("320kbps, 44.100 kHz, Stereo, 40.0 kbyte/s"));
        QCOMPARE(list.itemText(27), QString("40kbps, 22.050 kHz, Stereo, 5.0 kbyte/s"));
        // Two items carry the same text, so rows must be told apart by position, not by text.
        QCOMPARE(list.itemText(31), list.itemText(27));
        QCOMPARE(list.itemText(36), QString("32kbps, 12.000 kHz, Stereo, 4.0 kbyte/s"));
        QCOMPARE(list.itemText(48), QString("64kbps, 48.000 kHz, Mono, 8.0 kbyte/s"));
        QCOMPARE(list.itemText(74), QString("16kbps, 8.000 kHz, Mono, 2.0 kbyte/s"));
        QCOMPARE(list.itemText(75), QString("8kbps, 8.000 kHz, Mono, 1.0 kbyte/s"));
        // Rows are numbered from 1, and 3 is a real row, which enables OK.
        chooser.SelectRow(3);
        QCOMPARE(chooser.SelectedRow(), 3);
        QVERIFY(chooser.OkButton()->isEnabled());
        // A row past the table selects nothing: SelectedRow falls to 0 and OK is disabled.
        chooser.SelectRow(77);
        QCOMPARE(chooser.SelectedRow(), 0);
        QVERIFY(!chooser.OkButton()->isEnabled());
    }

    void buildMp3Format_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("record");
        // tag, channels, rate, bytes/s, align, bits, cbSize, wID, flags, block, frames, delay
        QTest::newRow("row 1: 320 kbit/s, 48000 Hz, stereo")
            << 1
            << QByteArray::fromHex(
                   "5500 0200 80bb0000 409c0000 0100 0000 0c00 0100 02000000 "
                   "c003 0100 7105");
        QTest::newRow("row 10: 256 kbit/s, 44100 Hz, stereo")
            << 10
            << QByteArray::fromHex(
                   "5500 0200 44ac0000 007d0000 0100 0000 0c00 0100 02000000 "
                   "4303 0100 7105");
        QTest::newRow("row 76: 8 kbit/s, 8000 Hz, mono, below 32 kbit/s")
            << 76
            << QByteArray::fromHex(
                   "5500 0100 401f0000 e8030000 0100 0000 0c00 0100 02000000 "
                   "4800 0100 7105");
    }
    void buildMp3Format() {
        QFETCH(int, row);
        QFETCH(QByteArray, record);
        // Padding is off for every row here; the built record must equal the expected bytes
        // exactly.
        const auto built = BuildMp3Format(row, Mp3PaddingOff);
        QVERIFY(built.has_value());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(built->data()),
                            static_cast<qsizetype>(built->size())),
                 record);
        AppSettings settings;
        // Filled with 0xEE first, so the compare shows that every one of the 32 bytes was written,
        // the record followed by two zero bytes, and that the size stays 32.
        settings.MP3Format.assign(32, 0xEE);
        QVERIFY(StoreMp3Format(settings, row, Mp3PaddingOff));
        QCOMPARE(settings.MP3Format.size(), size_t{32});
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(settings.MP3Format.data()), 32),
                 record + QByteArray(2, '\0'));
    }

    void rowsOutsideTheTableBuildNothing() {
        AppSettings settings;
        // Rows 0, 77 and -1 lie outside 1 to 76, and both builders refuse them.
        for (const int row : {0, 77, -1}) {
            QVERIFY(!BuildMp3Format(row, Mp3PaddingOff).has_value());
            QVERIFY(!StoreMp3Format(settings, row, Mp3PaddingOff));
        }
        // Refused rows leave the stored format at its default.
        QCOMPARE(settings.MP3Format, AppSettings{}.MP3Format);
    }

    // Every control of the four dialogs has a name a reader can say and a way in by keyboard.
    void everyControlHasANameAndAKey() {
        OptionsDialogs& dialogs = hosted_->MakeWindow().Options();
        for (QDialog* dialog : std::initializer_list<QDialog*>{
                 &dialogs.General(), &dialogs.Wave(), &dialogs.TimeTone(), &dialogs.Mp3Chooser()}) {
            for (QWidget* child : dialog->findChildren<QWidget*>()) {
                // Labels and widgets that take no focus need no name or key, and only the dialog's
                // direct children are checked.
                if (qobject_cast<QLabel*>(child) != nullptr ||
                    child->focusPolicy() == Qt::NoFocus || child->parentWidget() != dialog) {
                    continue;
                }
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child);
                QVERIFY(face != nullptr);
                // The failure text names the dialog and the control by object name.
                QVERIFY2(!face->text(QAccessible::Name).isEmpty(),
                         qPrintable(dialog->objectName() + "." + child->objectName()));
                QVERIFY2(child->focusPolicy() & Qt::TabFocus,
                         qPrintable(dialog->objectName() + "." + child->objectName()));
            }
        }
    }

private:
    // Answers every question with one answer and keeps what it was shown.
    class AnsweringMessages final : public MessageBoxes {
    public:
        explicit AnsweringMessages(MessageAnswer answer) : answer_(answer) {}
        // Yes/No questions get the answer given at construction; any other message is answered Ok.
        MessageAnswer Show(const Message& message) override {
            // Every message is kept in order for the test to compare afterwards.
            shown.push_back(message);
            return message.Buttons == MessageButtons::YesNo ? answer_ : MessageAnswer::Ok;
        }
        std::vector<Message> shown;

    private:
        MessageAnswer answer_;
    };

    std::unique_ptr<testing::HostedWindow> hosted_;
};

}  // namespace

// Returns a new test object on each call.
std::unique_ptr<QObject> testing::MakeOptionsDialogsTest() {
    return std::make_unique<OptionsDialogsTest>();
}

}  // namespace sonvale

#include "OptionsDialogsTest.moc"
