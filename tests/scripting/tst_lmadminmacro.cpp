/*
 * Follows an LmAdmin DALI macro from file to bus: Read turns the bytes into text or an error,
 * ToScript turns the text into a script, the ScriptEditor window puts that script into its page,
 * and BatchMode runs it against a recording provider. Conversions are mostly compared as whole
 * strings, blanks included, so a change of spacing in the output shows up in many rows at once.
 * The tests share one temporary folder and keep apart by file name, while the settings are cleared
 * before each. A ModalWatcher has to exist before the action whose dialogs it answers.
 */
#include "tests/ModalWatcher.h"
#include "ScriptTestSupport.h"

#include "scripting/BatchMode.h"
#include "scripting/LmAdminMacro.h"
#include "scripting/ScriptEditor.h"
#include "scripting/ScriptTab.h"
#include "telegram/ApplicationSettings.h"

#include <QFile>
#include <QMenu>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Writes without the text flag, so line ends, code page bytes and NULs reach the disk exactly as
// given. A write that takes fewer bytes than the content counts as failed.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The macro of the worked example, with CR LF line ends and indented loop bodies.
const QByteArray ExampleMacro = "; switch all off\r\n"
                                "FF 00\r\n"
                                "DEFINE level = 254\r\n"
                                "DO (3)\r\n"
                                "  A3 10 ! DTR\r\n"
                                "  C1 08 20\r\n"
                                "  sv200\r\n"
                                "LOOP\r\n"
                                "v50\r\n"
                                "DO\r\n"
                                "  FF 05\r\n"
                                "LOOP\r\n"
                                "BEEP";

const QString ExampleScript = QStringLiteral("// switch all off\n"
                                             "dali(0xFF, 0x00);\n"
                                             "var level = 254;\n"
                                             "for (var i = 0; i < 3; i++) {\n"
                                             "  dali(0xA3, 0x10); // DTR\n"
                                             "  ed(0xC1, 0x08, 0x20);\n"
                                             "  pause(200); setpause(200);\n"
                                             "}\n"
                                             "setpause(50);\n"
                                             "for (;;) {\n"
                                             "  dali(0xFF, 0x05);\n"
                                             "}\n"
                                             "// TODO: Could not parse this: BEEP");

} // namespace

