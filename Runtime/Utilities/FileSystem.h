#pragma once
// Files and directories on disk: existence, creation, listing, deletion and the in-use test.
// Relative paths are resolved against the current directory (PathNameUtility.h).

#include <set>
#include <string>

bool FileExists(const std::string& path);       // a regular file stands at path
bool DirectoryExists(const std::string& path);  // a directory stands at path

// False when a regular file stands there; true when the directory already exists; otherwise
// creates it (permission bits 0755) and returns whether that worked.
bool CreateDirectory(const std::string& path);
// Creates the missing parents first, then the directory itself.
bool CreateDirectoryRecursive(const std::string& path);

// Adds the full path (the directory joined with the entry name) of every entry of the directory to
// entries, except ".", ".." and ignored names: names that begin with ".", "cvs" in any letter case,
// names that end with "~" or with ".tmp" in any letter case. False when the directory cannot be opened.
bool ListDirectory(const std::string& path, std::set<std::string>& entries);

// Removes a file, a symbolic link (never what it points at) or a whole directory tree. The first
// failure stops the walk. True on success.
bool DeletePathRecursive(const std::string& path);

// Whether another holder uses the path: for a regular file, when it cannot be opened for reading
// or an exclusive advisory lock (flock) on it cannot be taken at once; for a directory, when any
// entry inside it is in use (or the directory cannot be read). False for anything else.
bool IsPathInUse(const std::string& path);
