#pragma once
// The check of a managed assembly's bytes before the runtime opens them. The runtime's image loader
// trusts the file: a header, table row or heap index that points outside the file or its heaps ends
// the process inside the runtime. The check walks what the loader and the compiler read:
//   - the PE headers and the section table, every section's bytes inside the file;
//   - the CLI header and the metadata root with its stream headers, each stream inside the
//     metadata, the string heap ending with its terminator, the GUID heap whole GUIDs;
//   - the table stream: its header, row counts and the table sizes inside the stream, then every
//     cell: string, GUID and blob indices inside their heaps (a blob's length inside the blob
//     heap), table and coded indices naming an existing row, list columns never going backwards;
//   - every method body: its header, code and exception clauses inside its section, and the code
//     decoded instruction by instruction: known opcodes, operands inside the code, branch targets
//     inside the code, metadata tokens naming existing rows and user strings inside their heap.
// Signature blobs are checked for their length only, custom-attribute values for their length and
// prolog; the resources of the file and the initial data of fields for lying inside the file.

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when the image is well formed; else what is wrong, where (offset, table, row, column) and
// what was expected and found.
std::string CheckAssemblyImage(const uint8_t* data, size_t size);
