#pragma once
// Profile files: named sections of key=value lines, the format every data
// file of the program uses. All file access of the program goes through here.
#include <QString>

// Value of `key` in `section` of `file`, cut to 127 characters. A missing
// file, section or key gives `defaultValue` (also cut to 127); a key that is
// present with an empty value gives "".
QString ReadINI(const QString &section, const QString &key, const QString &defaultValue, const QString &file);

// Stores `value` under `key` in `section` of `file`, creating what is
// missing. The file is replaced atomically; a failed write leaves it as it was.
void WriteINI(const QString &section, const QString &key, const QString &value, const QString &file);

namespace modINI {

// Windows-1252 text, every byte kept: the five bytes the code page leaves
// undefined become the C1 controls of the same value, as Windows does.
QString decodeWindows1252(const QByteArray &bytes);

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

// Longest value ReadINI hands out.
constexpr int kMaxValueLength = 127;

} // namespace modINI