// The conversion of LmAdmin macros into scripts, from a table of macro lines, comments and edge forms;
// the reading of macro files, which are outside input; the conversion in the script editor window;
// and a converted macro run by batch mode.
class TestLmAdminMacro : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    // QtTest calls this before every test function and every data row, so no setting stored by one
    // reaches the next. The folder is not emptied, which is why the tests use file names of their
    // own.
    void init()
    {
        QVERIFY(folder.isValid());
        ApplicationSettings().clear();
    }

    void convert_data()
    {
        QTest::addColumn<QString>("macro");
        QTest::addColumn<QString>("script");
        QTest::newRow("worked example") << QString::fromLatin1(ExampleMacro) << ExampleScript;
        // The pair LF CR counts as one line end and a lone CR as one too, so four lines come out
        // and no empty one between them.
        QTest::newRow("line ends of every kind") << "FF 00\nFF 01\rFF 02\n\rFF 03"
                                                 << "dali(0xFF, 0x00);\ndali(0xFF, 0x01);\ndali(0xFF, 0x02);\ndali(0xFF, 0x03);";
        QTest::newRow("empty lines stay, indented") << "DO\n\nLOOP\n" << "for (;;) {\n  \n}\n";
        QTest::newRow("lower-case bytes") << "fe 80" << "dali(0xfe, 0x80);";
        // The marker ends the value even without blanks around it. The text after the marker is
        // taken over as it stands, so no blank appears between the slashes and b.
        QTest::newRow("comment marker inside a value") << "DEFINE s = a;b" << "var s = a; //b";
        QTest::newRow("the value keeps the blank before its comment") << "DEFINE x = 5 ; c" << "var x = 5 ; // c";
        QTest::newRow("bytes come first, also in definitions") << "DEFINE ab = 12 34" << "DEFINE ab = dali(0x12, 0x34);";
        QTest::newRow("four bytes: three, then the rest") << "12 34 56 78" << "ed(0x12, 0x34, 0x56); 78";
        // Block comments are taken out of the line and put back behind its code, in their order.
        // That is why bytes on both sides of a comment can still form one group, and why a comment
        // ahead of the code ends up after it.
        QTest::newRow("two block comments on one line")
            << "FF 00 /* a */ /* b */" << "dali(0xFF, 0x00);  /* a */  /* b */ ";
        // The bytes C1 08 and 20 stand on different lines but are joined once the comment between
        // them is out. The middle line loses its leading blanks.
        QTest::newRow("block comment over three lines joins the code around it")
            << "C1 08 /* start\n  middle\nend */ 20" << "ed(0xC1, 0x08, 0x20);  /* start\nmiddle\nend */";
        // The extra LOOP takes the depth to -1. The next loop therefore gets the letter before i,
        // and its body is back at depth 0, where no blanks are added.
        QTest::newRow("an extra LOOP: no indentation, loop variable h")
            << "LOOP\nDO (2)\nFF 00\nLOOP" << "}\nfor (var h = 0; h < 2; h++) {\ndali(0xFF, 0x00);\n}";
        // The letter follows the depth and not the number of loops seen so far, so a loop inside
        // another never shares its variable.
        QTest::newRow("nested loops count i, j")
            << "DO (2)\nDO (3)\nFF 00\nLOOP\nLOOP"
            << "for (var i = 0; i < 2; i++) {\n  for (var j = 0; j < 3; j++) {\n    dali(0xFF, 0x00);\n  }\n}";
        QTest::newRow("loop count with blanks") << "DO ( 12 )" << "for (var i = 0; i < 12; i++) {";
        QTest::newRow("case-sensitive keywords")
            << "do (3)\nV100\nloop"
            << "// TODO: Could not parse this: do (3)\n// TODO: Could not parse this: V100\n"
               "// TODO: Could not parse this: loop";
        QTest::newRow("pause keeps the rest of the line") << "sv20 ! wait" << "pause(20); setpause(20);  // wait";
        QTest::newRow("comment-only lines") << "! one\n// two\n; three" << "// one\n// two\n// three";

        // Comments as their rules mean: a block comment ends at its first "*/" and holds line-comment
        // markers as plain text; its text is kept once and in order.
        QTest::newRow("semicolon inside a block comment")
            << "FF 00 /* a; b */\nA3 10" << "dali(0xFF, 0x00);  /* a; b */ \ndali(0xA3, 0x10);";
        QTest::newRow("exclamation mark inside a block comment")
            << "FF 00 /* wow! */ ; c\nA3 10" << "dali(0xFF, 0x00);  /* wow! */ // c\ndali(0xA3, 0x10);";
        QTest::newRow("slashes inside a block comment")
            << "/* see // here */ FF 00\nA3 10" << "dali(0xFF, 0x00);  /* see // here */ \ndali(0xA3, 0x10);";
        QTest::newRow("empty block comment ends") << "FF 00 /**/\nA3 10" << "dali(0xFF, 0x00);  /**/ \ndali(0xA3, 0x10);";
        // The comment needs a star of its own to close, so it runs on into the next line and ends
        // there.
        QTest::newRow("slash star slash does not end") << "FF 00 /*/\nstill */\nA3 10"
                                                       << "dali(0xFF, 0x00);  /*/\nstill */\ndali(0xA3, 0x10);";
        // The line comment begins first, so the opening in it is plain text and A3 10 on the next
        // line is converted as code.
        QTest::newRow("an opening inside a line comment opens nothing")
            << "FF 00 ; see /* here\nA3 10" << "dali(0xFF, 0x00); // see /* here\ndali(0xA3, 0x10);";
        QTest::newRow("an inner opening is collected once")
            << "FF 00 /* a /* b */" << "dali(0xFF, 0x00);  /* a /* b */ ";
        QTest::newRow("markers on a middle line keep their place")
            << "FF 00 /* start\nnote; more!\nend */"
            << "dali(0xFF, 0x00);  /* start\nnote; more!\nend */";
        // The code comes from the line that closes the comment, yet it is written before the whole
        // comment, including the part from the line above.
        QTest::newRow("code and a comment after the close")
            << "/* a\nb */ FF 00 ; c" << "dali(0xFF, 0x00);  /* a\nb */ // c";
        QTest::newRow("the first close ends the comment")
            << "/* a\nb */ FF 00 /* c */" << "dali(0xFF, 0x00);  /* a\nb */ /* c */ ";
        // At the end of the text the open comment is closed for it, since an unclosed one would
        // make the script invalid.
        QTest::newRow("a comment open at the end keeps the code before it")
            << "A3 10\nFF 00 /* trailing\nmore" << "dali(0xA3, 0x10);\ndali(0xFF, 0x00);  /* trailing\nmore */";
        // A comment after a keyword leaves the keyword alone.
        QTest::newRow("LOOP with a comment closes the loop")
            << "DO\nLOOP ; end\nFF 00" << "for (;;) {\n} // end\ndali(0xFF, 0x00);";
        QTest::newRow("keywords after a block comment")
            << "/* x */ DO (2)\n/* y */ LOOP" << "for (var i = 0; i < 2; i++) {  /* x */ \n}  /* y */ ";
        // Every byte group is converted on its own.
        QTest::newRow("three bytes, then two") << "C1 08 20 12 34" << "ed(0xC1, 0x08, 0x20); dali(0x12, 0x34);";
        QTest::newRow("five bytes") << "12 34 56 78 9A" << "ed(0x12, 0x34, 0x56); dali(0x78, 0x9A);";
        QTest::newRow("two bytes, then three") << "FF 00, 12 34 56" << "dali(0xFF, 0x00);, ed(0x12, 0x34, 0x56);";
        // Bytes are whole tokens.
        QTest::newRow("a word that looks like hex") << "FADE 10" << "// TODO: Could not parse this: FADE 10";
        QTest::newRow("longer hex numbers") << "FF 00EE" << "// TODO: Could not parse this: FF 00EE";
        // The AD in ADD is not a byte, but the two whole tokens after the word are converted and
        // the word stays in front of them.
        QTest::newRow("bytes after a word") << "ADD 10 20" << "ADD dali(0x10, 0x20);";
    }
    void convert()
    {
        QFETCH(QString, macro);
        QFETCH(QString, script);
        QCOMPARE(LmAdminMacro::ToScript(macro), script);
    }

    // What converts without TODO lines is a script the engine takes.
    void convertedScriptsAreValid()
    {
        // BEEP is cut from the example because it is the one line there that does not convert. The
        // other macros hold comment markers within comments, keywords beside comments and a
        // comment left open at the end.
        QStringList macros{QString::fromLatin1(ExampleMacro).replace(QStringLiteral("BEEP"), QString()),
                           QStringLiteral("FF 00 /* a; b */\nA3 10 ! x /* y"),
                           QStringLiteral("/* a\nb */ FF 00 ; c\nDO (1)\n/* x */ LOOP ! z"),
                           QStringLiteral("FF 00 /* trailing\nmore")};
        // Nesting deeper than the letters from i on.
        macros << QStringLiteral("DO (1)\n").repeated(20) + QStringLiteral("FF 00\n") + QStringLiteral("LOOP\n").repeated(20);
        // qAsConst keeps the range loop from detaching, and so copying, the list.
        for (const QString& macro : qAsConst(macros)) {
            const QString script = LmAdminMacro::ToScript(macro);
            // checkSyntax only parses and runs nothing, so the endless loop in the example does no
            // harm. Valid also rules out Intermediate, the state of a script that is merely
            // incomplete, such as one with an open brace or comment.
            const QScriptSyntaxCheckResult check = QScriptEngine::checkSyntax(script);
            QVERIFY2(check.state() == QScriptSyntaxCheckResult::Valid,
                     qPrintable(script + QStringLiteral("\n") + check.errorMessage()));
        }
        // The 20 loops have the depths 0 to 19, but i to z gives only 18 letters. The innermost
        // loop is therefore named by its depth, i19.
        QVERIFY(LmAdminMacro::ToScript(macros.last()).contains(QStringLiteral("for (var i19 = 0; i19 < 1; i19++) {")));
    }

    void readFiles_data()
    {
        // The column text holds the expected text when ok is true and the expected error when it
        // is false. A null QString asks for a comparison of sizes only.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain text") << QByteArray("FF 00\r\n") << true << "FF 00\r\n";
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF; f\xC3\xBCr\nFF 00") << true
                                                      << QString::fromUtf8("; für\nFF 00");
        // The bytes 0xFC and 0x80 are not valid UTF-8 here and there is no byte-order mark. In
        // Windows-1252 0x80 is the euro sign, in Latin-1 a control character, so this row tells
        // the two apart.
        QTest::newRow("the tool's code page") << QByteArray("; B\xFCro \x80\r\nFF 00") << true
                                              << QString::fromUtf8("; Büro €\r\nFF 00");
        QTest::newRow("an empty file") << QByteArray() << true << "";
        // The length is given because a QByteArray made from a plain literal ends at its first
        // NUL. The count of 10 takes in the five characters, two NULs, two control bytes and the
        // literal's closing NUL.
        QTest::newRow("binary data") << QByteArray("FF 00\0\0\x01\x02", 10) << false
                                     << "The file holds binary data and is not an LmAdmin DALI macro.";
        QTest::newRow("control characters") << QByteArray("FF 00\x1b[0m") << false
                                            << "The file holds binary data and is not an LmAdmin DALI macro.";
        // Each line has six bytes, so the division leaves the content at most five bytes below the
        // limit. The next row goes one byte over it.
        QTest::newRow("at the size limit") << QByteArray("FF 00\n").repeated(int(LmAdminMacro::MaxFileSize / 6))
                                           << true << QString();
        QTest::newRow("one byte too large") << QByteArray(int(LmAdminMacro::MaxFileSize) + 1, 'F') << false
                                            << "The file is larger than 1024 kB and is not an LmAdmin DALI macro.";
    }
    void readFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const QString path = folder.filePath(QStringLiteral("read.dal"));
        QVERIFY(WriteFile(path, content));
        const LmAdminMacro::ReadResult result = LmAdminMacro::Read(path);
        QCOMPARE(result.ok, ok);
        // For the row without an expected text the sizes can be compared directly: the content is
        // ASCII, one character for each byte, and reading does not change line ends.
        if (!ok)
            QCOMPARE(result.error, text);
        else if (!text.isNull())
            QCOMPARE(result.text, text);
        else
            QCOMPARE(result.text.size(), content.size());
    }

    void unreadableFiles()
    {
        // A directory fails just as a missing file does and gives the same message. No test may
        // create missing.dal in the shared folder.
        for (const QString& path : {folder.filePath(QStringLiteral("missing.dal")), folder.path()}) {
            const LmAdminMacro::ReadResult result = LmAdminMacro::Read(path);
            QVERIFY(!result.ok);
            QCOMPARE(result.error, QStringLiteral("The file could not be read."));
        }
    }

    // The largest macro converts in a moment, so the window does not hang on it.
    void largestMacroConverts()
    {
        // The line is 21 characters long with its break, so the macro fills the size limit up to a
        // remainder of less than one line.
        QString macro = QStringLiteral("/* a; b */ FF 00 ! c\n").repeated(int(LmAdminMacro::MaxFileSize / 21));
        QElapsedTimer clock;
        clock.start();
        const QString script = LmAdminMacro::ToScript(macro);
        QVERIFY(script.startsWith(QStringLiteral("dali(0xFF, 0x00);  /* a; b */ // c\n")));
        // The time is only logged and compared with nothing, so a slow machine does not fail the
        // test.
        qInfo("converting %d macro lines: %lld ms", macro.count(QLatin1Char('\n')), static_cast<long long>(clock.elapsed()));
        // One line without any line break, full of comments.
        macro = QStringLiteral("/* x */ ").repeated(int(LmAdminMacro::MaxFileSize / 8));
        QVERIFY(LmAdminMacro::ToScript(macro).endsWith(QStringLiteral("/* x */ ")));
    }

    void editorConvertsIntoThePage()
    {
        const QString path = folder.filePath(QStringLiteral("example.dal"));
        QVERIFY(WriteFile(path, ExampleMacro));
        ScriptEditor window;
        QCOMPARE(window.LmAdminMacroToScript(QString::fromLatin1(ExampleMacro)), ExampleScript);
        QVERIFY(window.ConvertLmAdminMacro(path));
        ScriptTab* page = window.GetTab();
        // The script counts as new work: its name is the macro's path with .js added, the star in
        // the title marks it as unsaved, and no file of that name is written by the conversion.
        QCOMPARE(page->Text(), ExampleScript);
        QCOMPARE(page->FileName(), path + QStringLiteral(".js"));
        QVERIFY(page->IsDirty());
        QCOMPARE(page->Title(), QStringLiteral("example.dal.js*"));
        QVERIFY(!QFile::exists(path + QStringLiteral(".js")));
    }

    void editorReportsBadFiles()
    {
        const QString path = folder.filePath(QStringLiteral("damaged.dal"));
        QVERIFY(WriteFile(path, QByteArray("FF 00\0\0", 7)));
        ScriptEditor window;
        ScriptTab* page = window.GetTab();
        page->SetText(QStringLiteral("dali(1, 2);"));
        // The flag is cleared after the text is set, so that a dirty page at the end could only
        // come from the failed conversion.
        page->SetDirty(false);
        // The watcher has to be there before the call, because the message box holds up the call
        // until it is answered.
        ModalWatcher answers;
        QVERIFY(!window.ConvertLmAdminMacro(path));
        QCOMPARE(answers.titles, QStringList{QStringLiteral("Error loading file")});
        QCOMPARE(answers.texts, QStringList{QStringLiteral("The file holds binary data and is not an LmAdmin DALI macro.")});
        QCOMPARE(page->Text(), QStringLiteral("dali(1, 2);"));
        QCOMPARE(page->FileName(), QString());
        QVERIFY(!page->IsDirty());
    }

    // Offered on the Load button's menu: asks to save a dirty script, then for the macro file.
    void offeredBesideLoad()
    {
        ScriptEditor window;
        auto* bar = window.findChild<QToolBar*>(QStringLiteral("scriptToolBar"));
        auto* load = qobject_cast<QToolButton*>(bar->widgetForAction(window.LoadAction()));
        // QVERIFY leaves the function on failure, so the menu is not used below unless the cast
        // gave a button and the button has a menu.
        QVERIFY(load && load->menu());
        QCOMPARE(load->menu()->actions(), QList<QAction*>({window.LoadAction(), window.ConvertMacroAction()}));
        QCOMPARE(window.ConvertMacroAction()->text(), QStringLiteral("Convert LmAdmin DALI macro..."));

        const QString path = folder.filePath(QStringLiteral("offered.dal"));
        QVERIFY(WriteFile(path, "FF 00 ; off"));
        // The page is not marked clean after this, so it counts as changed and the command asks
        // about saving first.
        window.GetTab()->SetText(QStringLiteral("old();"));
        {
            // The save question is answered No; then the file dialog is cancelled: nothing changes.
            ModalWatcher answers({QMessageBox::No}, {QString()});
            window.ConvertMacroAction()->trigger();
            QCOMPARE(answers.titles, QStringList({"Save changes?", "Open LmAdmin DALI macro file"}));
            QCOMPARE(answers.fileDialogs, 1);
            QCOMPARE(window.GetTab()->Text(), QStringLiteral("old();"));
        }
        {
            // Each watcher lives in a block of its own, so it is gone before the next one starts
            // and its counts cover a single trigger.
            ModalWatcher answers({QMessageBox::No}, {path});
            window.ConvertMacroAction()->trigger();
            QCOMPARE(answers.fileDialogs, 1);
        }
        QCOMPARE(window.GetTab()->Text(), QStringLiteral("dali(0xFF, 0x00); // off"));
        QCOMPARE(window.LastDirectory(), folder.path());
        // Typed without ".dal", the name finds the macro.
        window.GetTab()->SetText(QStringLiteral("old();"));
        {
            // The path is given without its suffix. The page's file name at the end,
            // offered.dal.js, shows that offered.dal was the file opened.
            ModalWatcher answers({QMessageBox::No}, {folder.filePath(QStringLiteral("offered"))});
            window.ConvertMacroAction()->trigger();
            QCOMPARE(answers.titles, QStringList({"Save changes?", "Open LmAdmin DALI macro file"}));
        }
        QCOMPARE(window.GetTab()->Text(), QStringLiteral("dali(0xFF, 0x00); // off"));
        QCOMPARE(window.GetTab()->FileName(), path + QStringLiteral(".js"));
    }

    // Batch mode runs a converted macro on the bus as the macro says: loops repeated, pauses kept.
    void convertedMacroRunsInBatchMode()
    {
        const QString script = LmAdminMacro::ToScript(QStringLiteral("; all to level 128, then twice DTR 0x10\r\n"
                                                                     "FE 80\r\n"
                                                                     "DO (2)   /* twice */\r\n"
                                                                     "  A3 10 ! DTR\r\n"
                                                                     "LOOP ; end\r\n"
                                                                     "C1 08 20\r\n"
                                                                     "sv10\r\n"
                                                                     "FF 05"));
        const QString path = folder.filePath(QStringLiteral("converted.dal.js"));
        QVERIFY(WriteFile(path, script.toUtf8()));
        // The editor and the batch get a pointer to this configuration, so it is declared before
        // them and outlives both.
        RecorderConfiguration setup;
        // The run is started without a connection and the provider connects only afterwards, so
        // the script's frames have to wait for that.
        setup.Single()->SetConnectionStatus(DaliProvider::NotConnected);
        ScriptEditor editor;
        editor.SetProviderConfiguration(&setup.configuration);
        BatchMode batch(nullptr, path);
        batch.Start(&setup.configuration, &editor);
        setup.Single()->SetConnectionStatus(DaliProvider::Connected);
        // The wait ends at Finished or any state numbered above it, so another outcome does not
        // run into the time limit; the next line then demands Finished itself.
        QVERIFY(WaitFor([&] { return batch.GetState() >= BatchMode::Finished; }));
        QCOMPARE(batch.GetState(), int(BatchMode::Finished));
        QCOMPARE(batch.Result(), 0);

        const std::vector<RecordingProvider::Sent> sent = setup.Single()->SentFrames();
        // Only kind and value are compared; the send times differ from run to run.
        QList<QPair<int, quint32>> frames;
        for (const RecordingProvider::Sent& frame : sent)
            frames.append({frame.kind, frame.frame});
        // A two-byte frame has its first byte on top, 0xFE80. For ed(0xC1, 0x08, 0x20) the third
        // byte goes above the other two, giving 0x20C108. The loop shows as 0xA310 twice.
        const QList<QPair<int, quint32>> expected{{DaliForward, 0xFE80},     {DaliForward, 0xA310},
                                                  {DaliForward, 0xA310},     {EDaliForward, 0x20C108},
                                                  {DaliForward, 0xFF05}};
        QCOMPARE(frames, expected);
        // sv10: a pause of 10 ms, and 10 ms after every later send.
        QVERIFY(sent.back().atMs - sent.at(3).atMs >= 10);
    }
};

QTEST_MAIN(TestLmAdminMacro)
#include "tst_lmadminmacro.moc"
