// Times the fates of N rows after a change of the replace text against the recomputation of
// the new names alone: N items in one folder of N files (FOLDER, created beforehand), rule
// "IMG_??????", then changes that recompute every name and re-check the fates of the rows
// whose names changed. Prints medians of several runs in milliseconds.
#include "engine/renamebase.h"
#include "engine/rowfate.h"

#include "core/platform/realfilesystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class BenchPage : public CRenameBase
{
public:
    BenchPage()
        : CRenameBase(QStringLiteral("Rename"))
    {
    }
    QString replace = QStringLiteral("IMG_??????");
    QString GetHintText() override { return {}; }
    void ApplyPreset(int, const QString &, const QString &, const QString &, bool) override {}
    QString ApplyRule(const CRenameItem *) override { return replace; }
    QString NewNameExpression() const override { return replace; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/dev/shm/bench-fates");
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    BenchPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    for (int i = 0; i < count; ++i)
        page.AddItem(CRenameBase::TargetMode::File, nullptr, folder, QString(),
                     QStringLiteral("f%1").arg(i, 6, 10, QChar(u'0')), false, 0, FileTime(),
                     FileTime());
    page.RefreshPreview();
    Platform::RealFileSystem fs;
    RealFateDisk disk(fs);
    FateTable table(disk, OperationMode::Rename);
    QElapsedTimer timer;
    timer.start();
    table.setRows(fateRowsOf(page, OperationMode::Rename, QString(), {}));
    const double firstMs = timer.nsecsElapsed() / 1e6;

    std::vector<double> names, fates;
    const QStringList rules{QStringLiteral("DSC_??????"), QStringLiteral("PIC_??????\\e"),
                            QStringLiteral("IMG_??????")};
    for (int run = 0; run < 9; ++run) {
        page.replace = rules[run % rules.size()];
        timer.restart();
        page.RefreshPreview();
        QStringList newNames;
        newNames.reserve(count);
        for (int r = 0; r < count; ++r)
            newNames.append(page.newName(r));
        names.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        (void)table.setAllNewNames(newNames); // the changed rows are not needed here
        fates.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("rows: %d\nfirst fates (folder read once): %.1f ms\n"
                "new names after a replace change: %.1f ms (median of 9)\n"
                "fates of the changed rows: %.1f ms (median of 9)\n"
                "names + fates / names: %.2f\nsample: %s -> %s\n",
                count, firstMs, median(names), median(fates),
                (median(names) + median(fates)) / median(names), qPrintable(page.newName(0)),
                qPrintable(fateName(table.fate(0))));
    return 0;
}
