#pragma once
// The user defaults: typed values under text keys, kept in memory and written to one file,
// <home>/Library/Preferences/UserDefaults.prefs, when asked to synchronize. The file is read on
// the first access. Writing goes through a temporary file in the same folder that is flushed and
// then renamed over the old one, so a crash leaves either the old file or the new one, never a
// mix. A save holds a lock on its temporary file while it writes; the temporary files of this
// store that no save holds (left by a save that was killed) are removed when the store is next
// opened. All functions may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Host::UserDefaults
{
struct Value
{
    enum class Kind : uint8_t
    {
        kNumber,
        kText,
        kStringArray,
    };
    Kind kind = Kind::kNumber;
    // Numbers: the type encoding of the stored number. Signed "c" (also booleans), "s", "i",
    // "l", "q" use `integer`; unsigned "C", "S", "I", "L", "Q" use `unsignedInteger`; "f" uses
    // `singleReal` and "d" `doubleReal`. The integer encodings are 8, 16, 32, 32 and 64 bits wide.
    char encoding = 'q';
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    float singleReal = 0.0f;
    double doubleReal = 0.0;
    std::string text;                 // kText
    std::vector<std::string> strings; // kStringArray
};

Value IntegerValue(int64_t value, char encoding = 'q');
Value UnsignedIntegerValue(uint64_t value, char encoding = 'Q');
Value BooleanValue(bool value); // "c", 0 or 1
Value FloatValue(float value);
Value DoubleValue(double value);
Value TextValue(std::string text);
Value StringArrayValue(std::vector<std::string> strings);

// The value under the key, or nothing when the key has none.
std::optional<Value> Get(const std::string& key);
// The strings of an array value; nothing when the key is absent or holds another kind.
std::optional<std::vector<std::string>> GetStringArray(const std::string& key);
// Replaces the key's value in memory. Returns false, changing nothing, for a value that its
// encoding cannot hold (an unknown encoding, or an integer outside the encoding's range).
bool Set(const std::string& key, const Value& value);

// Writes the values to the file when they changed since it was read or last written. Returns
// false after reporting the failure; the old file is then left as it was. A file that could
// not be read or parsed is first renamed aside (<file>.corrupt, or .corrupt.2 and on when that
// name is taken) so that the new file never replaces it unseen.
bool Synchronize();

// The file for the current home folder.
std::string GetFilePath();

// Failures (a file that cannot be read, parsed or written) are reported through this function
// with the report's text and the source file and line that made it. The engine installs its
// error report here; until then reports go to standard error. Null returns to that default.
using ReportFunction = void (*)(const char* message, const char* file, int line);
void SetReportFunction(ReportFunction function);

// Forgets the values in memory, written or not, so that the next access reads the file of the
// then current home folder again.
void ResetForTests();
}
