#pragma once
// An INI settings file as QSettings wrote it for earlier versions and as users edit it: the
// per-user settings store where that is a file (see usersettings.h). The file is read line by line,
// so that a line we cannot read spoils only itself, and written back as it was but for the lines
// changed: the user's comments, order, other groups and line ends stay. A file that cannot be read
// whole is never written over.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class SettingsFile
{
public:
    // Reads the file. A missing one is whole and empty; one that is not a regular file (after
    // links) or is larger than any real one is not whole, and nothing of it is read.
    explicit SettingsFile(const QString &path);

    QString FileName() const { return path_; }
    // False when the file is there but a line of it cannot be read with certainty (see
    // usersettings.cpp), or the file not at all.
    bool Whole() const { return whole_; }
    // The value of "Group/Key" as the key's last line holds it; empty when the key is missing or
    // that line cannot be read.
    QString Value(const QString &key) const;

    // Gives key the value: in its last line, or in a new line after its group's last key (its
    // group added at the end when there is none). A value with a control character but tab
    // cannot be held by a line: Save then refuses.
    void SetValue(const QString &key, const QString &value);
    // Removes every line of key, and its group's line when nothing is left under it.
    void Remove(const QString &key);
    // Writes the changes, atomically, through a link to its target, keeping the file's
    // permissions. False, writing nothing, when the file is not whole, a value cannot be held or
    // the file would grow too large to be read; false when the file cannot be written.
    bool Save();

private:
    struct Line {
        QByteArray bytes;  // as in the file, with its line end
        bool broken = false;
        bool isGroup = false;     // "[group]": group is its name, unless it is broken
        QString group;            // of a key line
        QString key;              // of a key line in a group known; empty for any other
        QString value;            // of a key line that is not broken
        qsizetype valueFrom = 0;  // the value's bytes in bytes, blanks around it excluded
        qsizetype valueTo = 0;
    };

    void Read(const QByteArray &content);
    // bytes from contentFrom on (past a BOM) as a line of group; no group: one not known.
    static Line ReadLine(const QByteArray &bytes, qsizetype contentFrom,
                         const std::optional<QString> &group);
    qsizetype LastLineOf(const QString &key) const;
    void Insert(qsizetype index, const QByteArray &text, const QString &group);

    QString path_;
    QList<Line> lines_;
    QByteArray lineEnd_ = "\n";  // the file's own, for new lines
    bool whole_ = true;
    bool changed_ = false;
    bool unwritable_ = false;
};
