// Sonvale run as a user runs it from a script: its command line, on the offscreen platform with
// the virtual devices on the fast clock, in a registry and folder of the test's own.

#include <QDir>
#include <QProcess>
#include <QTest>

#include "app/AppTests.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "support/WavBuilder.h"

namespace sonvale::testing {
namespace {

class ProgramTest final : public QObject {
    Q_OBJECT

private:
    struct Run {
        int exitCode = -1;
        QString errors;
    };

    // The program with these arguments; it must end by itself within `seconds`.
    Run Start(const QStringList& arguments, int seconds = 30) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KORA486_AUDIO", "virtual");
        environment.insert("KORA486_VIRTUAL_CLOCK", "fast");
        environment.insert("KORA486_VIRTUAL_INPUT", "sine:440:-12");
        environment.insert("KORA486_LIBRARY", KORA486_CONTROL_LIBRARY);
        environment.insert("KORA486_REGISTRY", Path("registry"));
        environment.insert("TMPDIR", Path(""));
        environment.insert("XDG_RUNTIME_DIR", Path(""));
        environment.insert("SONVALE_MESSAGES", "stderr");
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(Path(""));
        program.start(SONVALE_PROGRAM, arguments);
        Run run;
        if (!program.waitForFinished(seconds * 1000)) {
            program.kill();
            program.waitForFinished();
            return run;
        }
        run.exitCode = program.exitCode();
        run.errors = QString::fromUtf8(program.readAllStandardError());
        return run;
    }

    QString Path(const QString& name) const {
        return QDir(QString::fromStdString(folder_->Dir().string())).filePath(name);
    }

    std::unique_ptr<kora486::testing::TempFolder> folder_;

private Q_SLOTS:
    void init() { folder_ = std::make_unique<kora486::testing::TempFolder>("sonvale-program"); }
    void cleanup() { folder_.reset(); }

    // `/r FILE 0:00:02` records two seconds and ends by itself without a message box; `/p FILE`
    // plays them and ends; the control was registered on the way, as an installer would have.
    void recordsForATimeThenPlaysAndEnds() {
        const Run recorded = Start({"/r", Path("take.wav"), "0:00:02"});
        QCOMPARE(recorded.exitCode, 0);
        QVERIFY2(!recorded.errors.contains("Sonvale"), qPrintable(recorded.errors));
        const auto take = kora486::testing::ReadAll(Path("take.wav").toStdString());
        QCOMPARE(kora486::testing::ChunkBody(take, "data").size(), size_t{2 * 44100 * 4});

        const Run played = Start({"/p", Path("take.wav")});
        QCOMPARE(played.exitCode, 0);
        QVERIFY2(!played.errors.contains("Sonvale"), qPrintable(played.errors));
    }

    // `*d` and `*t` in the pattern become the date and the time of the recording's start.
    void aPatternNamesTheRecordingByDateAndTime() {
        const Run run = Start({"/r", Path("rec*d-*t.wav"), "0:00:01"});
        QCOMPARE(run.exitCode, 0);
        const QStringList made = QDir(Path("")).entryList({"rec*.wav"}, QDir::Files);
        QCOMPARE(made.size(), 1);
        QVERIFY2(QRegularExpression("^rec\\d{8}-\\d{6}\\.wav$").match(made[0]).hasMatch(),
                 qPrintable(made[0]));
    }
};

}  // namespace

std::unique_ptr<QObject> MakeProgramTest() {
    return std::make_unique<ProgramTest>();
}

}  // namespace sonvale::testing

#include "ProgramTest.moc"
