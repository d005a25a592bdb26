#pragma once
// Path texts with "/" as the only separator, and the process-wide current directory against which
// relative paths are resolved. These are text operations: nothing here touches the disk, and
// components such as ".." are kept as they stand.

#include <string>
#include <string_view>
#include <vector>

// Joins a and b with exactly one separator at the seam (none when either is empty).
std::string PathJoin(std::string_view a, std::string_view b, char separator = '/');
// The part after the last "/" (the whole path when there is none).
std::string PathLastComponent(std::string_view path);
// The part before the last "/"; empty when there is none.
std::string PathParent(std::string_view path);
// The part before the last "." when that "." comes after the last "/"; the whole path otherwise.
std::string PathWithoutExtension(std::string_view path);
// path + "." + extension, or path alone when the extension is empty.
std::string AppendPathExtension(std::string_view path, std::string_view extension);
void ConvertBackslashesToSlashes(std::string& path);
// The non-empty pieces between separators, in order.
std::vector<std::string> SplitString(std::string_view text, char separator);

bool IsAbsolutePath(std::string_view path);
// The path itself when absolute, else the current directory joined with it.
std::string MakeAbsolutePath(std::string_view path);

// One process-wide current directory, empty at start.
void SetCurrentDirectory(std::string_view path);
std::string GetCurrentDirectory();
