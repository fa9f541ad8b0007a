#pragma once
// Profile files: named sections of key=value lines, the format every data
// file of the program uses. All file access of the program goes through here.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Value of `key` in `section` of `file`, cut to 127 characters. A missing
// file, section or key gives `defaultValue` (also cut to 127); a key that is
// present with an empty value gives "".
QString ReadINI(const QString &section, const QString &key, const QString &defaultValue, const QString &file);

// Stores `value` under `key` in `section` of `file`, creating what is
// missing. The file is replaced atomically; a failed write leaves it as it was.
void WriteINI(const QString &section, const QString &key, const QString &value, const QString &file);

namespace modINI {

// WriteINI that tells whether the file now holds the value.
bool writeChecked(const QString &section, const QString &key, const QString &value, const QString &file);

// Removes every line of `key` in `section`; true when the file no longer holds it.
bool removeKey(const QString &section, const QString &key, const QString &file);

// A key that can be stored on one line and read back as the same key.
bool isStorableKey(const QString &key);

// Files are kept parsed between calls and checked against the disk at each
// call, so an edit made by another program is still seen at the next read.
// Off: every call parses the file again (the plain path, for comparison).
void setCacheEnabled(bool enabled);

// A number that changes whenever the content of `file` changes, by a write
// of this module or by an edit on disk; 0 for a missing or unreadable file.
// Lets a reader keep what it derives from a file until the file changes.
quint64 revision(const QString &file);

// Calls `visit` once for every key of `section` (its first section of that
// name, the first line of each key), with the key as stored and the value
// as ReadINI gives it; in no particular order. Returns the revision of the
// content visited.
quint64 forEachKey(const QString &section, const QString &file,
                   const std::function<void(const QString &key, const QString &value)> &visit);

// `text` without the blanks (spaces and tabs) at both ends, which the
// reader drops from every value.
QString trimBlanks(const QString &text);

// Text of a file's bytes as profile files are read: UTF-8 when the bytes
// are valid UTF-8, Windows-1252 otherwise.
QString decodeText(const QByteArray &bytes);

// Windows-1252, the code page of the classic game clients, with the five
// bytes it leaves undefined read as the C1 controls of the same value (as
// Windows does). Characters outside it are written as "?".
QString decodeCp1252(const QByteArray &bytes);
QByteArray encodeCp1252(const QString &text);
bool inCp1252(QChar ch);

// One section of a file written as a whole: its name and its key=value
// lines in order.
struct Section
{
    QString name;
    QList<QPair<QString, QString>> entries;
};

// The line ends of a file written whole: CR LF, as the format has it, or
// those of the system the program runs on, for a file its operator made
// and keeps with the system's own tools (LF but on Windows).
enum class LineEnds { CrLf, System };

// Replaces `file` with exactly these sections, in UTF-8, atomically, as one
// write however many entries there are. False, with the file as it was,
// when a name cannot be stored or the write fails.
bool writeFile(const QList<Section> &sections, const QString &file, LineEnds ends = LineEnds::CrLf);

// How a write reaches the disk. Every write replaces its file atomically;
// Synced also waits until the disk holds the new file. Unsynced leaves that
// to the system: for files rewritten so often that the wait would cost more
// than the last few changes are worth after a power cut.
enum class Sync { Synced, Unsynced };

struct Document;

// A read-and-change pass over one file, given to the function of edit().
class Edit
{
public:
    // As ReadINI, with every change made so far in this pass.
    QString value(const QString &section, const QString &key, const QString &defaultValue) const;
    // As WriteINI. False, changing nothing, for a name that cannot be stored.
    bool set(const QString &section, const QString &key, const QString &value);
    // Removes every section of that name with all its lines.
    void removeSection(const QString &section);
    // The file's sections, each name once as first spelled, in file order.
    QStringList sectionNames() const;

private:
    friend bool edit(const QString &, const std::function<void(Edit &)> &, Sync);
    explicit Edit(Document &document) : m_document(document) {}
    Document &m_document;
    bool m_changed = false;
};

// Opens `file` once, lets `change` read and change it, and writes it once,
// atomically, with every change of the pass; a pass that changed nothing
// writes nothing. False, with the file as it was, when it could not be read
// (but exists) or written.
bool edit(const QString &file, const std::function<void(Edit &)> &change, Sync sync = Sync::Synced);

// Longest value ReadINI hands out.
constexpr int kMaxValueLength = 127;

} // namespace modINI
