// Times the new-name computation of the engine without any disk access: N items in one
// folder, rule "IMG_??????" (every name numbered), then a change of the replace text that
// recomputes every name. Prints the median of several runs in milliseconds.
#include "engine/renamebase.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Renames every item to the same text: ApplyRule ignores the item and returns the public replace
// field, which main changes between runs, so RefreshPreview has to recompute every name from it.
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

// Takes the vector by value and sorts that copy, then returns the element at size / 2; with the 7
// runs used here that is index 3, the true median.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing item count falls back to 100000; atoi turns a non-numeric argument into 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    BenchPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    const QString base = QStringLiteral("/dev/shm/bench");
    QElapsedTimer timer;
    // Only the AddItem loop is timed here; the first new names are computed later, inside the
    // runs.
    timer.start();
    for (int i = 0; i < count; ++i)
        page.AddItem(CRenameBase::TargetMode::File, nullptr, base, QString(),
                     QStringLiteral("file%1.jpg").arg(i), false, 0, FileTime(), FileTime());
    const double addMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> first, change;
    for (int run = 0; run < 7; ++run) {
        page.replace = QStringLiteral("IMG_??????");
        timer.restart();
        page.RefreshPreview();
        first.push_back(timer.nsecsElapsed() / 1e6);
        page.replace = run % 2 ? QStringLiteral("PIC_??????\\e") : QStringLiteral("DSC_??????");
        timer.restart();
        page.RefreshPreview();
        change.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("items: %d\nadd items: %.1f ms\nall new names: %.1f ms (median of 7)\n"
                "recompute after a replace change: %.1f ms (median of 7)\nsample: %s\n",
                count, addMs, median(first), median(change), qPrintable(page.newName(count - 1)));
    return 0;
}
