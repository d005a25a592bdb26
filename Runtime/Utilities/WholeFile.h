#pragma once
// Reading and writing whole files in one call. Paths are made absolute against the current
// directory first. Only regular files are read.

#include <cstddef>
#include <cstdint>
#include <string>

// The size of the file in bytes; 0 when it cannot be opened.
int64_t GetFileLength(const std::string& path);
// Reads the whole file into contents. False when the file cannot be opened or its size learnt
// (contents untouched), or when fewer bytes arrive (contents emptied).
bool ReadWholeFile(const std::string& path, std::string& contents);
// True when the file holds at least length bytes and its first length bytes were read into buffer.
bool ReadFileIntoBuffer(const std::string& path, void* buffer, size_t length);
// Creates or truncates the file, writes the bytes and closes it (a File in write mode, so failures
// are reported); true when all of that worked.
bool WriteBytesToFile(const void* data, size_t length, const std::string& path);
