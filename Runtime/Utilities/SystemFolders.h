#pragma once
// The system's folders for the application: its caches, library and documents, and the bundle it
// runs from.

#include <string>

std::string GetCachesFolderPath();
std::string GetLibraryFolderPath();
std::string GetDocumentsFolderPath();
// Read once and kept; an error is reported when the folder cannot be found.
std::string GetBundlePath();
// Marks a file as left out of the device's backups; 0, or -1 with errno set.
int SetNoBackupAttribute(const char* path);

// Forgets the bundle path read once, so that tests can install fakes before the next call.
void ResetSystemFoldersForTests();
