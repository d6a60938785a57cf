// The window with a whole folder listed, beside a bare QTableView over the same rows' texts
// made beforehand. Prints one "key value" line per figure.
//   bench_window window FOLDER   the main window: first rows painted, all rows, stalls, memory,
//                                scrolling, a header sort
//   bench_window bare FOLDER     readdir + natural sort of the names, a minimal model of their
//                                texts in a QTableView: first paint, memory, scrolling, and
//                                std::stable_sort with naturalCompare
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"
#include "core/application.h"
#include "core/folders.h"
#include "engine/renamebase.h"
#include "search/renamepage.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <dirent.h>

namespace {

// Returns the VmRSS value of /proc/self/status in kB, or 0 if the file cannot be opened or has no
// such line. For example, "VmRSS:\t  123456 kB" becomes "123456 kB" after mid(6) and trimmed, and
// its first space-separated word gives 123456.
long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Flushes after each line, so every figure reaches the pipe as soon as it is measured.
void print(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

// Sets flag when the widget is painted.
class PaintSpy : public QObject
{
public:
    // counts decides whether a paint event counts, so paints of a view that has no rows yet leave
    // painted false.
    explicit PaintSpy(QWidget *widget, std::function<bool()> counts)
        : m_counts(std::move(counts))
    {
        widget->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_counts())
            painted = true;
        // Returning false lets the paint event go on to the widget.
        return false;
    }

private:
    std::function<bool()> m_counts;
};

// The longest gap between two ticks of a 5 ms timer: how long the event loop stood still.
class StallMeter : public QObject
{
public:
    // The first tick only records its time. Each later tick compares itself with the one before,
    // in ms; ticks at 5, 10 and 42 ms give longest = 32.
    StallMeter()
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last)
                longest = std::max(longest, double(now - m_last) / 1e6);
            m_last = now;
        });
        m_timer.start(5);
    }
    double longest = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// Times 600 frames: 500 PageDown presses from the first row, then 100 jumps to random scroll bar
// positions. Each frame includes a synchronous repaint of the viewport, so it measures the
// painting too.
void scroll(QTableView *view)
{
    std::vector<double> frames;
    QElapsedTimer clock;
    const auto frame = [&](auto &&step) {
        clock.start();
        step();
        view->viewport()->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    for (int i = 0; i < 500; ++i) {
        frame([view] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(view, &press);
        });
    }
    // A fixed seed gives the same jump positions on every run, as long as the scroll bar maximum
    // is the same.
    std::mt19937 random(1);
    QScrollBar *bar = view->verticalScrollBar();
    for (int i = 0; i < 100; ++i) {
        const int to = std::uniform_int_distribution<int>(0, bar->maximum())(random);
        frame([bar, to] { bar->setValue(to); });
    }
    // With 600 frames, the median is index 300, p99 is index 594 and the maximum is the last one.
    std::sort(frames.begin(), frames.end());
    print("frame_median_ms", frames[frames.size() / 2]);
    print("frame_p99_ms", frames[frames.size() * 99 / 100]);
    print("frame_max_ms", frames.back());
}

/// The bare view's model: every text made beforehand, nothing computed while painting.
class TextModel : public QAbstractTableModel
{
public:
    explicit TextModel(std::vector<QString> names, QString folder)
        : m_names(std::move(names))
        , m_folder(std::move(folder))
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_names.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Column 2 shows the folder, and columns 0 and 1 both show the name. Roles other than
        // display return an empty QVariant.
        return index.column() == 2 ? m_folder : m_names[size_t(index.row())];
    }

private:
    std::vector<QString> m_names;
    QString m_folder;
};

