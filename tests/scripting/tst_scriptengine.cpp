/*
 * Runs short scripts through a ScriptEngine whose provider is a recorder, and compares what comes
 * out: the frames sent, the messages shown, the outcome with its line, and the engine's state.
 * Most tests hand a script to RunToEnd() and look at the ScriptRun it gives back. Tests that must
 * act in the middle of a script call run() themselves, watch an EngineSignals object and then use
 * resume(), suspend(), stop() or answerMessageBox(). The script works on the engine's thread while
 * the test stays on its own, so a test waits for a signal, a state or the recorder's semaphores
 * before it checks.
 */
#include "ScriptTestSupport.h"

#include "scripting/ScriptEngine.h"

#include <QElapsedTimer>
#include <QtTest>

#include <limits>

// The bus API of the script engine on its own thread: what each function sends, returns and refuses,
// and how a script is paused, resumed, asked and stopped.
class TestScriptEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecorderConfiguration> setup;
    // Declared after setup so that it is destroyed first: the engine was given a pointer to the
    // configuration inside setup.
    std::unique_ptr<ScriptEngine> engine;

    // Dereferences setup, so it may be called only between init() and cleanup().
    RecordingProvider* Recorder() const { return setup->Single(); }

    // Waits until the engine reports the state, taking up its queued signals meanwhile.
    bool WaitForState(int state)
    {
        QElapsedTimer clock;
        clock.start();
        while (engine->State() != state && clock.elapsed() < 30000)
            QTest::qWait(5);
        // The loop also ends when the 30 seconds are over, so the state is compared once more to
        // tell success from a timeout.
        return engine->State() == state;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // frames, results or answers left by another.
    void init()
    {
        setup = std::make_unique<RecorderConfiguration>();
        QVERIFY(Recorder());
        engine = std::make_unique<ScriptEngine>();
        engine->SetProviderConfiguration(&setup->configuration);
    }

    // Also runs after a failed check, which leaves the test function at once and may leave a
    // script inside a held send. Holding is switched off and 100 permits are given so that such a
    // send can return before the engine is destroyed.
    void cleanup()
    {
        Recorder()->holdSends = false;
        Recorder()->release.release(100);
        // The engine goes before the configuration it points to.
        engine.reset();
        setup.reset();
    }

    // The numbers stand in the order of the names in the script: dali 2, ed 0, d3 3, d4 4 and so
    // on. A length is only what the function object reports and does not limit a call: ed reports
    // 0 and still needs at least two arguments. In a recorded message the digit before the colon
    // is the message type, 0 for info().
    void globalsHaveTheirDeclaredLengths()
    {
        const ScriptRun run = RunToEnd(
            *engine, QStringLiteral("info([dali.length, ed.length, d3.length, d4.length, sa.length, pause.length, "
                                    "ask_yesno.length, setpause.length, info.length, warn.length, error.length, "
                                    "line.length, setresult.length].join());"
                                    "info(twice + ' ' + trash);"));
        QVERIFY(run.finished);
        QCOMPARE(run.messages, QStringList({"0:2,0,3,4,2,0,0,1,1,1,1,1,1", "0:twice trash"}));
    }

    // The expected frame is the argument bytes put together, the last one lowest. sa(5) is 11, or
    // 0x0B, so dali(sa(5), 0x90) gives 0x0B90. The kind tells which function sent the frame, and
    // flags is 1 when it is to go out twice.
    void sendsTheFrame_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("frame");
        QTest::addColumn<int>("flags");
        QTest::newRow("dali(sa(5), 0x90)") << "dali(sa(5), 0x90)" << 0 << 0x0B90u << 0;
        QTest::newRow("dali twice") << "dali(0xFF, 0x20, twice)" << 0 << 0xFF20u << 1;
        // Each argument is cut to one byte: 0x1FF becomes 0xFF and 0x100 becomes 0x00, which gives
        // 0xFF00. A value that is too large is therefore sent in its cut form and not refused.
        QTest::newRow("dali takes the low 8 bits") << "dali(0x1FF, 0x100)" << 0 << 0xFF00u << 0;
        // A third argument other than the string is accepted without an error, but does not set
        // the flag, not even true.
        QTest::newRow("twice is the string only") << "dali(1, 2, true)" << 0 << 0x0102u << 0;
        QTest::newRow("'twice' as a literal") << "dali(1, 2, 'twice')" << 0 << 0x0102u << 1;
        // The order of the arguments is not the order of the bytes: d3(1, 2, 3) has address 1,
        // opcode 2 and instance 3, and the frame carries them as 01 03 02.
        QTest::newRow("d3: instance in the middle") << "d3(1, 2, 3)" << 4 << 0x010302u << 0;
        QTest::newRow("d3 twice") << "d3(0x0B, 0x30, 0xFE, twice)" << 4 << 0x0BFE30u << 1;
        QTest::newRow("d4") << "d4(1, 2, 3, 4)" << 7 << 0x01020304u << 0;
        QTest::newRow("d4 twice") << "d4(0xFF, 1, 2, 3, twice)" << 7 << 0xFF010203u << 1;
        // The class is the third argument but the highest byte: 0x05, then address 0x21, then
        // opcode 0x10.
        QTest::newRow("ed: class on top") << "ed(0x21, 0x10, 0x05)" << 1 << 0x052110u << 0;
        QTest::newRow("ed without class") << "ed(0x21, 0x10)" << 1 << 0x002110u << 0;
        // The third place of ed belongs to the class, so the string is read there as a number,
        // which gives 0, and the flag stays 0. To send twice, the class must be written out and
        // the string put fourth.
        QTest::newRow("ed(a, o, twice) is class 0, once") << "ed(0x21, 0x10, twice)" << 1 << 0x002110u << 0;
        QTest::newRow("ed with class twice") << "ed(0x21, 0x10, 0x05, twice)" << 1 << 0x052110u << 1;
        // A fifth argument is ignored here, while dali and d3 refuse a call with one argument too
        // many.
        QTest::newRow("ed takes more arguments") << "ed(1, 2, 3, twice, 5)" << 1 << 0x030102u << 1;
    }
    void sendsTheFrame()
    {
        QFETCH(QString, call);
        QFETCH(int, kind);
        QFETCH(quint32, frame);
        QFETCH(int, flags);
        const ScriptRun run = RunToEnd(*engine, call + QLatin1Char(';'));
        QVERIFY(run.finished);
        QVERIFY2(!run.outcome.error, qPrintable(run.outcome.message));
        const std::vector<RecordingProvider::Sent> sent = Recorder()->SentFrames();
        // A failed QCOMPARE returns from the function, so this check also protects the access to
        // sent[0] below.
        QCOMPARE(int(sent.size()), 1);
        QCOMPARE(sent[0].kind, kind);
        QCOMPARE(sent[0].frame, frame);
        QCOMPARE(sent[0].flags, flags);
        // The send must happen away from the thread of the test, which stands for the GUI thread:
        // a send that waits for the bus would otherwise block the window.
        QVERIFY(Recorder()->SendThread() != QThread::currentThread());
    }

    // A script gets a number for an answer, the string trash for a disturbed one and null for the
    // rest, so it cannot tell a missing answer from a failed send. The row with answer 0 makes
    // sure that 0 comes back as a number and is not taken for no answer.
    void returnsWhatTheBusAnswered_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("answer 0") << int(SendResult::Answer) << 0 << "number:0";
        QTest::newRow("answer 255") << int(SendResult::Answer) << 255 << "number:255";
        QTest::newRow("trash") << int(SendResult::Trash) << 0 << "string:trash";
        QTest::newRow("no answer") << int(SendResult::NoAnswer) << 0 << "null";
        QTest::newRow("send failed") << int(SendResult::SendFailed) << 0 << "null";
        QTest::newRow("not sent") << int(SendResult::NotSent) << 0 << "null";
    }
    void returnsWhatTheBusAnswered()
    {
        QFETCH(int, status);
        QFETCH(int, answer);
        QFETCH(QString, shown);
        // The values are captured by copy because the recorder calls this later, from the script's
        // thread.
        Recorder()->SetAnswer([status, answer](quint32) {
            SendResult result;
            result.status = status;
            result.answer = quint8(answer);
            return result;
        });
        // null is tested first because typeof null is 'object' in ECMAScript, and the type alone
        // would not show it.
        const QString show = QStringLiteral("function show(r) { info(r === null ? 'null' : typeof r + ':' + r); }");
        // The four send functions must turn a result into a script value in the same way, so one
        // expected text is compared four times.
        const ScriptRun run = RunToEnd(*engine, show + QStringLiteral("show(dali(1, 2)); show(d3(1, 2, 3));"
                                                                      "show(d4(1, 2, 3, 4)); show(ed(1, 2));"));
        QVERIFY(run.finished);
        const QString expected = QStringLiteral("0:") + shown;
        QCOMPARE(run.messages, QStringList({expected, expected, expected, expected}));
    }

    void valuesAndMessages_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("messages");
        // The value is twice the argument plus one: 5 gives 11 and 63 gives 127. There is no upper
        // limit, so 64 gives 129.
        QTest::newRow("sa") << "info(sa(0)); info(sa(5)); info(sa(63)); info(sa(64))"
                            << QStringList{"0:1", "0:11", "0:127", "0:129"};
        QTest::newRow("message types") << "info('i'); warn('w'); error('e')" << QStringList{"0:i", "1:w", "2:e"};
        QTest::newRow("a message converts its argument") << "info(12); info(null)" << QStringList{"0:12", "0:null"};
        // Zero and negative times return without waiting, and a second argument does no harm. Only
        // pause() without an argument waits for resume(), as pauseWaitsForResume() shows.
        QTest::newRow("short pauses return") << "pause(0); pause(-5); pause(1, 2); pause(1); info('done')"
                                             << QStringList{"0:done"};
        // Without a text there is nothing to ask: the call returns false and no question is
        // signalled, which the check of seen.questions below confirms.
        QTest::newRow("ask_yesno() answers false at once") << "info(ask_yesno())" << QStringList{"0:false"};
        QTest::newRow("line(0) is always there") << "line(0); info('ok')" << QStringList{"0:ok"};
        // A refused call throws an ordinary Error into the script, so try and catch can handle it
        // and the run ends without an error.
        QTest::newRow("a refusal is an Error") << "try { sa() } catch (e) { info(e instanceof Error); info(e.message) }"
                                               << QStringList{"0:true", "0:sa requires one argument."};
    }
    void valuesAndMessages()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, messages);
        // Created before the run, so that a question asked during it would be recorded.
        EngineSignals seen(engine.get());
        const ScriptRun run = RunToEnd(*engine, script);
        QVERIFY(run.finished);
        QVERIFY2(!run.outcome.error, qPrintable(run.outcome.message));
        QCOMPARE(run.messages, messages);
        QCOMPARE(seen.questions, QStringList());
        QCOMPARE(int(Recorder()->SentFrames().size()), 0);
    }

    void refusesWrongCalls_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<int>>("supported");
        QTest::addColumn<QString>("message");
        // With all four kinds supported, a refusal can only come from the arguments or the line
        // number. The rows that list DaliForward alone test the missing support.
        const QList<int> all{DaliForward, EDaliForward, Dali2Forward, DaliFwForward};
        const QString daliText = "dali requires two arguments: one byte address, one byte opcode; and one optional "
                                 "twice parameter.";
        const QString d3Text = "d3 requires three arguments: one byte address, one byte opcode, one byte instance; "
                               "and one optional twice parameter.";
        QTest::newRow("dali(1)") << "dali(1)" << all << daliText;
        QTest::newRow("dali(1, 2, twice, 4)") << "dali(1, 2, twice, 4)" << all << daliText;
        QTest::newRow("d3(1, 2)") << "d3(1, 2)" << all << d3Text;
        QTest::newRow("d3 with five") << "d3(1, 2, 3, twice, 5)" << all << d3Text;
        QTest::newRow("d4(1, 2, 3)") << "d4(1, 2, 3)" << all
                                     << "d4 requires four arguments: one byte address, three opcode bytes; and one "
                                        "optional twice parameter.";
        QTest::newRow("ed(1)") << "ed(1)" << all
                               << "ed requires two or three arguments: one byte address, one byte opcode, one "
                                  "optional byte class; and one optional twice parameter.";
        QTest::newRow("sa()") << "sa()" << all << "sa requires one argument.";
        QTest::newRow("sa(1, 2)") << "sa(1, 2)" << all << "sa requires one argument.";
        QTest::newRow("setpause()") << "setpause()" << all << "setpause requires one argument.";
        QTest::newRow("info()") << "info()" << all << "info requires one argument.";
        QTest::newRow("warn(1, 2)") << "warn(1, 2)" << all << "warn requires one argument.";
        QTest::newRow("error()") << "error()" << all << "error requires one argument.";
        QTest::newRow("line()") << "line()" << all << "line requires one argument.";
        QTest::newRow("setresult()") << "setresult()" << all << "setresult requires one argument.";
        QTest::newRow("line(17)") << "line(17)" << all << "Line must be between 0 and 16.";
        QTest::newRow("line(-1)") << "line(-1)" << all << "Line must be between 0 and 16.";
        // 3 lies in the allowed range but has no provider, so the message differs from the one for
        // 17 or -1.
        QTest::newRow("line without provider") << "line(3)" << all << "Line 3 not found.";
        QTest::newRow("d3 unsupported") << "d3(1, 2, 3)" << QList<int>{DaliForward}
                                        << "The DALI interface does not support sending DALI 103 telegrams.";
        QTest::newRow("d4 unsupported") << "d4(1, 2, 3, 4)" << QList<int>{DaliForward}
                                        << "The DALI interface does not support sending DALI 105 telegrams.";
        QTest::newRow("ed unsupported") << "ed(1, 2)" << QList<int>{DaliForward}
                                        << "The DALI interface does not support sending eD telegrams.";
        // Both reasons apply here, a wrong count and a kind that is not supported. The count is
        // checked first, so its text is the one shown.
        QTest::newRow("the count before the support") << "d3(1)" << QList<int>{DaliForward} << d3Text;
    }
    void refusesWrongCalls()
    {
        QFETCH(QString, script);
        QFETCH(QList<int>, supported);
        QFETCH(QString, message);
        Recorder()->SetSupported(supported);
        const ScriptRun run = RunToEnd(*engine, QStringLiteral("\n") + script + QStringLiteral(";\ninfo('after');"));
        QVERIFY(run.finished);
        QVERIFY(run.outcome.error);
        QCOMPARE(run.outcome.message, message);
        QCOMPARE(run.outcome.line, 2);
        QCOMPARE(run.messages, QStringList());
        // A refused call must be stopped before anything reaches the bus.
        QCOMPARE(int(Recorder()->SentFrames().size()), 0);
        QCOMPARE(engine->State(), int(ScriptEngine::EngineFailed));
    }

    // Every value thrown and not caught ends the run as an error with a message, whatever it is.
    void everyUncaughtThrowIsAnError_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("line");
        QTest::newRow("an Error") << "\nthrow new Error('broken');" << "broken" << 2;
        // With an empty message the error turns into its name, which is why the text is "Error"
        // and not empty.
        QTest::newRow("an Error without message") << "\n\nthrow new Error('');" << "Error" << 3;
        QTest::newRow("a string") << "throw 'x';" << "x" << 1;
        // An empty string offers no text at all, so a fixed sentence takes its place. The failure
        // is still recognised as one, and its line is kept.
        QTest::newRow("an empty string") << "\nthrow '';" << "Uncaught exception." << 2;
        QTest::newRow("a number") << "throw 42;" << "42" << 1;
        QTest::newRow("a reference error") << "\nnoSuchFunction();" << "Can't find variable: noSuchFunction" << 2;
    }
    void everyUncaughtThrowIsAnError()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QFETCH(int, line);
        const ScriptRun run = RunToEnd(*engine, script);
        QVERIFY(run.finished);
        QVERIFY(run.outcome.error);
        QCOMPARE(run.outcome.message, message);
        QCOMPARE(run.outcome.line, line);
        QCOMPARE(engine->State(), int(ScriptEngine::EngineFailed));
        // The next run starts clean.
        QVERIFY(!RunToEnd(*engine, QStringLiteral("1;")).outcome.error);
        QCOMPARE(engine->State(), int(ScriptEngine::EngineIdle));
    }

    void linePicksTheProviderOfTheLine()
    {
        RecordingProvider* two = setup->AddLine(2);
        RecordingProvider* three = setup->AddLine(3);
        setup->configuration.SetMultiMode(true);
        setup->configuration.SetActiveLine(3);
        ScriptRun run = RunToEnd(*engine, QStringLiteral("line(2); dali(1, 2); line(0); dali(3, 4); line(5);"));
        QVERIFY(run.finished);
        QCOMPARE(run.outcome.message, QStringLiteral("Line 5 not found."));
        QCOMPARE(int(two->SentFrames().size()), 1);
        QCOMPARE(two->SentFrames()[0].frame, 0x0102u);
        // Line 0 is the line of the tool bar.
        QCOMPARE(int(three->SentFrames().size()), 1);
        QCOMPARE(three->SentFrames()[0].frame, 0x0304u);
        // Every run starts on line 0.
        run = RunToEnd(*engine, QStringLiteral("dali(5, 6);"));
        QCOMPARE(int(three->SentFrames().size()), 2);
        QCOMPARE(int(two->SentFrames().size()), 1);
    }

    // Three sends have two gaps between them, and each must last at least the 300 ms that were
    // set.
    void setpauseWaitsAfterEverySendOfTheRun()
    {
        ScriptRun run = RunToEnd(*engine, QStringLiteral("setpause(300); dali(1, 2); dali(1, 3); dali(1, 4);"));
        QVERIFY(run.finished);
        std::vector<RecordingProvider::Sent> sent = Recorder()->SentFrames();
        QCOMPARE(int(sent.size()), 3);
        QVERIFY(sent[1].atMs - sent[0].atMs >= 300);
        QVERIFY(sent[2].atMs - sent[1].atMs >= 300);
        // The next run starts without a pause: its three sends together take less than one pause.
        QElapsedTimer clock;
        clock.start();
        run = RunToEnd(*engine, QStringLiteral("dali(1, 2); dali(1, 3); dali(1, 4);"));
        sent = Recorder()->SentFrames();
        QCOMPARE(int(sent.size()), 6);
        // The recorder keeps the frames of both runs, so those of the second are 3 to 5. A pause
        // left over from the first run would put at least 600 ms between them. The second
        // condition lets the test pass on a machine so slow that the run took more than 3 seconds
        // anyway.
        QVERIFY(sent[5].atMs - sent[3].atMs < 300 || clock.elapsed() > 3000);
    }

    // Exit codes wrap to 8 bits on this platform: a value outside 0 to 255 must not read as success.
    void exitCodeOfAResult_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("-5") << -5.0 << 255;
        QTest::newRow("-1") << -1.0 << 255;
        // Cutting the fraction off first would turn -0.5 into 0 and report success, so the sign
        // has to be tested on the uncut number.
        QTest::newRow("-0.5") << -0.5 << 255;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("a fraction is cut off") << 42.9 << 42;
        QTest::newRow("255") << 255.0 << 255;
        QTest::newRow("256") << 256.0 << 255;
        QTest::newRow("1000") << 1000.0 << 255;
        // The low 8 bits of this value are all 0, so a plain wrap would end in exit code 0.
        QTest::newRow("INT_MIN") << double(std::numeric_limits<int>::min()) << 255;
        // In 32 bits this number is 0, so it must be compared as a double before it is converted.
        QTest::newRow("2^32") << 4294967296.0 << 255;
        // NaN fails every comparison with a number. A test for "below 0 or above 255" would let it
        // through, while a test for "inside the range" catches it.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 255;
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << 255;
    }
    void exitCodeOfAResult()
    {
        QFETCH(double, value);
        QFETCH(int, exitCode);
        QCOMPARE(ScriptEngine::ExitCodeOf(value), exitCode);
    }

    // What the script passes reaches the exit code as the number it is, not its 32-bit form.
    void setresultIsKeptAndClamped_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("result");
        QTest::newRow("7") << "setresult(7)" << 7;
        QTest::newRow("255") << "setresult(255)" << 255;
        QTest::newRow("256 is 255, never 0") << "setresult(256)" << 255;
        QTest::newRow("1000") << "setresult(1000)" << 255;
        QTest::newRow("negative is 255, never 0") << "setresult(-5)" << 255;
        // ECMAScript's own conversion to a 32-bit integer makes 0 of 4294967296, so the engine has
        // to take the argument as a double and pass that to the clamping.
        QTest::newRow("2^32 is 255, never 0") << "setresult(4294967296)" << 255;
        // undefined becomes NaN as a number and is then treated like any other value outside the
        // range.
        QTest::newRow("no number is 255") << "setresult(undefined)" << 255;
    }
    void setresultIsKeptAndClamped()
    {
        QFETCH(QString, script);
        QFETCH(int, result);
        // An engine whose scripts never called setresult() reports success.
        QCOMPARE(engine->Result(), 0);
        QVERIFY(RunToEnd(*engine, script).finished);
        QCOMPARE(engine->Result(), result);
        // Later runs of the same engine keep it until they set another.
        QVERIFY(RunToEnd(*engine, QStringLiteral("dali(1, 2);")).finished);
        QCOMPARE(engine->Result(), result);
    }

    void askYesNo_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("sends");
        // Yes and No differ only in the value the script receives. In both cases it goes on to the
        // send, so one frame is expected.
        QTest::newRow("yes") << int(QMessageBox::Yes) << QStringList{"0:true"} << 1;
        QTest::newRow("no") << int(QMessageBox::No) << QStringList{"0:false"} << 1;
        // Cancel stops the script: nothing after the question runs, and it ends without an error.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QStringList() << 0;
    }
    void askYesNo()
    {
        QFETCH(int, button);
        QFETCH(QStringList, messages);
        QFETCH(int, sends);
        QStringList questions;
        // The connection has this object as its context, so the handler runs on the test's thread
        // while the script waits in ask_yesno(). The answer goes back through answerMessageBox(),
        // as it would from a real message box.
        connect(engine.get(), &ScriptEngine::messageBoxRequiredYesNo, this, [&](const QString& text) {
            questions.append(text);
            engine->answerMessageBox(QMessageBox::StandardButton(button));
        });
        const ScriptRun run = RunToEnd(*engine, QStringLiteral("var a = ask_yesno('Switch off?'); info(a); dali(1, 2);"));
        QVERIFY(run.finished);
        QVERIFY(!run.outcome.error);
        QCOMPARE(questions, QStringList{"Switch off?"});
        QCOMPARE(run.messages, messages);
        QCOMPARE(int(Recorder()->SentFrames().size()), sends);
    }

    void pauseWaitsForResume()
    {
        EngineSignals seen(engine.get());
        QVERIFY(engine->run(QStringLiteral("dali(1, 2);\npause();\ndali(1, 3);")));
        // The line is signalled once the script has reached its pause, so after this wait the
        // state and the number of frames can be read without a race.
        QVERIFY(WaitFor([&] { return !seen.lines.isEmpty(); }));
        QCOMPARE(seen.lines, QList<int>{2});
        QCOMPARE(engine->State(), int(ScriptEngine::EnginePaused));
        QCOMPARE(int(Recorder()->SentFrames().size()), 1);
        engine->resume();
        // resume() changes the state itself, before it returns. The test does not have to wait for
        // the script's thread to wake up.
        QCOMPARE(engine->State(), int(ScriptEngine::EngineRunning));
        QVERIFY(WaitFor([&] { return !seen.finished.isEmpty(); }));
        QCOMPARE(int(Recorder()->SentFrames().size()), 2);
        QVERIFY(!seen.finished.first().error);
        QCOMPARE(engine->State(), int(ScriptEngine::EngineIdle));
    }

    void secondRunWhileRunningIsRefused()
    {
        // Set before the run, so that already the first send is held.
        Recorder()->holdSends = true;
        EngineSignals seen(engine.get());
        QVERIFY(engine->run(QStringLiteral("dali(1, 2); dali(1, 3);")));
        // A permit here means that the script's thread is inside its first send, so the script is
        // certainly running when the second run() is tried.
        QVERIFY(Recorder()->entered.tryAcquire(1, 30000));
        QCOMPARE(engine->State(), int(ScriptEngine::EngineRunning));
        QVERIFY(!engine->run(QStringLiteral("dali(9, 9);")));
        Recorder()->holdSends = false;
        // One permit for each of the two sends of the first script. The second frame must be
        // 0x0103, which shows that the refused script added nothing.
        Recorder()->release.release(2);
        QVERIFY(WaitFor([&] { return !seen.finished.isEmpty(); }));
        const std::vector<RecordingProvider::Sent> sent = Recorder()->SentFrames();
        QCOMPARE(int(sent.size()), 2);
        QCOMPARE(sent[1].frame, 0x0103u);
    }

    // The loop calls no API function, so the engine must be able to hold a script between any two
    // statements, not just inside its own functions.
    void suspendHoldsAtTheNextStatement()
    {
        EngineSignals seen(engine.get());
        QVERIFY(engine->run(QStringLiteral("var i = 0;\nwhile (true) {\n  i = i + 1;\n}")));
        QVERIFY(WaitForState(ScriptEngine::EngineRunning));
        engine->suspend();
        QVERIFY(WaitFor([&] { return !seen.lines.isEmpty(); }));
        QCOMPARE(engine->State(), int(ScriptEngine::EnginePaused));
        const int line = seen.lines.first();
        // Where the loop is caught depends on timing, so any line of the four is accepted.
        QVERIFY2(line >= 1 && line <= 4, qPrintable(QString::number(line)));
        engine->resume();
        QCOMPARE(engine->State(), int(ScriptEngine::EngineRunning));
        engine->suspend();
        QVERIFY(WaitFor([&] { return seen.lines.size() == 2; }));
        // The script is held at this moment, so the stop has to wake it as well as end it.
        QVERIFY(engine->stop());
        QVERIFY(WaitFor([&] { return !seen.finished.isEmpty(); }));
        QVERIFY(!seen.finished.first().error);
    }

    // A stop ends the script wherever it stands, and the script thread itself ends it: the GUI thread
    // only asks.
    void stopEndsTheScriptWhereverItStands_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("holdSend");
        QTest::newRow("a loop without API calls") << "var i = 0; while (true) { i++; }" << false;
        QTest::newRow("pause()") << "pause();" << false;
        // Ten minutes, so the test can only end in time if the stop cuts the wait short.
        QTest::newRow("a long pause(ms)") << "pause(600000);" << false;
        QTest::newRow("ask_yesno") << "ask_yesno('wait');" << false;
        QTest::newRow("inside a send") << "dali(1, 2);" << true;
    }
    void stopEndsTheScriptWhereverItStands()
    {
        QFETCH(QString, script);
        QFETCH(bool, holdSend);
        Recorder()->holdSends = holdSend;
        EngineSignals seen(engine.get());
        // The added frame 0x0707 is a marker: if it turns up among the sent frames, the script
        // went on after the stop.
        QVERIFY(engine->run(script + QStringLiteral("\ndali(7, 7);")));
        // A held send announces itself through the semaphore. The other scripts send nothing
        // before their wait, so for them the change of state has to do.
        if (holdSend)
            QVERIFY(Recorder()->entered.tryAcquire(1, 30000));
        else
            QVERIFY(WaitFor([&] { return engine->State() != ScriptEngine::EngineIdle; }));
        // Long enough for the script to reach its wait.
        QTest::qWait(100);
        QVERIFY(engine->stop());
        // The state is idle as soon as stop() returns, although the script may still be on its way
        // out. The finished signal tells when it has really ended.
        QCOMPARE(engine->State(), int(ScriptEngine::EngineIdle));
        // The stop does not wait for the script: a held send is still held.
        if (holdSend) {
            QTest::qWait(50);
            // While the send is held the script cannot end, so a finished signal at this point
            // would be too early.
            QCOMPARE(seen.finished.size(), 0);
            Recorder()->holdSends = false;
            Recorder()->release.release();
        }
        QVERIFY(WaitFor([&] { return !seen.finished.isEmpty(); }));
        QVERIFY(!seen.finished.first().error);
        for (const RecordingProvider::Sent& sent : Recorder()->SentFrames())
            QVERIFY(sent.frame != 0x0707u);
        // AbortThread() tells which thread ended the script. It must be the engine's own and not
        // the caller of stop().
        QCOMPARE(engine->AbortThread(), static_cast<QThread*>(engine->thread()));
        QVERIFY(engine->AbortThread() != QThread::currentThread());
        // The engine runs the next script as usual.
        QVERIFY(!RunToEnd(*engine, QStringLiteral("dali(8, 8);")).outcome.error);
        QCOMPARE(Recorder()->SentFrames().back().frame, 0x0808u);
    }

    // After stop() the state is idle, so run() accepts a new script even if the old loop has not
    // ended yet. The new one starts after it, and each of the two sends its own finished signal,
    // hence the wait for two.
    void runAfterStopWaitsForTheStoppedScript()
    {
        EngineSignals seen(engine.get());
        QVERIFY(engine->run(QStringLiteral("var i = 0; while (true) { i++; }")));
        QVERIFY(WaitForState(ScriptEngine::EngineRunning));
        engine->stop();
        QVERIFY(engine->run(QStringLiteral("dali(4, 4);")));
        QVERIFY(WaitFor([&] { return seen.finished.size() == 2; }));
        QCOMPARE(int(Recorder()->SentFrames().size()), 1);
        QCOMPARE(engine->State(), int(ScriptEngine::EngineIdle));
    }

    // The same answer stops a script that is waiting in ask_yesno(). With no question open it must
    // be dropped, and it must not be kept for the next run either.
    void answerWithoutQuestionChangesNothing()
    {
        engine->answerMessageBox(QMessageBox::Cancel);
        QCOMPARE(engine->State(), int(ScriptEngine::EngineIdle));
        QVERIFY(!RunToEnd(*engine, QStringLiteral("info(1);")).outcome.error);
    }

    // The entries come innermost first and end in " at " and a line number. The first entry with a
    // usable number wins: -1 marks a native function and is passed over, as is text that is no
    // number, while 0 counts as a line. If nothing is left the result is -1.
    void lineFromBacktrace_data()
    {
        QTest::addColumn<QStringList>("backtrace");
        QTest::addColumn<int>("line");
        QTest::newRow("innermost script frame") << QStringList{"f() at 4", "<global>() at 9"} << 4;
        QTest::newRow("native frames are skipped") << QStringList{"pause() at -1", "<global>() at 2"} << 2;
        QTest::newRow("none") << QStringList{"pause() at -1"} << -1;
        QTest::newRow("not a number") << QStringList{"x at y", "<global>() at 0"} << 0;
        QTest::newRow("empty") << QStringList() << -1;
    }
    void lineFromBacktrace()
    {
        QFETCH(QStringList, backtrace);
        QFETCH(int, line);
        QCOMPARE(ScriptEngine::LineFromBacktrace(backtrace), line);
    }
};

// No widget is created here, QMessageBox only lends its button values, so an application object
// without a GUI is enough.
QTEST_GUILESS_MAIN(TestScriptEngine)
#include "tst_scriptengine.moc"
