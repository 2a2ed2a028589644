#include "platform/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

// The lines, as Qt wrote them and as users write them: blank; a comment (';' first); "[group]";
// "key=value", key and value without the blanks around them. A line that is none of these, or
// that Qt would read otherwise than it reads here (see ReadValue and PlainName), or that is not
// UTF-8 or holds a control character but tab, is broken: it reads as nothing (a key whose last
// line it is reads as missing), and the file is not whole.

namespace {

// No real settings file comes near this size: a larger one is something else.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr char kBom[] = "\xEF\xBB\xBF";

// The file's bytes, at most limit of them: empty when it is missing, nothing when it is not a
// regular file (after links) or cannot be read. Opened without blocking, so that a FIFO in its
// place is refused rather than waited on.
std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 limit)
{
    QFile file;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? std::optional(QByteArray()) : std::nullopt;
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // A buffer of the file's size: read(limit) would take megabytes on every read, and glibc's
    // malloc, once it has freed a block that large, keeps as much freed heap from then on.
    const QByteArray content = file.read(std::min<qint64>(limit, info.st_size));
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return content;
}

bool IsBlank(QChar c)
{
    return c == ' ' || c == '\t';
}

bool IsControl(QChar c)
{
    return c.category() == QChar::Other_Control && c != '\t';
}

// [from, to) of bytes without the blanks at either end, as Qt cuts them.
void TrimBlanks(const QByteArray &bytes, qsizetype &from, qsizetype &to)
{
    while (from < to && IsBlank(bytes.at(from))) ++from;
    while (to > from && IsBlank(bytes.at(to - 1))) --to;
}

// False when bytes are not UTF-8 or hold a control character but tab.
bool IsCleanText(QByteArrayView bytes)
{
    // A BOM is one only at the start of the file, which the caller has passed over.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(bytes);
    return !utf8.hasError() && std::none_of(text.cbegin(), text.cend(), IsControl);
}

// A group's or a key's name as Qt reads it too: it decodes '%' and '\' in names, and takes ';'
// and '"' for a comment and a quotation wherever they are.
bool PlainName(const QString &name)
{
    static const QString special = QStringLiteral("%\\;\"[]");
    return !name.isEmpty() &&
           std::none_of(name.cbegin(), name.cend(), [](QChar c) { return special.contains(c); });
}

// A value as Qt wrote it: in double quotes or not, "\\" and "\"" for a backslash and a quote,
// a leading "@@" for "@". Nothing for what Qt reads otherwise: a list at an unquoted ',', a
// comment at ';', a line continued by a '\' at its end, other escapes, a type after '@'; nor for
// what it reads as nothing certain, an unbalanced quote.
std::optional<QString> ReadValue(QStringView text)
{
    const bool quoted = text.size() >= 2 && text.startsWith('"') && text.endsWith('"');
    const QStringView body = quoted ? text.sliced(1, text.size() - 2) : text;
    QString value;
    for (qsizetype i = 0; i < body.size(); ++i) {
        QChar c = body.at(i);
        if (c == '\\') {
            if (++i == body.size()) return std::nullopt;
            c = body.at(i);
            if (c != '\\' && c != '"') return std::nullopt;
        } else if (c == '"' || (!quoted && (c == ',' || c == ';'))) {
            return std::nullopt;
        }
        value += c;
    }
    if (value.startsWith(QLatin1String("@@"))) value.remove(0, 1);
    else if (value.startsWith('@')) return std::nullopt;
    return value;
}

// The value as a line holds it, so that ReadValue reads it back as it is.
QString WrittenValue(const QString &value)
{
    const QString text = value.startsWith('@') ? QLatin1Char('@') + value : value;
    const bool blankEnds = !text.isEmpty() && (IsBlank(text.front()) || IsBlank(text.back()));
    if (!blankEnds && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == '"' || c == '\\' || c == ',' || c == ';';
        }))
        return text;
    QString escaped = text;
    escaped.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// "Group/Key" as its group and its key there.
std::pair<QString, QString> SplitKey(const QString &key)
{
    const qsizetype slash = key.indexOf('/');
    return {key.left(qMax<qsizetype>(slash, 0)), key.mid(slash + 1)};
}

}  // namespace

SettingsFile::SettingsFile(const QString &path) : path_(path)
{
    const std::optional<QByteArray> content = ReadRegularFile(path_, kMaxFileBytes + 1);
    whole_ = content && content->size() <= kMaxFileBytes;
    if (whole_) Read(*content);
}

void SettingsFile::Read(const QByteArray &content)
{
    std::optional<QString> group = QString();  // none before the first group line
    for (qsizetype start = 0; start < content.size();) {
        const qsizetype newline = content.indexOf('\n', start);
        const qsizetype end = newline < 0 ? content.size() : newline + 1;
        const QByteArray bytes = content.sliced(start, end - start);
        if (lines_.isEmpty() && newline >= 0)
            lineEnd_ = bytes.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
        Line line = ReadLine(bytes, start == 0 && bytes.startsWith(kBom) ? 3 : 0, group);
        // The keys under a group line that cannot be read belong to no group known.
        if (line.isGroup) group = line.broken ? std::nullopt : std::optional(line.group);
        whole_ = whole_ && !line.broken;
        lines_.append(std::move(line));
        start = end;
    }
}

