/*
 * Tests CIniFile against files written to a temporary folder: lookups across encodings and
 * malformed lines, integer parsing, writes that keep a file's encoding, line ends and layout,
 * refusals of read-only files and unsafe names, and batched writes. Each test stores its input
 * bytes with write(), runs CIniFile calls on that path, then compares the raw bytes from read() or
 * reads values back. CIniFile::clearCache() is called where a test must see what the file on disk
 * holds rather than what an earlier read left in memory. Several tests run writers on other
 * threads against the same path.
 */
#include "core/inidocument.h"
#include "core/inifile.h"
#include "core/textcodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>

#include <sys/stat.h>
#include <utime.h>

class tst_IniFile : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every file made by write() sits in one folder that is
    // removed with it.
    QTemporaryDir m_dir;
    // Gives each written file a fresh name, so one data row's file never carries over into another
    // row.
    int m_count = 0;

    QString write(const QByteArray &bytes)
    {
        // The pre-increment makes the first file f1.ini; writeKeepsEncoding draws its newN.ini
        // names from the same counter.
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_count));
        // QFile closes when it goes out of scope, so the bytes are flushed before the path is
        // returned.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static QByteArray utf16(const QString &text)
    {
        // Prefixes FF FE, the UTF-16LE byte order mark, to the encoded text: the form CIniFile
        // must recognise, and the form it writes for new files.
        return QByteArray("\xFF\xFE", 2) + TextCodec::encodeUtf16Le(text);
    }

