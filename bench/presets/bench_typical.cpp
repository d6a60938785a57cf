// Times a change of the typical panel's AddString against OnReplaceChanged of the replace
// text it generates, on N items in one folder without disk access: both recompute every new
// name, the first also builds the operation's rule. Medians of 9 alternating runs.
#include "core/inifile.h"
#include "search/renamepage.h"
#include "search/typicalrenamepage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString presetFile =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(VEXMOOR_PRESET_FILE);
    const QString operation = QStringLiteral("String at start");
    QTemporaryDir home;
    CIniFile ini(home.filePath(QStringLiteral("Vexmoor.ini")));
    CRenamePage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    page.setPresetFile(presetFile);
    page.loadPageSettings(&ini);
    CTypicalRenamePage *typical = page.typical();
    const int item = typical ? typical->catalogue().itemData(operation) : 0;
    if (!item) {
        std::fprintf(stderr, "no operation '%s' in %s\n", qPrintable(operation),
                     qPrintable(presetFile));
        return 1;
    }
    typical->select(item);
    typical->setAddString(QStringLiteral("start_"));
    // The listing test of AddItem reads the prepared search, as a folder scan would.
    page.PrepareSearch();
    const QString base = QStringLiteral("/dev/shm/bench");
    for (int i = 0; i < count; ++i)
        page.AddItem(CRenameBase::TargetMode::File, nullptr, base, QString(),
                     QStringLiteral("file%1.jpg").arg(i), false, 0, FileTime(), FileTime());
    page.RefreshPreview();
    std::vector<double> added, replaced;
    QElapsedTimer timer;
    QString generated;
    for (int run = 0; run < 9; ++run) {
        const QString add = QStringLiteral("a%1_").arg(run);
        timer.start();
        typical->setAddString(add);
        added.push_back(timer.nsecsElapsed() / 1e6);
        generated = page.replaceText();
        // The same text with another prefix, so that it is a change.
        QString same = generated;
        same.replace(add, QStringLiteral("b%1_").arg(run));
        timer.start();
        page.OnReplaceChanged(same);
        replaced.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (page.rowCount() == 0) {
        std::fputs("no item was listed\n", stderr);
        return 1;
    }
    const double a = median(added);
    const double r = median(replaced);
    std::printf("items: %d (listed %d)\noperation: %s, replace text %s\n"
                "AddString change: %.1f ms (median of 9)\n"
                "OnReplaceChanged of the same text: %.1f ms (median of 9)\nratio: %.2f\n"
                "sample: %s\n",
                count, page.rowCount(), qPrintable(operation), qPrintable(generated), a, r, a / r,
                qPrintable(page.newName(page.rowCount() - 1)));
    return 0;
}
