#pragma once
// The order in which files are written in watched folders: closed after writing, or written
// whole as a hidden temporary file and renamed into place (the rename counts, the hidden file
// does not). Each is given as the folder and the name, in the order the writes ended.
#include <QMap>
#include <QString>
#include <QStringList>
#include <sys/inotify.h>
#include <unistd.h>

class WriteOrder {
public:
    explicit WriteOrder(const QStringList &folders)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QString &folder : folders)
            folders_.insert(inotify_add_watch(fd_, folder.toUtf8().constData(), IN_CLOSE_WRITE | IN_MOVED_TO), folder);
    }
    ~WriteOrder() { ::close(fd_); }
    WriteOrder(const WriteOrder &) = delete;
    WriteOrder &operator=(const WriteOrder &) = delete;

    // The writes since the last call.
    QStringList written()
    {
        QStringList out;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                if (!(e->mask & IN_CLOSE_WRITE) || e->name[0] != '.')
                    out << folders_.value(e->wd) + QLatin1Char('/') + QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    int fd_ = -1;
    QMap<int, QString> folders_;
};
