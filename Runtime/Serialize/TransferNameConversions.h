#pragma once
// The rename tables: old field and type names that data written by older versions may carry.
// They hold the program's own string constants (never freed), are filled on the main thread at
// start-up and only read afterwards.

#include <map>
#include <set>
#include <utility>

struct TransferNameLess
{
    bool operator()(const char* a, const char* b) const;
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const;
};

// (class name, new field name) -> old field names.
using FieldRenameTable =
    std::map<std::pair<const char*, const char*>, std::set<const char*, TransferNameLess>, TransferNameLess>;
// old type name -> new type name, in registration order per old name.
using TypeRenameTable = std::multimap<const char*, const char*, TransferNameLess>;

void RegisterFieldRename(const char* className, const char* oldFieldName, const char* newFieldName);
void RegisterTypeRename(const char* oldTypeName, const char* newTypeName);
const FieldRenameTable& GetFieldRenameTable();
const TypeRenameTable& GetTypeRenameTable();

// The type renames that the persistent manager registers when it is made; registered once per
// process however many managers are made.
void RegisterDefaultTypeRenames();
