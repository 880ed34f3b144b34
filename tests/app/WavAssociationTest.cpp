// The WAV association in a registry and desktop folders of the test's own, checked with the
// desktop's own tools (desktop-file-validate, xdg-mime).

#include "app/association/WavAssociation.h"

#include <sys/stat.h>

#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/AppTests.h"
#include "platform/registry/Registry.h"
#include "support/TempFolder.h"
#include "support/TempRegistry.h"

namespace sonvale {
namespace {

using namespace kora486;

// Minimal SVG text handed to MakeDefaultWavProgram as its icon; no test here checks what becomes
// of it.
const std::string_view Icon = "<svg xmlns='http://www.w3.org/2000/svg'/>";

// Reads one string value under HKEY_CLASSES_ROOT of the temporary registry, where an empty name
// reads the key's default value. A key that cannot be opened, a failed query and a value that is
// not REG_SZ all give nullopt, so they compare alike.
std::optional<std::string> ClassRootValue(const std::string& key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char data[1024] = {};
    // The size passed is one byte short of the buffer, so the zero-filled last byte always ends
    // the string even if the stored value fills the rest.
    uint32_t size = sizeof data - 1, type = 0;
    const LSTATUS status =
        RegQueryValueEx(opened, name, nullptr, &type, reinterpret_cast<uint8_t*>(data), &size);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS && type == REG_SZ ? std::optional<std::string>(data)
                                                     : std::nullopt;
}

// A file that cannot be opened reads as an empty string, so the checks on its text fail instead of
// throwing.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WavAssociationTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test runs on a new temporary registry and a new folder holding the data and config home
    // folders, so no entry carries over between tests.
    void init() {
        registry_ = std::make_unique<kora486::testing::TempRegistry>();
        folder_ = std::make_unique<kora486::testing::TempFolder>("sonvale-desktop");
        folders_ = {folder_->Dir() / "data", folder_->Dir() / "config"};
    }
    void cleanup() {
        folder_.reset();
        registry_.reset();
    }

    void theEntriesAreWritten_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("a plain path") << "/opt/sonvale/bin/sonvale"
                                      << "/opt/sonvale/bin/sonvale";
        QTest::newRow("a path with spaces") << "/opt/My Programs/sonvale"
                                            << "\"/opt/My Programs/sonvale\"";
    }
    // A nullopt result means success; the test then checks every class-root key and value that
    // must have been written, with the program path in the icon and in each shell command.
    void theEntriesAreWritten() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const std::string path = program.toStdString();
        QCOMPARE(MakeDefaultWavProgram(path, Icon, folders_), std::nullopt);

        QCOMPARE(ClassRootValue(".wav", ""), std::optional<std::string>("SonvaleFile"));
        QCOMPARE(ClassRootValue(".wav", "Content Type"), std::optional<std::string>("audio/wav"));
        QCOMPARE(ClassRootValue("SonvaleFile", ""), std::optional<std::string>("Wave Sound"));
        QCOMPARE(ClassRootValue("SonvaleFile\\DefaultIcon", ""),
                 std::optional<std::string>(path + ",4"));
        QCOMPARE(ClassRootValue("SonvaleFile\\Shell", ""), std::optional<std::string>("Open"));
        QCOMPARE(ClassRootValue("SonvaleFile\\Shell\\Open\\Command", ""),
                 std::optional<std::string>(path + " \"%1\""));
        QCOMPARE(ClassRootValue("SonvaleFile\\Shell\\Play\\Command", ""),
                 std::optional<std::string>(path + " /p \"%1\""));
        QCOMPARE(ClassRootValue("SonvaleFile\\Shell\\Record", ""),
                 std::optional<std::string>("&Record"));
        QCOMPARE(ClassRootValue("SonvaleFile\\Shell\\Record\\Command", ""),
                 std::optional<std::string>(path + " /r \"%1\""));

