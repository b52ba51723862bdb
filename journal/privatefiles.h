// Files that are the user's alone: the journal, its folder and the spill
// files. One declaration here, one implementation per system
// (privatefiles_posix.cpp, privatefiles_win.cpp), chosen by the build.
//
// Another local user must be able neither to read them nor to plant one
// that the tool takes in: files are made private when created, never
// opened through a symbolic link, and a file found is read only when it is
// a plain file of this user's that nobody else can write.
#pragma once

#include <QFile>
#include <QString>

namespace privatefiles {

// Makes the folder and its missing parents; the ones made are private. True
// when `path` is then a folder (not a link to one) of this user's that
// nobody else can write; `tighten` makes an existing one of the user's
// private too.
bool makeFolder(const QString& path, bool tighten, QString* error);
// Whether `path` is a folder of this user's that nobody else can write.
bool isOwnFolder(const QString& path);
// Creates `path` as a new private file (never an existing one, never
// through a link) and opens it for writing into `file`.
bool createFile(QFile& file, const QString& path, QString* error);
// Opens `path` for reading into `file` when it is a plain file (not a
// link) of this user's that nobody else can write.
bool openOwnFile(QFile& file, const QString& path, QString* error);
// Takes read and write from everyone but the user, for an existing file of
// the user's; false when it is not one.
bool makePrivate(const QString& path);

} // namespace privatefiles