SettingsFile::Line SettingsFile::ReadLine(const QByteArray &bytes, qsizetype from,
                                          const std::optional<QString> &group)
{
    Line line;
    line.bytes = bytes;
    qsizetype to = bytes.size();
    if (bytes.endsWith('\n')) --to;
    if (to > from && bytes.at(to - 1) == '\r') --to;
    line.broken = !IsCleanText(QByteArrayView(bytes).sliced(from, to - from));
    TrimBlanks(bytes, from, to);
    if (from == to || bytes.at(from) == ';') return line;  // blank, or a comment
    if (bytes.at(from) == '[') {
        line.isGroup = true;
        const QString name =
            QString::fromUtf8(bytes.sliced(from + 1, qMax<qsizetype>(to - from - 2, 0)));
        line.broken = line.broken || bytes.at(to - 1) != ']' || !PlainName(name);
        if (!line.broken) line.group = name;
        return line;
    }
    const qsizetype equals = bytes.indexOf('=', from);
    if (equals < 0) {
        line.broken = true;
        return line;
    }
    qsizetype keyTo = equals;
    TrimBlanks(bytes, from, keyTo);
    const QString key = QString::fromUtf8(bytes.sliced(from, keyTo - from));
    if (!PlainName(key)) {
        line.broken = true;
        return line;
    }
    if (!group) return line;
    line.group = *group;
    line.key = key;
    line.valueFrom = equals + 1;
    line.valueTo = to;
    TrimBlanks(bytes, line.valueFrom, line.valueTo);
    const std::optional<QString> value =
        ReadValue(QString::fromUtf8(bytes.sliced(line.valueFrom, line.valueTo - line.valueFrom)));
    line.broken = line.broken || !value;
    line.value = value.value_or(QString());
    return line;
}

qsizetype SettingsFile::LastLineOf(const QString &key) const
{
    const auto [group, name] = SplitKey(key);
    for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
        if (!lines_.at(i).key.isEmpty() && lines_.at(i).key == name && lines_.at(i).group == group)
            return i;
    }
    return -1;
}

QString SettingsFile::Value(const QString &key) const
{
    const qsizetype index = LastLineOf(key);
    return index < 0 || lines_.at(index).broken ? QString() : lines_.at(index).value;
}

void SettingsFile::SetValue(const QString &key, const QString &value)
{
    if (std::any_of(value.cbegin(), value.cend(), IsControl)) {
        unwritable_ = true;
        return;
    }
    const QByteArray written = WrittenValue(value).toUtf8();
    const qsizetype index = LastLineOf(key);
    if (index >= 0) {
        Line &line = lines_[index];
        if (!line.broken && line.value == value) return;
        line.bytes.replace(line.valueFrom, line.valueTo - line.valueFrom, written);
        line.valueTo = line.valueFrom + written.size();
        line.value = value;
        line.broken = false;
        changed_ = true;
        return;
    }
    const auto [group, name] = SplitKey(key);
    qsizetype after = -1;  // the group's last key, or its group line when it has none
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_.at(i);
        if ((line.isGroup || !line.key.isEmpty()) && line.group == group) after = i;
    }
    if (after < 0) {
        Insert(lines_.size(), '[' + group.toUtf8() + ']', group);
        after = lines_.size() - 1;
    }
    Insert(after + 1, name.toUtf8() + '=' + written, group);
}

void SettingsFile::Insert(qsizetype index, const QByteArray &text, const QString &group)
{
    if (index > 0) {
        QByteArray &previous = lines_[index - 1].bytes;
        if (!previous.endsWith('\n')) previous += previous.endsWith('\r') ? "\n" : lineEnd_;
    }
    lines_.insert(index, ReadLine(text + lineEnd_, 0, group));
    changed_ = true;
}

void SettingsFile::Remove(const QString &key)
{
    for (qsizetype index = LastLineOf(key); index >= 0; index = LastLineOf(key)) {
        lines_.removeAt(index);
        changed_ = true;
        // A group line left with nothing under it goes too, so that a group SetValue added for
        // the key goes with it.
        if (index > 0 && lines_.at(index - 1).isGroup &&
            (index == lines_.size() || lines_.at(index).isGroup))
            lines_.removeAt(index - 1);
    }
}

bool SettingsFile::Save()
{
    if (!whole_ || unwritable_) return false;
    if (!changed_) return true;
    QByteArray content;
    for (const Line &line : lines_) content += line.bytes;
    if (content.size() > kMaxFileBytes) return false;  // it would not be read again
    QDir().mkpath(QFileInfo(path_).path());
    // A temporary file renamed over the file's target: a crash leaves the old file whole.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return false;
    changed_ = false;
    return true;
}