// Skips only "." and ".."; other names starting with a dot are kept. A folder that cannot be
// opened gives an empty list.
std::vector<QString> readNames(const QString &folder)
{
    std::vector<QString> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' &&
            (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
            continue;
        names.push_back(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// The clock runs without a restart from the folder read through sorting, model and view setup, up
// to the first paint of rows, so first_paint_ms includes read_and_sort_ms.
int bare(const QString &folder)
{
    const long before = rssKb();
    QElapsedTimer clock;
    clock.start();
    std::vector<QString> names = readNames(folder);
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return CRenameBase::naturalCompare(a, b) < 0;
    });
    print("read_and_sort_ms", double(clock.nsecsElapsed()) / 1e6);
    const size_t count = names.size();
    TextModel model(names, folder);
    QTableView view;
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed height for every row, one line of the font plus 6 pixels.
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.setModel(&model);
    view.resize(1200, 760);
    PaintSpy spy(view.viewport(), [&model] { return model.rowCount() > 0; });
    // Its 5 ms timer makes WaitForMoreEvents return regularly, so the loop checks spy.painted
    // again.
    const StallMeter ticks; // wakes the loop below
    view.show();
    while (!spy.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    print("first_paint_ms", double(clock.nsecsElapsed()) / 1e6);
    print("rows", double(count));
    // The growth of resident memory in kB, times 1024, divided by the rows (at least 1). For
    // example, 20000 kB over 100000 rows gives 204.8 bytes per row.
    print("rss_per_row_b", double(rssKb() - before) * 1024.0 / double(std::max<size_t>(1, count)));
    scroll(&view);

    // The names are read again before the clock restarts, so stable_sort_ms times only the sort.
    std::vector<QString> again = readNames(folder);
    clock.start();
    std::stable_sort(again.begin(), again.end(), [](const QString &a, const QString &b) {
        return CRenameBase::naturalCompare(a, b) < 0;
    });
    print("stable_sort_ms", double(clock.nsecsElapsed()) / 1e6);
    return 0;
}

int window(const QString &folder)
{
    QTemporaryDir home;
    Folders::setHome(home.path());
    (void)initialiseApplication(); // without the file every key reads its default, as in the window
    MainWindow window;
    window.show();
    while (!window.isVisible())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The baseline is taken after the empty window has been shown, so the per-row memory leaves
    // out the window itself.
    const long before = rssKb();
    CRenamePage *page = window.renamePage();
    PaintSpy spy(window.listView()->viewport(),
                 [&window] { return window.listModel()->rowCount() > 0; });
    double firstRows = -1;
    QElapsedTimer clock;
    std::unique_ptr<StallMeter> stalls;
    clock.start();
    // openFolder's own time is printed on its own; the listing then continues in the event loop
    // below.
    window.openFolder(folder);
    print("open_folder_call_ms", double(clock.nsecsElapsed()) / 1e6);
    // Started after openFolder returns, so the stall figures leave out the time of that call.
    stalls = std::make_unique<StallMeter>();
    // Waits until search and preview have both stopped and a paint with rows has happened.
    // firstRows keeps the time of the first pass that sees the paint.
    while (page->isSearching() || page->isPreviewing() || !spy.painted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (spy.painted && firstRows < 0)
            firstRows = double(clock.nsecsElapsed()) / 1e6;
    }
    print("first_rows_ms", firstRows);
    // The same clock keeps running from openFolder, so this time and fates_ms are totals since the
    // folder was opened.
    print("all_rows_ms", double(clock.nsecsElapsed()) / 1e6);
    print("stall_while_listing_ms", stalls->longest);
    const int rows = window.listModel()->rowCount();
    print("rows", rows);
    print("rss_per_row_b", double(rssKb() - before) * 1024.0 / double(std::max(1, rows)));
    // Then the status column: every row's fate, checked once the names are known.
    QCoreApplication::processEvents();
    while (window.listModel()->fatesPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    print("fates_ms", double(clock.nsecsElapsed()) / 1e6);
    // The same meter is still running, so this is the longest stall since openFolder returned,
    // listing included.
    print("stall_until_fates_ms", stalls->longest);
    print("rss_per_row_with_fates_b",
          double(rssKb() - before) * 1024.0 / double(std::max(1, rows)));
    scroll(window.listView());

    clock.start();
    // Times only the sort call itself. Any searching, preview or fate work it starts is waited for
    // below, under a new StallMeter.
    window.listModel()->sortByHeaderClick(CRenameBase::ColumnName);
    const double sortMs = double(clock.nsecsElapsed()) / 1e6;
    stalls = std::make_unique<StallMeter>();
    QCoreApplication::processEvents();
    while (page->isSearching() || page->isPreviewing() || window.listModel()->fatesPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    print("header_sort_ms", sortMs);
    print("stall_after_sort_ms", stalls->longest);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: bench_window window|bare FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QFile::decodeName(argv[2]);
    // Any first argument other than "bare" runs the window mode.
    return qstrcmp(argv[1], "bare") == 0 ? bare(folder) : window(folder);
}
