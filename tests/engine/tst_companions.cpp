/*
 * Checks how companion files are found. parseExtensions turns a list written with mixed separators
 * into lowercase extensions without dots or repeats. find returns, for each renamed row, the files
 * in the row's folder whose stem matches the old stem exactly and whose extension is listed in any
 * case, each paired with a new name built from the row's new stem and the companion's own
 * extension.
 */
#include "engine/companions.h"

#include "core/filename.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

class tst_Companions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseExtensions();
    void find_data();
    void find();
};

void tst_Companions::parseExtensions()
{
    // Semicolons and commas both separate, spaces and empty items vanish, a leading dot and upper
    // case are dropped, and the second xmp is removed.
    QCOMPARE(Companions::parseExtensions(QStringLiteral("xmp;.THM, jpg;;xmp")),
             (QStringList{"xmp", "thm", "jpg"}));
    QCOMPARE(Companions::parseExtensions(QString()), QStringList());
}

void tst_Companions::find_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("rows");     // "name>newName"
    QTest::addColumn<QStringList>("expected"); // "row:name>newName"

    const QStringList photos{"IMG_1.CR2", "IMG_1.xmp", "IMG_1.JPG", "IMG_1.txt", "IMG_10.xmp"};
    QTest::newRow("same stem with a listed extension, any case")
        << photos << QStringList{"IMG_1.CR2>trip_1.CR2"}
        << QStringList{"0:IMG_1.JPG>trip_1.JPG", "0:IMG_1.xmp>trip_1.xmp"};
    // IMG_1.xmp is itself a listed row, so only the JPG follows the first row; the txt extension
    // is not listed, and IMG_10.xmp has another stem.
    QTest::newRow("a companion that is a listed row is not renamed twice")
        << photos << QStringList{"IMG_1.CR2>a.CR2", "IMG_1.xmp>b.xmp"}
        << QStringList{"0:IMG_1.JPG>a.JPG"};
    // Only a change of stem moves companions; changing the case of the extension alone leaves the
    // stem IMG_1 as it was.
    QTest::newRow("a row keeping its stem takes none")
        << photos << QStringList{"IMG_1.CR2>IMG_1.cr2"} << QStringList();
    QTest::newRow("a new name with a path takes them along")
        << photos << QStringList{"IMG_1.CR2>sub/x.CR2"}
        << QStringList{"0:IMG_1.JPG>sub/x.JPG", "0:IMG_1.xmp>sub/x.xmp"};
    QTest::newRow("stem in other case is another file")
        << QStringList{"a.CR2", "A.xmp"} << QStringList{"a.CR2>b.CR2"} << QStringList();
}

void tst_Companions::find()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    for (const QString &f : files) {
        const int fd = ::open(FileName::encode(dir.filePath(f)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QList<Companions::Row> listed;
    for (const QString &r : rows)
        listed.append(Companions::Row{dir.path(), r.section(u'>', 0, 0), r.section(u'>', 1)});
    QStringList got;
    for (const Companions::Companion &c :
         Companions::find(listed, Companions::parseExtensions(QStringLiteral("xmp;jpg"))))
        got.append(QStringLiteral("%1:%2>%3").arg(c.row).arg(c.name, c.newName));
    // The results are formatted and then sorted, so the order in which find returns companions
    // does not matter.
    got.sort();
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(tst_Companions)
#include "tst_companions.moc"
