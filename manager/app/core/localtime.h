#pragma once
#include <QString>
#include <ctime>

// One reading of the local clock, in the forms that folder names, journals and labels use.
class Moment {
public:
    static Moment now();
    explicit Moment(std::time_t t) : t_(t) {}

    QString folderStamp() const { return format("%Y.%m.%d-%H.%M.%S"); } // names of backups
    QString yearFirst() const { return format("%Y.%m.%d %H:%M"); }      // backup journal
    QString dayFirst() const { return format("%d.%m.%Y %H:%M"); }       // restore, updates

    QString format(const char *pattern) const;

private:
    std::time_t t_;
};