        // The three desktop entries share the MIME types; only the main one shows in menus, while
        // Play and Record carry NoDisplay=true. Exec is the row's exec column plus the file
        // placeholder, so the path with spaces must appear quoted.
        const std::filesystem::path applications = folders_.DataHome / "applications";
        const struct {
            const char* file;
            QString exec;
            bool hidden;
        } entries[] = {
            {"sonvale.desktop", exec + " %f", false},
            {"sonvale-play.desktop", exec + " /p %f", true},
            {"sonvale-record.desktop", exec + " /r %f", true},
        };
        for (const auto& entry : entries) {
            const QString text = QString::fromStdString(ReadText(applications / entry.file));
            // Newlines on both sides make each check match a whole line, not a prefix of a longer
            // one.
            QVERIFY2(text.contains("\nExec=" + entry.exec + "\n"), qPrintable(text));
            QVERIFY(text.contains("\nMimeType=audio/wav;audio/x-wav;\n"));
            QCOMPARE(text.contains("\nNoDisplay=true\n"), entry.hidden);
            QProcess validate;
            validate.start("desktop-file-validate",
                           {QString::fromStdString((applications / entry.file).string())});
            QVERIFY(validate.waitForFinished());
            const QByteArray said =
                validate.readAllStandardOutput() + validate.readAllStandardError();
            // Any output from desktop-file-validate, even a warning with exit code 0, fails the
            // check.
            QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), said.constData());
        }
        const QString main = QString::fromStdString(ReadText(applications / "sonvale.desktop"));
        QVERIFY(main.contains("\nActions=Open;Play;Record;\n"));
        QVERIFY(main.contains("[Desktop Action Record]\nName=Record\nExec=" + exec + " /r %f\n"));
        // The MIME cache in the applications folder must also be written.
        QVERIFY(std::filesystem::exists(applications / "mimeinfo.cache"));
    }

    // xdg-mime names any entry that claims the type when no default is set: a competing
    // default goes first, and the association must win over it.
    void theDesktopOpensWavFilesWithTheProgram() {
        // A competing entry claiming both WAV types, and a mimeapps.list naming it for
        // audio/x-wav, set the starting state; the first query proves that state holds, so the
        // second shows the association took over.
        const std::filesystem::path applications = folders_.DataHome / "applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(folders_.ConfigHome);
        std::ofstream(applications / "other.desktop")
            << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
               "MimeType=audio/x-wav;audio/wav;\n";
        std::ofstream(folders_.ConfigHome / "mimeapps.list")
            << "[Default Applications]\naudio/x-wav=other.desktop;\ntext/plain=editor.desktop;\n";
        QCOMPARE(QueryDefault(), QString("other.desktop"));

        QCOMPARE(MakeDefaultWavProgram(SONVALE_PROGRAM, Icon, folders_), std::nullopt);
        QCOMPARE(QueryDefault(), QString("sonvale.desktop"));
        // The rewritten list keeps the unrelated text/plain default and adds audio/wav for the
        // program.
        const std::string list = ReadText(folders_.ConfigHome / "mimeapps.list");
        QVERIFY2(list.find("text/plain=editor.desktop;") != std::string::npos, list.c_str());
        QVERIFY2(list.find("audio/wav=sonvale.desktop;") != std::string::npos, list.c_str());
    }

    // The class-root hive file is made read-only after a key is written to it, so the
    // association's registry write fails.
    void refusedWithoutWriteAccess() {
        // A class-root hive that may not be written.
        HKEY key = nullptr;
        QCOMPARE(RegCreateKeyEx(HKEY_CLASSES_ROOT, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
                 ERROR_SUCCESS);
        RegCloseKey(key);
        const std::string hive = registry_->HivePath("HKEY_CLASSES_ROOT");
        QCOMPARE(::chmod(hive.c_str(), 0444), 0);
        // Permissions are restored right after the call and before any check, so a failing
        // QVERIFY, which returns from the test, cannot leave the hive read-only for cleanup.
        const auto failed = MakeDefaultWavProgram("/usr/bin/sonvale", Icon, folders_);
        ::chmod(hive.c_str(), 0644);
        QVERIFY(failed.has_value());
        // A refusal leaves nothing behind: no .wav key and no desktop entry.
        QCOMPARE(ClassRootValue(".wav", ""), std::nullopt);
        QVERIFY(!std::filesystem::exists(folders_.DataHome / "applications" / "sonvale.desktop"));
    }

    // The data folder is given as a path that is an existing regular file, so the applications
    // folder beneath it cannot be created and the call must report an error.
    void aDesktopFolderThatCannotBeMadeIsAFailure() {
        std::filesystem::create_directories(folder_->Dir());
        std::ofstream(folder_->Dir() / "data-is-a-file") << "x";
        const DesktopFolders blocked{folder_->Dir() / "data-is-a-file", folders_.ConfigHome};
        QVERIFY(MakeDefaultWavProgram("/usr/bin/sonvale", Icon, blocked).has_value());
    }

private:
    // Asks xdg-mime for the default audio/x-wav handler with only the test's folders in view:
    // desktop-naming variables are removed, the homes point into the test folder, and the system
    // lists point at a folder never created, so installed entries cannot answer. A process that
    // does not finish gives an empty string.
    QString QueryDefault() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                    "GNOME_DESKTOP_SESSION_ID"}) {
            environment.remove(desktop);
        }
        const std::filesystem::path empty = folder_->Dir() / "none";
        environment.insert("XDG_DATA_HOME", QString::fromStdString(folders_.DataHome.string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folders_.ConfigHome.string()));
        environment.insert("XDG_DATA_DIRS", QString::fromStdString(empty.string()));
        environment.insert("XDG_CONFIG_DIRS", QString::fromStdString(empty.string()));
        QProcess query;
        query.setProcessEnvironment(environment);
        query.start("xdg-mime", {"query", "default", "audio/x-wav"});
        if (!query.waitForFinished()) {
            return {};
        }
        return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<kora486::testing::TempRegistry> registry_;
    std::unique_ptr<kora486::testing::TempFolder> folder_;
    // Data and config home folders, both inside folder_, set by init.
    DesktopFolders folders_;
};

}  // namespace

// Factory declared in AppTests.h; each call builds a new test object.
std::unique_ptr<QObject> testing::MakeWavAssociationTest() {
    return std::make_unique<WavAssociationTest>();
}

}  // namespace sonvale

#include "WavAssociationTest.moc"
