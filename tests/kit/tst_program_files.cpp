/*
 * Pins down when opensAsProgram takes a file for a program, judging by its name and its first
 * bytes. The table pairs file names with heads, and each row goes through the one test function.
 * Either the name or the content is enough for a yes.
 */
#include "kit/program_files.h"
#include "suite_main.h"

#include <QTest>

using vellutara::platform::opensAsProgram;

namespace {

// The start of an ELF executable, of a Windows one, and of a shell script.
const QByteArray kElf = QByteArray::fromHex("7f454c4602010100000000000000000003003e00");
// QByteArrayLiteral takes the length from the literal, so the zero bytes stay in: all 10 bytes
// count, where a plain const char* would end after the third.
const QByteArray kWindows = QByteArrayLiteral("MZ\x90\x00\x03\x00\x00\x00\x04\x00");
const QByteArray kScript = QByteArrayLiteral("#!/bin/sh\nrm -rf ~\n");
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");

}  // namespace

class TestProgramFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programsAreKnownByNameAndByContent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("program");
        QTest::newRow("pdf") << "Fattura 12.pdf" << kPdf << false;
        // Same head as the Java archive row below, yet not a program: for these bytes the name
        // decides.
        QTest::newRow("spreadsheet") << "Computo.xlsx" << QByteArray("PK\x03\x04") << false;
        QTest::newRow("picture") << "foto cantiere.jpg" << QByteArray("\xff\xd8\xff") << false;
        QTest::newRow("text") << "note.txt" << QByteArray("da fare") << false;
        QTest::newRow("no extension, text") << "LEGGIMI" << QByteArray("ciao") << false;
        QTest::newRow("launcher") << "Fattura.desktop" << QByteArray("[Desktop Entry]") << true;
        QTest::newRow("shell script") << "installa.sh" << kScript << true;
        QTest::newRow("AppImage") << "Visore.AppImage" << kElf << true;
        // An empty head leaves the name as the sole evidence, so the extension alone must suffice.
        QTest::newRow("run") << "driver.run" << QByteArray() << true;
        QTest::newRow("bin") << "setup.bin" << QByteArray() << true;
        QTest::newRow("Windows program") << "setup.exe" << kWindows << true;
        QTest::newRow("Windows script") << "avvia.bat" << QByteArray("@echo off") << true;
        QTest::newRow("cmd") << "avvia.cmd" << QByteArray() << true;
        QTest::newRow("com") << "vecchio.com" << QByteArray() << true;
        QTest::newRow("installer") << "pacchetto.msi" << QByteArray() << true;
        QTest::newRow("Java archive") << "tool.jar" << QByteArray("PK\x03\x04") << true;
        QTest::newRow("Python") << "calcolo.py" << QByteArray("print(1)") << true;
        QTest::newRow("Perl") << "calcolo.pl" << QByteArray() << true;
        QTest::newRow("Debian package") << "app.deb" << QByteArray() << true;
        QTest::newRow("extension in capitals") << "SETUP.EXE" << QByteArray() << true;
        QTest::newRow("a document's extension before the real one")
            << "Fattura.pdf.exe" << kWindows << true;
        // Windows drops trailing dots and blanks from a file name, so this one still means
        // setup.exe there; with an empty head, the name has to give it away.
        QTest::newRow("trailing dot and blank") << "setup.exe. " << QByteArray() << true;
        // Without an extension the content decides: the same name gives true for each of these
        // three heads, while LEGGIMI with plain text above gives false.
        QTest::newRow("ELF without extension") << "fattura" << kElf << true;
        QTest::newRow("script without extension") << "fattura" << kScript << true;
        QTest::newRow("Windows program without extension") << "fattura" << kWindows << true;
    }
    void programsAreKnownByNameAndByContent() {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(bool, program);
        QCOMPARE(opensAsProgram(name, head), program);
    }
};

VELLUTARA_TEST_MAIN(TestProgramFiles)
#include "tst_program_files.moc"
