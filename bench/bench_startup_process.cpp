// Start-up as a whole process, side by side with the floor: the program and a minimal Qt Widgets
// window built with the same flags, each started alternately on an empty profile and stopped after
// its first painted frame. Prints the medians of time to first frame and of peak memory, and the
// program's ratios to the floor.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Sample {
    double firstFrameMs = 0;
    double peakMiB = 0;
};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts `program` with a fresh home and waits for it; false when it did not report a frame.
bool runOnce(const char* program, Sample& out) {
    QTemporaryDir home;
    if (!home.isValid()) return false;
    const std::string h = home.path().toStdString();
    for (const char* sub : {"/config", "/data", "/cache", "/runtime"}) QDir().mkpath(home.path() + QString::fromLatin1(sub));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const long long started = monotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        // Start-up notes on standard error would only clutter the figures.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (h + "/runtime").c_str(), 1);
        setenv("KELVANTO_EXIT_AFTER_FIRST_FRAME", "1", 1);
        if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    const auto at = text.find("first-frame ");
    if (at == std::string::npos) return false;
    const long long stamp = std::atoll(text.c_str() + at + 12);
    out.firstFrameMs = (stamp - started) / 1e6;
    out.peakMiB = usage.ru_maxrss / 1024.0;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    std::vector<double> appMs, appMiB, floorMs, floorMiB;
    // One warm-up of each, so both start from a warm page cache.
    Sample warm;
    if (!runOnce(KELVANTO_PROGRAM, warm) || !runOnce(KELVANTO_MINIMAL_WINDOW, warm)) {
        std::fprintf(stderr, "a program did not report its first frame\n");
        return 1;
    }
    for (int i = 0; i < runs; ++i) {
        Sample a, f;
        if (!runOnce(KELVANTO_PROGRAM, a) || !runOnce(KELVANTO_MINIMAL_WINDOW, f)) {
            std::fprintf(stderr, "a program did not report its first frame\n");
            return 1;
        }
        appMs.push_back(a.firstFrameMs);
        appMiB.push_back(a.peakMiB);
        floorMs.push_back(f.firstFrameMs);
        floorMiB.push_back(f.peakMiB);
    }
    const double am = median(appMs), fm = median(floorMs), ar = median(appMiB), fr = median(floorMiB);
    std::printf("start-up to first frame, empty profile, whole process, median of %d alternate runs\n", runs);
    std::printf("  kelvanto        %7.1f ms  %6.1f MiB peak\n", am, ar);
    std::printf("  minimal window  %7.1f ms  %6.1f MiB peak\n", fm, fr);
    std::printf("  ratio           %7.2fx     %6.2fx       (aim <= 2x)\n", am / fm, ar / fr);
    return 0;
}
