// cvframewatch [--interval MS] [--linger S] [--save DIR] -- PROGRAM ARGS...: starts PROGRAM
// on the X display of its own environment and reads the whole screen every
// MS milliseconds (20 by default) until S seconds (2 by default) after the
// screen stopped changing once rows were shown, then ends PROGRAM. Prints when
// the first frame that shows rows reached the X server, in seconds since the
// kernel started PROGRAM (the clock the application's own first-rows trace
// uses), with the watcher's own delay: the time a screen read takes and the
// interval between reads. With --save, every frame seen goes to DIR as
// frame-N-at-MS.png (milliseconds after the process started), to be looked at.
//
// Rows are told from the last frame: the screen's lower half inside the
// window (what is not the root's black, Xvfb run with -br) holds the rows'
// dark text; the first frame with at least half of that text in the same
// lines is the first that showed rows. A developer's tool for bench/;
// not installed.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

double bootSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The kernel's start time of a process, on the boot clock.
double processStartSeconds(qint64 pid)
{
    FILE *file = std::fopen(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData(), "r");
    if (!file)
        return -1;
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[n] = 0;
    const QByteArray line(buffer, qsizetype(n));
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int startTimeField = 22 - 3;
    if (fields.size() <= startTimeField)
        return -1;
    return fields.at(startTimeField).toDouble() / double(sysconf(_SC_CLK_TCK));
}

struct Frame {
    double at = 0;       // when the read that found it started
    double previous = 0; // when the read before it started
    std::vector<int> dark; // dark pixels per screen line
    QImage image;          // kept only to be saved
    int top = -1, bottom = -1; // lines that are not the root's black
};

Frame summarize(const QImage &image)
{
    Frame frame;
    frame.dark.assign(size_t(image.height()), 0);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        int dark = 0;
        bool lit = false;
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (r || g || b) {
                lit = true;
                if (r + g + b < 240)
                    ++dark;
            }
        }
        frame.dark[size_t(y)] = dark;
        if (lit) {
            if (frame.top < 0)
                frame.top = y;
            frame.bottom = y;
        }
    }
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    int intervalMs = 20;
    double linger = 2;
    QString saveTo;
    int first = 1;
    for (; first < argc; ++first) {
        const QByteArray arg(argv[first]);
        if (arg == "--interval" && first + 1 < argc)
            intervalMs = std::max(1, atoi(argv[++first]));
        else if (arg == "--linger" && first + 1 < argc)
            linger = atof(argv[++first]);
        else if (arg == "--save" && first + 1 < argc)
            saveTo = QString::fromLocal8Bit(argv[++first]);
        else if (arg == "--") {
            ++first;
            break;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: cvframewatch [--interval MS] [--linger S] [--save DIR] -- PROGRAM ARGS...\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "cvframewatch: no screen\n");
        return 2;
    }
    QStringList arguments;
    for (int i = first + 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QString::fromLocal8Bit(argv[first]), arguments);
    if (!child.waitForStarted(10000)) {
        std::fprintf(stderr, "cvframewatch: cannot start %s\n", argv[first]);
        return 2;
    }
    const double start = processStartSeconds(child.processId());

    std::vector<Frame> frames;
    QImage last;
    double lastRead = -1, readTotal = 0, readMax = 0, lastChange = bootSeconds();
    int reads = 0;
    QTimer timer;
    auto finish = [&] {
        timer.stop();
        if (child.state() != QProcess::NotRunning) {
            child.terminate();
            if (!child.waitForFinished(5000))
                child.kill();
        }
        app.quit();
    };
    QObject::connect(&child, &QProcess::finished, &app, [&] { finish(); });
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        const double began = bootSeconds();
        const QImage image = screen->grabWindow(0).toImage();
        const double took = bootSeconds() - began;
        readTotal += took;
        readMax = std::max(readMax, took);
        ++reads;
        if (image != last) {
            Frame frame = summarize(image);
            frame.at = began;
            frame.previous = lastRead < 0 ? start : lastRead;
            if (!saveTo.isEmpty())
                frame.image = image;
            frames.push_back(std::move(frame));
            last = image;
            lastChange = began;
        }
        lastRead = began;
        // Done once the screen has rested for a while with a window on it.
        const Frame *latest = frames.empty() ? nullptr : &frames.back();
        if (latest && latest->top >= 0 && began - lastChange > linger)
            finish();
        if (began - start > 600)
            finish();
    });
    timer.start(intervalMs);
    app.exec();

    for (size_t i = 0; i < frames.size() && !saveTo.isEmpty(); ++i)
        frames[i].image.save(QStringLiteral("%1/frame-%2-at-%3.png")
                                 .arg(saveTo)
                                 .arg(i)
                                 .arg(qRound(1000 * (frames[i].at - start))));
    if (frames.empty() || frames.back().top < 0) {
        std::fprintf(stderr, "cvframewatch: no window was shown\n");
        return 1;
    }
    const Frame &lastFrame = frames.back();
    const int middle = (lastFrame.top + lastFrame.bottom) / 2;
    long long text = 0;
    for (int y = middle; y <= lastFrame.bottom; ++y)
        text += lastFrame.dark[size_t(y)];
    if (text == 0) {
        std::fprintf(stderr, "cvframewatch: the last frame shows no rows\n");
        return 1;
    }
    for (const Frame &frame : frames) {
        long long shared = 0;
        for (int y = middle; y <= lastFrame.bottom; ++y)
            shared += std::min(frame.dark[size_t(y)], lastFrame.dark[size_t(y)]);
        if (2 * shared >= text) {
            std::printf("cvframewatch: first frame with rows on the X server %.3f s after the process started "
                        "(read at %.3f s; the read before at %.3f s); %d screen reads every %d ms, a read %.1f ms on "
                        "average, %.1f ms at most; %zu frames seen\n",
                        frame.at - start, frame.at - start, frame.previous - start, reads, intervalMs,
                        1000 * readTotal / std::max(1, reads), 1000 * readMax, frames.size());
            return 0;
        }
    }
    std::fprintf(stderr, "cvframewatch: no frame with rows\n");
    return 1;
}