private Q_SLOTS:
    // A settings file made read-only stays as it is: the replacing write would pass over
    // its mode, and root's writes would pass over its permissions.
    void readOnlyFileIsNotReplaced_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("read-only file replaced by a key's write") << "WriteString";
        QTest::newRow("read-only file replaced by a section's write") << "WriteSection";
        QTest::newRow("read-only file replaced by a key's removal") << "DeleteKey";
    }

    void readOnlyFileIsNotReplaced()
    {
        QFETCH(QString, call);
        const QByteArray before = "[Vexmoor]\r\nKey=old\r\n";
        const QString path = write(before);
        // Mode 0444 takes write permission away from everyone, so CheckWritable must report EACCES
        // before any write is tried.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        CIniFile ini(path);
        QCOMPARE(ini.CheckWritable().error().code, EACCES);
        Result<void> written;
        if (call == u"WriteString")
            written = ini.WriteString(QStringLiteral("Vexmoor"), QStringLiteral("Key"),
                                      QStringLiteral("new"));
        else if (call == u"WriteSection")
            written = ini.WriteSection(QStringLiteral("Vexmoor"), {QStringLiteral("Key=new")});
        else
            written = ini.DeleteKey(QStringLiteral("Vexmoor"), QStringLiteral("Key"));
        // Each of the three calls must fail with the same EACCES code and a message naming the
        // file as read-only.
        QVERIFY(!written);
        QCOMPARE(written.error().code, EACCES);
        QVERIFY2(written.error().message.contains(QStringLiteral("read-only")),
                 qPrintable(written.error().message));
        // Neither the bytes on disk nor the value read back change, so a refused write also leaves
        // the in-memory view alone.
        QCOMPARE(read(path), before);
        QCOMPARE(ini.GetString(QStringLiteral("Vexmoor"), QStringLiteral("Key")),
                 QStringLiteral("old"));
        // Made writable again, the writes go through.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        // The same object passes the check once the mode is 0644 again, so an earlier refusal does
        // not stick to it.
        QVERIFY(ini.CheckWritable());
        QVERIFY(ini.WriteString(QStringLiteral("Vexmoor"), QStringLiteral("Key"),
                                QStringLiteral("new")));
    }

    void lookup_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Holds two sections whose names differ only by case, two keys that differ only by case, a
        // key with blanks around both name and value, and a line with no '='; the rows below each
        // probe one of these.
        const QByteArray basic = "[Vexmoor]\r\nLogLevel=3\r\n  Spaced  =  a b  \r\nDup=first\r\n"
                                 "dup=second\r\n[vexmoor]\r\nOther=x\r\n[Empty]\r\nNoValue\r\n";
        QTest::newRow("exact") << basic << "Vexmoor"
                               << "LogLevel"
                               << "3";
        QTest::newRow("section and key without case") << basic << "VEXMOOR"
                                                      << "loglevel"
                                                      << "3";
        QTest::newRow("blanks trimmed") << basic << "Vexmoor"
                                        << "Spaced"
                                        << "a b";
        QTest::newRow("first key wins") << basic << "Vexmoor"
                                        << "DUP"
                                        << "first";
        // Other sits only in the second, lower-case section; since names match without case, the
        // search stops in the first match and falls back to the default.
        QTest::newRow("only first section searched") << basic << "Vexmoor"
                                                     << "Other"
                                                     << "def";
        QTest::newRow("line without equals is no key") << basic << "Empty"
                                                       << "NoValue"
                                                       << "def";
        QTest::newRow("missing section") << basic << "Nope"
                                         << "LogLevel"
                                         << "def";
        // UTF-16LE with its mark, UTF-8 with its EF BB BF mark, and a file with no mark whose byte
        // E9 must be read as the 8-bit character é.
        QTest::newRow("utf-16le") << utf16(QStringLiteral("[S]\r\nK=\u00e9\u4e2d\r\n")) << "S"
                                  << "K" << QStringLiteral("\u00e9\u4e2d");
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF[S]\nK=\xC3\xA9\n") << "S"
                                         << "K" << QStringLiteral("\u00e9");
        QTest::newRow("legacy 8-bit") << QByteArray("[S]\nK=caf\xE9\n") << "S"
                                      << "K" << QStringLiteral("caf\u00e9");
        // "[S" lacks its ']' and so is no header; K=1 belongs to no section asked for, and T's K=2
        // is found.
        QTest::newRow("missing ] is text") << QByteArray("[S\nK=1\n[T]\nK=2\n") << "T"
                                           << "K"
                                           << "2";
        // The header name runs to the last ']' on the line, giving the section name a]b.
        QTest::newRow("] inside section name") << QByteArray("[a]b]\nK=1\n") << "a]b"
                                               << "K"
                                               << "1";
        // A line starting with ';' is a comment, so the first K= found is K=2.
        QTest::newRow("comment is no key") << QByteArray("[S]\n;K=1\nK=2\n") << "S"
                                           << "K"
                                           << "2";
        // 19 bytes: the 2-byte mark, 16 bytes of UTF-16 text, then one stray 'x'; the odd trailing
        // byte must not spoil decoding of what comes before.
        QTest::newRow("odd byte count")
            << QByteArray("\xFF\xFE[\0S\0]\0\n\0K\0=\0v\0\n\0x", 19) << "S"
            << "K"
            << "v";
        // Bytes 00 D8 make the single unit 0xD800, a high surrogate with no partner; it must come
        // back as that one QChar, neither dropped nor replaced.
        QTest::newRow("lone surrogate kept")
            << QByteArray("\xFF\xFE[\0S\0]\0\n\0K\0=\0\x00\xD8\n\0", 18) << "S"
            << "K" << QString(QChar(0xD800));
        // The explicit length keeps the NUL byte in the data, and the value read back must keep it
        // too, so reading does not stop at NUL.
        QTest::newRow("NUL bytes") << QByteArray("[S]\nK=a\0b\n", 10) << "S"
                                   << "K" << QString::fromUtf8("a\0b", 3);
        // A lone FF is only half of a UTF-16LE mark, so the file must not be read as UTF-16; [S]
        // on the next line is still found.
        QTest::newRow("half a mark") << QByteArray("\xFF\r\n[S]\nK=1\n") << "S"
                                     << "K"
                                     << "1";
        // A value of 1 << 20 = 1048576 bytes must not stop the key on the line after it from being
        // found.
        QTest::newRow("1 MB line")
            << QByteArray("[S]\nK=" + QByteArray(1 << 20, 'x') + "\nL=2\n") << "S"
            << "L"
            << "2";
    }
    void lookup()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const CIniFile ini(write(bytes));
        // "def" is the default passed here, so rows expecting "def" prove the key was not found.
        QCOMPARE(ini.GetString(section, key, QStringLiteral("def")), expected);
    }

    // Reading a file that does not exist gives each default and an empty section, and must not
    // create the file.
    void missingFileReadsDefaults()
    {
        const CIniFile ini(m_dir.filePath(QStringLiteral("none.ini")));
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(ini.GetInt(QStringLiteral("S"), QStringLiteral("K"), 7), 7);
        QStringList list;
        QCOMPARE(ini.ReadSection(QStringLiteral("S"), list), 0);
        QVERIFY(!QFile::exists(ini.GetPath()));
    }

    void getInt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << "42" << 42;
        QTest::newRow("negative") << "-5" << -5;
        // 0x1F is read as hexadecimal: 1 * 16 + 15 = 31.
        QTest::newRow("hex") << "0x1F" << 31;
        // Parsing stops at the first character that is not a digit, so 12abc gives 12.
        QTest::newRow("trailing text") << "12abc" << 12;
        // A value that is present but not a number gives 0, not the default.
        QTest::newRow("not a number") << "abc" << 0;
        // An empty value counts as missing and gives the default 99 that getInt passes.
        QTest::newRow("empty gives default") << "" << 99;
    }
    void getInt()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        const CIniFile ini(write("[S]\r\nK=" + value.toUtf8() + "\r\n"));
        QCOMPARE(ini.GetInt(QStringLiteral("S"), QStringLiteral("K"), 99), expected);
    }

    void writeKeepsEncoding_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // A file that does not exist yet is written as UTF-16LE with the mark, and a CRLF comes
        // before the first section header.
        QTest::newRow("new file is utf-16le with mark")
            << QByteArray() << utf16(QStringLiteral("\r\n[S]\r\nK=\u00e9\r\n"));
        QTest::newRow("utf-16le kept") << utf16(QStringLiteral("[S]\r\nK=old\r\n"))
                                       << utf16(QStringLiteral("[S]\r\nK=\u00e9\r\n"));
        // A UTF-8 file keeps its mark and its LF line ends; é goes out as C3 A9.
        QTest::newRow("utf-8 mark kept, LF kept") << QByteArray("\xEF\xBB\xBF[S]\nK=old\n")
                                                  << QByteArray("\xEF\xBB\xBF[S]\nK=\xC3\xA9\n");
        // The existing byte E9 keeps this file 8-bit, and é fits in one byte, so it is written as
        // E9.
        QTest::newRow("legacy kept") << QByteArray("[S]\r\nA=caf\xE9\r\nK=old\r\n")
                                     << QByteArray("[S]\r\nA=caf\xE9\r\nK=\xE9\r\n");
        // The new key goes after S's last key and before the blank line ahead of [T]; with only
        // ASCII in the file, é goes out as UTF-8 bytes C3 A9 without a mark.
        QTest::newRow("key added at end of section, comments kept")
            << QByteArray("; c\r\n[S]\r\nA=1\r\n\r\n[T]\r\n")
            << QByteArray("; c\r\n[S]\r\nA=1\r\nK=\xC3\xA9\r\n\r\n[T]\r\n");
        // Section and key are matched without case, and the file's lower-case s and k are kept,
        // but the blanks around k are dropped when the line is rewritten.
        QTest::newRow("key spelling kept")
            << QByteArray("[s]\r\n  k = old\r\n") << QByteArray("[s]\r\nk=\xC3\xA9\r\n");
    }
    void writeKeepsEncoding()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // An empty "before" stands for a path where no file exists yet.
        const QString path = before.isEmpty()
                                 ? m_dir.filePath(QStringLiteral("new%1.ini").arg(++m_count))
                                 : write(before);
        CIniFile ini(path);
        QVERIFY(
            ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("\u00e9")));
        QCOMPARE(read(path), after);
        // Clearing the cache makes the read decode the bytes just written, so the chosen encoding
        // must survive the round trip.
        CIniFile::clearCache();
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("\u00e9"));
    }

    // 中 has no 8-bit form, so the whole file turns into UTF-8: the existing E9 is rewritten as C3
    // A9, no mark is added, and CRLF stays.
    void legacyFileThatCannotHoldTextBecomesUtf8()
    {
        const QString path = write("[S]\r\nA=caf\xE9\r\n");
        CIniFile ini(path);
        QVERIFY(
            ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("\u4e2d")));
        QCOMPARE(read(path), QByteArray("[S]\r\nA=caf\xC3\xA9\r\nK=\xE4\xB8\xAD\r\n"));
    }

    void createIfMissing()
    {
        const CIniFile ini(m_dir.filePath(QStringLiteral("created.ini")));
        QVERIFY(ini.CreateIfMissing());
        // Six bytes: the FF FE mark, then CR and LF as UTF-16LE units.
        QCOMPARE(read(ini.GetPath()), QByteArray("\xFF\xFE\r\0\n\0", 6));
        const QString existing = write("[S]\nK=1\n");
        // On an existing file the call still succeeds and leaves the bytes as they were.
        QVERIFY(CIniFile(existing).CreateIfMissing());
        QCOMPARE(read(existing), QByteArray("[S]\nK=1\n"));
    }

    void sections()
    {
        const QString path = write("[A]\r\nx=1\r\n;note\r\n  y = 2 \r\n\r\n[B]\r\nz=3\r\n");
        CIniFile ini(path);
        QStringList list{QStringLiteral("keep")};
        // ReadSection appends to the list, keeping "keep", and returns only the number added:
        // comment and blank lines are skipped and "  y = 2 " comes back trimmed as y=2.
        QCOMPARE(ini.ReadSection(QStringLiteral("a"), list), 2);
        QCOMPARE(list, QStringList({"keep", "x=1", "y=2"}));
        // Replaces every line of A, keeps duplicate keys in the given order, and leaves the blank
        // line before [B].
        QVERIFY(ini.WriteSection(QStringLiteral("A"),
                                 {QStringLiteral("MRU=one"), QStringLiteral("MRU=two")}));
        QCOMPARE(read(path), QByteArray("[A]\r\nMRU=one\r\nMRU=two\r\n\r\n[B]\r\nz=3\r\n"));
        // A section that does not exist is appended at the end, and GetSectionNames lists sections
        // in file order.
        QVERIFY(ini.WriteSection(QStringLiteral("C"), {QStringLiteral("k=v")}));
        QCOMPARE(ini.GetSectionNames(), QStringList({"A", "B", "C"}));
        // Both removals match without case; DeleteSection takes the header with its lines, while B
        // keeps its header and the blank line after it.
        QVERIFY(ini.DeleteSection(QStringLiteral("a")));
        QVERIFY(ini.DeleteKey(QStringLiteral("B"), QStringLiteral("Z")));
        QCOMPARE(read(path), QByteArray("[B]\r\n\r\n[C]\r\nk=v\r\n"));
    }

    void rejectsLineBreaks_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in value") << "S"
                                     << "K"
                                     << "a\nb";
        QTest::newRow("CR in value") << "S"
                                     << "K"
                                     << "a\rb";
        // Each row would smuggle a new line, a header or a key/value split into the file; the
        // write is refused and the bytes stay unchanged.
        QTest::newRow("LF in section") << "S\n[X]"
                                       << "K"
                                       << "v";
        QTest::newRow("= in key") << "S"
                                  << "K=L"
                                  << "v";
        QTest::newRow("key looks like a section") << "S"
                                                  << "[K]"
                                                  << "v";
    }
    void rejectsLineBreaks()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = write("[S]\r\nK=1\r\n");
        CIniFile ini(path);
        QVERIFY(!ini.WriteString(section, key, value));
        QCOMPARE(read(path), QByteArray("[S]\r\nK=1\r\n"));
    }

    void seesChangesOfOtherWriters()
    {
        const QString path = write("[S]\r\nK=1\r\n");
        const CIniFile ini(path);
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("1"));
        // Same size, written in place: the change time still tells the cache.
        QThread::msleep(20);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // "[S]\r\nK=" is 3 + 2 + 2 = 7 bytes, so offset 7 overwrites the value '1' without
        // changing the size.
        f.seek(7);
        f.write("2");
        f.close();
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("2"));
    }

    void concurrentWritersInOneProcess()
    {
        // The file does not exist at the start; four threads, each with its own CIniFile, write 25
        // keys each into their own section T0 to T3.
        const QString path = m_dir.filePath(QStringLiteral("threads.ini"));
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads.append(QThread::create([path, t] {
                CIniFile ini(path);
                for (int i = 0; i < 25; ++i) // a write that failed is found by the reads below
                    (void)ini.WriteInt(QStringLiteral("T%1").arg(t), QStringLiteral("K%1").arg(i),
                                       i);
            }));
            threads.last()->start();
        }
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        // Reading again after the cache is cleared checks what reached the disk; the default -1
        // marks any of the 100 writes that was lost.
        CIniFile::clearCache();
        const CIniFile ini(path);
        for (int t = 0; t < 4; ++t) {
            for (int i = 0; i < 25; ++i)
                QCOMPARE(ini.GetInt(QStringLiteral("T%1").arg(t), QStringLiteral("K%1").arg(i), -1),
                         i);
        }
    }

    // A batch leaves the same bytes as the same writes made one by one.
    void batchWritesWhatSingleWritesWrite_data()
    {
        QTest::addColumn<QByteArray>("start");
        // Each step is "op|section|key|value"; for "section" the value holds the entries split on
        // ';'.
        QTest::addColumn<QStringList>("steps"); // op|section|key|value
        // Rewrites a key, removes a key after writing it, and replaces a section and then removes
        // it, so a batch must replay these in order rather than merge them.
        const QStringList mixed{"set|S|A|1",          "set|T|B|2", "set|S|A|3",     "del|T|B|",
                                "section|U||x=1;y=2", "set|S|C|4", "delsection|U||"};
        QTest::newRow("later write of a key lost in a batch") << QByteArray() << mixed;
        QTest::newRow("comments and order of an existing file lost in a batch")
            << QByteArray("; kept\r\n[S]\r\nZ=9\r\n\r\n[V]\r\nQ=1\r\n") << mixed;
        // The removal comes after the write, so A must be gone after the batch just as it is after
        // single writes.
        QTest::newRow("key removed after its write comes back after a batch")
            << QByteArray("[S]\r\nA=0\r\n") << QStringList{"set|S|A|1", "del|S|A|"};
    }

    void batchWritesWhatSingleWritesWrite()
    {
        QFETCH(QByteArray, start);
        QFETCH(QStringList, steps);
        const auto apply = [&](CIniFile &ini) {
            for (const QString &step : steps) {
                const QStringList f = step.split(u'|');
                Result<void> done;
                if (f[0] == u"set")
                    done = ini.WriteString(f[1], f[2], f[3]);
                else if (f[0] == u"del")
                    done = ini.DeleteKey(f[1], f[2]);
                else if (f[0] == u"section")
                    done = ini.WriteSection(f[1], f[3].split(u';'));
                else
                    done = ini.DeleteSection(f[1]);
                QVERIFY(done);
            }
        };
        // Two identical files: one is changed call by call, the other through a Batch, and the
        // final bytes must match.
        const QString single = write(start);
        const QString batched = write(start);
        CIniFile one(single);
        apply(one);
        CIniFile many(batched);
        {
            CIniFile::Batch batch(many);
            apply(many);
            // Inside the batch every call succeeds, yet the file keeps its starting bytes until
            // Commit.
            QCOMPARE(read(batched), start); // nothing written before the batch ends
            QVERIFY(batch.Commit());
        }
        QCOMPARE(read(batched), read(single));
    }

    // Code that writes a key and reads it back must not see the old value in a batch.
    void batchReadsItsOwnWrites()
    {
        const QString path = write("[S]\r\nA=old\r\n");
        CIniFile ini(path);
        // A second object on the same path, not the one the batch was made with, already sees the
        // batch's changes, with new section L after S.
        CIniFile other(path);
        CIniFile::Batch batch(ini);
        QVERIFY(ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("new")));
        QVERIFY(ini.WriteSection(QStringLiteral("L"), {QStringLiteral("k=v")}));
        QCOMPARE(other.GetString(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("new"));
        QVERIFY(other.HasSection(QStringLiteral("L")));
        QCOMPARE(other.GetSectionNames(), (QStringList{"S", "L"}));
        QVERIFY(batch.Commit());
        // After Commit and a cleared cache the value comes from the file itself.
        CIniFile::clearCache();
        QCOMPARE(other.GetString(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("new"));
    }

    // The batch is re-applied to the file as it is at the end: a key written meanwhile by
    // another writer stays.
    void batchKeepsWhatOthersWroteMeanwhile()
    {
        const QString path = write("[S]\r\nA=1\r\n");
        CIniFile ini(path);
        CIniFile::Batch batch(ini);
        // B is written inside the batch; the other thread then writes C while the batch is still
        // open.
        QVERIFY(ini.WriteString(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2")));
        bool otherWrote = false;
        QThread *other = QThread::create([path, &otherWrote] {
            CIniFile elsewhere(path);
            otherWrote = bool(elsewhere.WriteString(QStringLiteral("S"), QStringLiteral("C"),
                                                    QStringLiteral("3")));
        });
        other->start();
        // Waiting here makes sure C is written before Commit runs.
        other->wait();
        delete other;
        QVERIFY(otherWrote);
        QVERIFY(batch.Commit());
        CIniFile::clearCache();
        // All three keys survive: A from the start, B from the batch and C from the other writer.
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("1"));
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("B")), QStringLiteral("2"));
        QCOMPARE(ini.GetString(QStringLiteral("S"), QStringLiteral("C")), QStringLiteral("3"));
    }

    // Refusals come where they came before; a write-out that fails is told by Commit().
    void batchTellsEveryFailure_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only file accepted into a batch") << "read-only";
        QTest::newRow("failed write-out of a batch reported as success") << "no folder";
        QTest::newRow("file made read-only during a batch replaced at its end")
            << "read-only later";
    }

    void batchTellsEveryFailure()
    {
        QFETCH(QString, fault);
        const QByteArray before = "[S]\r\nA=1\r\n";
        QString path = write(before);
        const QByteArray encoded = QFile::encodeName(path);
        // The path now runs through a regular file, so no write-out to it can succeed.
        if (fault == u"no folder")
            path = path + QStringLiteral("/inside.ini"); // its folder is a file
        else if (fault == u"read-only")
            QVERIFY(::chmod(encoded.constData(), 0444) == 0);
        CIniFile ini(path);
        CIniFile::Batch batch(ini);
        // Only the read-only case is refused here, with EACCES; in the others the write is
        // accepted into the batch.
        const Result<void> written =
            ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("2"));
        if (fault == u"read-only") {
            QVERIFY(!written);
            QCOMPARE(written.error().code, EACCES);
        } else {
            QVERIFY(written);
        }
        if (fault == u"read-only later")
            QVERIFY(::chmod(encoded.constData(), 0444) == 0);
        // With a refused write nothing is pending, so Commit succeeds; in the other cases Commit
        // fails with the path in its message.
        const Result<void> committed = batch.Commit();
        if (fault == u"read-only") {
            QVERIFY(committed); // nothing was left to write
        } else {
            QVERIFY(!committed);
            QVERIFY2(committed.error().message.contains(path),
                     qPrintable(committed.error().message));
        }
        // Built from the saved encoded path, since path may have had /inside.ini added; the
        // original file keeps its bytes in every case.
        QCOMPARE(read(QString::fromLocal8Bit(encoded)), before);
        ::chmod(encoded.constData(), 0644);
    }

    // An inner batch leaves its writes to the outer one, which writes them all once.
    void innerBatchLeavesTheWriteToTheOuter()
    {
        const QString path = write("[S]\r\n");
        CIniFile ini(path);
        CIniFile::Batch outer(ini);
        {
            CIniFile::Batch inner(ini);
            QVERIFY(ini.WriteInt(QStringLiteral("S"), QStringLiteral("A"), 1));
            // The inner Commit succeeds but writes nothing; only the outer Commit writes A and B,
            // in that order.
            QVERIFY(inner.Commit());
        }
        QCOMPARE(read(path), QByteArray("[S]\r\n"));
        QVERIFY(ini.WriteInt(QStringLiteral("S"), QStringLiteral("B"), 2));
        QVERIFY(outer.Commit());
        QCOMPARE(read(path), QByteArray("[S]\r\nA=1\r\nB=2\r\n"));
    }

    void writesThroughSymbolicLink()
    {
        const QString target = write("[S]\r\nK=1\r\n");
        const QString link = m_dir.filePath(QStringLiteral("link.ini"));
        // The write goes to the target through the link, and the link itself must stay a symbolic
        // link rather than become a regular file.
        QVERIFY(QFile::link(target, link));
        CIniFile ini(link);
        QVERIFY(ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("2")));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(read(target), QByteArray("[S]\r\nK=2\r\n"));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
