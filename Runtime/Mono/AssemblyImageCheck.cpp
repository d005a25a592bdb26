/*
 * Walks the bytes of a managed assembly from the outer headers inwards and returns the text of the
 * first problem, or an empty string when it finds none. The stages run in a fixed order because
 * each leaves members that later ones need: section ranges, then the places of the metadata
 * streams, then row counts and table offsets, and only then cells, signatures, resources and
 * method bodies. A failure is thrown as ImageProblem; outer stages catch it to put the place in
 * front of the text, and CheckAssemblyImage turns it into the result. Two static schemas describe
 * the tables and the coded indexes, so one loop can measure and check all tables.
 */
#include "Runtime/Mono/AssemblyImageCheck.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Utilities/Word.h"

// The layout follows the common language infrastructure's file format: PE/COFF headers, the CLI
// header, the metadata root and its streams, the tables of the "#~" stream and method bodies.
namespace
{
// The first problem found ends the walk.
struct ImageProblem
{
    // Callers further out prepend their location and rethrow, so a text reads from the outside in:
    // the method's body, then the instruction at IL_0004, then what is wrong with it.
    std::string text;
};

// Being noreturn matters to the callers: a failing branch may leave a variable such as countOffset
// or length unassigned, and MapRva may end without a return statement.
[[noreturn]] void Problem(std::string text)
{
    throw ImageProblem{std::move(text)};
}

// --- Tables and their columns ---

enum TableID : uint8_t
{
    // The values are the format's own table numbers. They serve as bit positions in the mask of
    // present tables, as the top byte of a metadata token and as the index into kTables, so none
    // may be renumbered. The token 0x06000003, for example, is row 3 of kMethodDef.
    kModule = 0x00,
    kTypeRef = 0x01,
    kTypeDef = 0x02,
    kFieldPtr = 0x03,
    kField = 0x04,
    kMethodPtr = 0x05,
    kMethodDef = 0x06,
    kParamPtr = 0x07,
    kParam = 0x08,
    kInterfaceImpl = 0x09,
    kMemberRef = 0x0A,
    kConstant = 0x0B,
    kCustomAttribute = 0x0C,
    kFieldMarshal = 0x0D,
    kDeclSecurity = 0x0E,
    kClassLayout = 0x0F,
    kFieldLayout = 0x10,
    kStandAloneSig = 0x11,
    kEventMap = 0x12,
    kEventPtr = 0x13,
    kEvent = 0x14,
    kPropertyMap = 0x15,
    kPropertyPtr = 0x16,
    kProperty = 0x17,
    kMethodSemantics = 0x18,
    kMethodImpl = 0x19,
    kModuleRef = 0x1A,
    kTypeSpec = 0x1B,
    kImplMap = 0x1C,
    kFieldRVA = 0x1D,
    kEncLog = 0x1E,
    kEncMap = 0x1F,
    kAssembly = 0x20,
    kAssemblyProcessor = 0x21,
    kAssemblyOS = 0x22,
    kAssemblyRef = 0x23,
    kAssemblyRefProcessor = 0x24,
    kAssemblyRefOS = 0x25,
    kFile = 0x26,
    kExportedType = 0x27,
    kManifestResource = 0x28,
    kNestedClass = 0x29,
    kGenericParam = 0x2A,
    kMethodSpec = 0x2B,
    kGenericParamConstraint = 0x2C,
    // One past the last known table. CheckTableStream refuses a mask bit from here up to 63, which
    // keeps the arrays of this size from being indexed past their end.
    kTableCount = 0x2D,
};

// Lies above kTableCount, so it cannot be mistaken for a table. ColumnSize skips it when looking
// for the largest table, and CheckCells refuses a tag that leads to it.
constexpr uint8_t kNoTable = 0xFF;

enum CodedKindID : uint8_t
{
    // The index into kCodedKinds, whose entries must stand in the same order. A column of kind
    // kCoded keeps one of these values in its target.
    kTypeDefOrRef,
    kHasConstant,
    kHasCustomAttribute,
    kHasFieldMarshal,
    kHasDeclSecurity,
    kMemberRefParent,
    kHasSemantics,
    kMethodDefOrRef,
    kMemberForwarded,
    kImplementation,
    kCustomAttributeType,
    kResolutionScope,
    kTypeOrMethodDef,
    kCodedKindCount,
};

struct CodedKind
{
    // A coded index packs a choice of table and a row into one number: the low tagBits select an
    // entry of tables, the bits above are the row. For TypeDefOrRef, 0x0D has the tag 1 and the
    // row 3, so it names row 3 of TypeRef.
    const char* name;
    uint8_t tagBits;
    std::initializer_list<uint8_t> tables; // by tag; kNoTable for an unused tag
};

// The position in each list is the tag, so the order is part of the file format. A tag past the
// end of a list, such as 3 for TypeDefOrRef, is refused in CheckCells by the list's size, and a
// gap inside a list needs kNoTable to keep the later tags in place.
const CodedKind kCodedKinds[kCodedKindCount] = {
    {"TypeDefOrRef", 2, {kTypeDef, kTypeRef, kTypeSpec}},
    {"HasConstant", 2, {kField, kParam, kProperty}},
    {"HasCustomAttribute", 5,
     {kMethodDef, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule, kDeclSecurity, kProperty,
      kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef, kFile, kExportedType, kManifestResource,
      kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {"HasFieldMarshal", 1, {kField, kParam}},
    {"HasDeclSecurity", 2, {kTypeDef, kMethodDef, kAssembly}},
    {"MemberRefParent", 3, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
    {"HasSemantics", 1, {kEvent, kProperty}},
    {"MethodDefOrRef", 1, {kMethodDef, kMemberRef}},
    {"MemberForwarded", 1, {kField, kMethodDef}},
    {"Implementation", 2, {kFile, kAssemblyRef, kExportedType}},
    {"CustomAttributeType", 3, {kNoTable, kNoTable, kMethodDef, kMemberRef, kNoTable}},
    {"ResolutionScope", 2, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {"TypeOrMethodDef", 1, {kTypeDef, kMethodDef}},
};

enum class ColumnKind : uint8_t
{
    // Plain numbers: CheckCells accepts any value in these two kinds. Where such a number is an
    // address, as in MethodDef and FieldRVA, a later stage maps it.
    kU16,
    kU32,
    kString,
    kGuid,
    kBlob,
    kTable, // a row of another table; 0 is none
    kList,  // the first row of a run in another table; up to its row count + 1, never going back
    kCoded,
};

struct Column
{
    const char* name;
    ColumnKind kind;
    uint8_t target = 0; // the table of kTable and kList, the coded kind of kCoded
    // A coded index that may be none (all bits 0): the base of a type without one, the scope of a
    // type reference resolved elsewhere, the type of an event without one, a resource or type of
    // this file.
    bool nullable = false;
};

struct TableSchema
{
    // The order of the columns is the order of the bytes in a row. Cell adds up the widths of the
    // columns before the wanted one, and later stages name columns by position, such as 4 for the
    // signature of MethodDef, so moving a column means changing those positions too.
    const char* name;
    std::initializer_list<Column> columns;
};

// Inside ImageChecker the members U16 and U32, which read from the file, hide these two builders
// of the same name.
constexpr Column U16(const char* name) { return {name, ColumnKind::kU16}; }
constexpr Column U32(const char* name) { return {name, ColumnKind::kU32}; }
constexpr Column Str(const char* name) { return {name, ColumnKind::kString}; }
constexpr Column Guid(const char* name) { return {name, ColumnKind::kGuid}; }
constexpr Column Blob(const char* name) { return {name, ColumnKind::kBlob}; }
constexpr Column Row(const char* name, TableID table) { return {name, ColumnKind::kTable, table}; }
constexpr Column List(const char* name, TableID table) { return {name, ColumnKind::kList, table}; }
constexpr Column Coded(const char* name, CodedKindID kind) { return {name, ColumnKind::kCoded, kind}; }
constexpr Column CodedOrNone(const char* name, CodedKindID kind) { return {name, ColumnKind::kCoded, kind, true}; }

// Indexed by TableID, so the entries must stand in the numeric order of that enumeration. A table
// that the file leaves out still needs its entry, because the layout pass visits it with 0 rows.
const TableSchema kTables[kTableCount] = {
    {"Module", {U16("Generation"), Str("Name"), Guid("Mvid"), Guid("EncId"), Guid("EncBaseId")}},
    {"TypeRef", {CodedOrNone("ResolutionScope", kResolutionScope), Str("TypeName"), Str("TypeNamespace")}},
    {"TypeDef",
     {U32("Flags"), Str("TypeName"), Str("TypeNamespace"), CodedOrNone("Extends", kTypeDefOrRef), List("FieldList", kField),
      List("MethodList", kMethodDef)}},
    {"FieldPtr", {Row("Field", kField)}},
    {"Field", {U16("Flags"), Str("Name"), Blob("Signature")}},
    {"MethodPtr", {Row("Method", kMethodDef)}},
    {"MethodDef",
     {U32("RVA"), U16("ImplFlags"), U16("Flags"), Str("Name"), Blob("Signature"), List("ParamList", kParam)}},
    {"ParamPtr", {Row("Param", kParam)}},
    {"Param", {U16("Flags"), U16("Sequence"), Str("Name")}},
    {"InterfaceImpl", {Row("Class", kTypeDef), Coded("Interface", kTypeDefOrRef)}},
    {"MemberRef", {Coded("Class", kMemberRefParent), Str("Name"), Blob("Signature")}},
    {"Constant", {U16("Type"), Coded("Parent", kHasConstant), Blob("Value")}},
    {"CustomAttribute", {Coded("Parent", kHasCustomAttribute), Coded("Type", kCustomAttributeType), Blob("Value")}},
    {"FieldMarshal", {Coded("Parent", kHasFieldMarshal), Blob("NativeType")}},
    {"DeclSecurity", {U16("Action"), Coded("Parent", kHasDeclSecurity), Blob("PermissionSet")}},
    {"ClassLayout", {U16("PackingSize"), U32("ClassSize"), Row("Parent", kTypeDef)}},
    {"FieldLayout", {U32("Offset"), Row("Field", kField)}},
    {"StandAloneSig", {Blob("Signature")}},
    {"EventMap", {Row("Parent", kTypeDef), List("EventList", kEvent)}},
    {"EventPtr", {Row("Event", kEvent)}},
    {"Event", {U16("EventFlags"), Str("Name"), CodedOrNone("EventType", kTypeDefOrRef)}},
    {"PropertyMap", {Row("Parent", kTypeDef), List("PropertyList", kProperty)}},
    {"PropertyPtr", {Row("Property", kProperty)}},
    {"Property", {U16("Flags"), Str("Name"), Blob("Type")}},
    {"MethodSemantics", {U16("Semantics"), Row("Method", kMethodDef), Coded("Association", kHasSemantics)}},
    {"MethodImpl",
     {Row("Class", kTypeDef), Coded("MethodBody", kMethodDefOrRef), Coded("MethodDeclaration", kMethodDefOrRef)}},
    {"ModuleRef", {Str("Name")}},
    {"TypeSpec", {Blob("Signature")}},
    {"ImplMap",
     {U16("MappingFlags"), Coded("MemberForwarded", kMemberForwarded), Str("ImportName"),
      Row("ImportScope", kModuleRef)}},
    {"FieldRVA", {U32("RVA"), Row("Field", kField)}},
    {"EncLog", {U32("Token"), U32("FuncCode")}},
    {"EncMap", {U32("Token")}},
    {"Assembly",
     {U32("HashAlgId"), U16("MajorVersion"), U16("MinorVersion"), U16("BuildNumber"), U16("RevisionNumber"),
      U32("Flags"), Blob("PublicKey"), Str("Name"), Str("Culture")}},
    {"AssemblyProcessor", {U32("Processor")}},
    {"AssemblyOS", {U32("OSPlatformID"), U32("OSMajorVersion"), U32("OSMinorVersion")}},
    {"AssemblyRef",
     {U16("MajorVersion"), U16("MinorVersion"), U16("BuildNumber"), U16("RevisionNumber"), U32("Flags"),
      Blob("PublicKeyOrToken"), Str("Name"), Str("Culture"), Blob("HashValue")}},
    {"AssemblyRefProcessor", {U32("Processor"), Row("AssemblyRef", kAssemblyRef)}},
    {"AssemblyRefOS",
     {U32("OSPlatformId"), U32("OSMajorVersion"), U32("OSMinorVersion"), Row("AssemblyRef", kAssemblyRef)}},
    {"File", {U32("Flags"), Str("Name"), Blob("HashValue")}},
    {"ExportedType",
     {U32("Flags"), U32("TypeDefId"), Str("TypeName"), Str("TypeNamespace"), CodedOrNone("Implementation", kImplementation)}},
    {"ManifestResource", {U32("Offset"), U32("Flags"), Str("Name"), CodedOrNone("Implementation", kImplementation)}},
    {"NestedClass", {Row("NestedClass", kTypeDef), Row("EnclosingClass", kTypeDef)}},
    {"GenericParam", {U16("Number"), U16("Flags"), Coded("Owner", kTypeOrMethodDef), Str("Name")}},
    {"MethodSpec", {Coded("Method", kMethodDefOrRef), Blob("Instantiation")}},
    {"GenericParamConstraint", {Row("Owner", kGenericParam), Coded("Constraint", kTypeDefOrRef)}},
};

// --- Instructions ---

enum class Operand : uint8_t
{
    // The order carries meaning: CheckInstruction takes everything from kMethod onwards as a
    // four-byte token and passes it to CheckToken. A new operand without a token must therefore be
    // placed before kMethod.
    kInvalid,
    kNone,
    kInt8,
    kInt16,
    kInt32,
    kInt64,
    kBranch8,
    kBranch32,
    kSwitch,
    kMethod,    // MethodDef, MemberRef, MethodSpec
    kField,     // Field, MemberRef
    kType,      // TypeDef, TypeRef, TypeSpec
    kToken,     // any of the above
    kSignature, // StandAloneSig
    kString,    // user string
};

// The operand of each one-byte opcode (0xFE starts a two-byte one).
Operand OneByteOperand(uint8_t op)
{
    // The opcodes up to 0x1E form unbroken ranges and are decided by comparison; the switch takes
    // the scattered ones and the ranges after it take the rest. A value that none of them covers,
    // such as 0x24, comes out as kInvalid.
    if (op <= 0x0D)
        return Operand::kNone;
    if (op <= 0x13)
        return Operand::kInt8; // ldarg.s ... stloc.s
    if (op <= 0x1E)
        return Operand::kNone; // ldnull, ldc.i4.m1 ... ldc.i4.8
    switch (op)
    {
    case 0x1F: return Operand::kInt8;  // ldc.i4.s
    case 0x20: return Operand::kInt32; // ldc.i4
    case 0x21: return Operand::kInt64; // ldc.i8
    // Floating-point constants are only stepped over, so the integer operand of the same width
    // does for them.
    case 0x22: return Operand::kInt32; // ldc.r4
    case 0x23: return Operand::kInt64; // ldc.r8
    case 0x25:
    case 0x26:
    case 0x2A: return Operand::kNone; // dup, pop, ret
    case 0x27:
    case 0x28: return Operand::kMethod; // jmp, call
    case 0x29: return Operand::kSignature; // calli
    case 0x45: return Operand::kSwitch;
    case 0x6F: return Operand::kMethod; // callvirt
    case 0x70:
    case 0x71: return Operand::kType; // cpobj, ldobj
    case 0x72: return Operand::kString; // ldstr
    case 0x73: return Operand::kMethod; // newobj
    case 0x74:
    case 0x75: return Operand::kType; // castclass, isinst
    case 0x76: return Operand::kNone; // conv.r.un
    case 0x79: return Operand::kType; // unbox
    case 0x7A: return Operand::kNone; // throw
    case 0x81: return Operand::kType; // stobj
    case 0x8C:
    case 0x8D: return Operand::kType; // box, newarr
    case 0x8E: return Operand::kNone; // ldlen
    case 0x8F: return Operand::kType; // ldelema
    case 0xA3:
    case 0xA4:
    case 0xA5: return Operand::kType; // ldelem, stelem, unbox.any
    case 0xC2: return Operand::kType; // refanyval
    case 0xC3: return Operand::kNone; // ckfinite
    case 0xC6: return Operand::kType; // mkrefany
    case 0xD0: return Operand::kToken; // ldtoken
    case 0xDD: return Operand::kBranch32; // leave
    case 0xDE: return Operand::kBranch8;  // leave.s
    case 0xDF:
    case 0xE0: return Operand::kNone; // stind.i, conv.u
    default: break;
    }
    // None of the ranges from here on contains a value that has a case above. The short and the
    // long branches stand in the same order, 13 apart: br.s is 0x2B and br is 0x38.
    if (op >= 0x2B && op <= 0x37)
        return Operand::kBranch8; // br.s ... blt.un.s
    if (op >= 0x38 && op <= 0x44)
        return Operand::kBranch32; // br ... blt.un
    if (op >= 0x46 && op <= 0x6E)
        return Operand::kNone; // ldind, stind, arithmetic, conversions
    if (op >= 0x7B && op <= 0x80)
        return Operand::kField; // ldfld ... stsfld
    if (op >= 0x82 && op <= 0x8B)
        return Operand::kNone; // conv.ovf.*.un
    if (op >= 0x90 && op <= 0xA2)
        return Operand::kNone; // ldelem.*, stelem.*
    if (op >= 0xB3 && op <= 0xBA)
        return Operand::kNone; // conv.ovf.*
    if (op >= 0xD1 && op <= 0xDC)
        return Operand::kNone; // conv.u2 ... endfinally
    return Operand::kInvalid;
}

// The operand of 0xFE and the second byte.
Operand TwoByteOperand(uint8_t op)
{
    // Gaps in the numbering, such as 0x08 or 0x10, fall to the default and are reported as no
    // opcode.
    switch (op)
    {
    case 0x00: // arglist
    case 0x01: // ceq
    case 0x02: // cgt
    case 0x03: // cgt.un
    case 0x04: // clt
    case 0x05: // clt.un
    case 0x0F: // localloc
    case 0x11: // endfilter
    case 0x13: // volatile.
    case 0x14: // tail.
    case 0x17: // cpblk
    case 0x18: // initblk
    case 0x1A: // rethrow
    case 0x1D: // refanytype
    case 0x1E: // readonly.
        return Operand::kNone;
    case 0x06: // ldftn
    case 0x07: // ldvirtftn
        return Operand::kMethod;
    // These take a two-byte index, where the short forms among the one-byte opcodes take a single
    // byte.
    case 0x09: // ldarg ... stloc
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
        return Operand::kInt16;
    // A prefix is treated as an instruction of its own; the instruction it applies to is read on
    // the next pass of the loop in CheckInstructions.
    case 0x12: // unaligned.
    case 0x19: // no.
        return Operand::kInt8;
    case 0x15: // initobj
    case 0x16: // constrained.
    case 0x1C: // sizeof
        return Operand::kType;
    default: return Operand::kInvalid;
    }
}

std::string Hex(uint64_t value)
{
    return FormatString("0x%llX", static_cast<unsigned long long>(value));
}

struct Section
{
    // Tells where a stretch of addresses is stored in the file. Only the stored size is kept, so
    // an address in a part of the section that has no bytes in the file counts as being in no
    // section.
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
};

struct Heap
{
    // A stream that the metadata does not list keeps size 0, and the index checks then work
    // without a special case: a string index of 0 fails, since 0 is not below 0, while a GUID
    // index of 0 passes, since it means none.
    bool present = false;
    size_t offset = 0; // in the file
    size_t size = 0;
};

class ImageChecker
{
public:
    // Only the pointer is kept, so the bytes must stay in place until Check has returned.
    ImageChecker(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    void Check()
    {
        if (m_Size == 0)
            Problem("the file is empty");
        CheckPEHeaders();
        CheckMetadataRoot();
        CheckTableStream();
        // Has to run before the stages below, which use some cells without testing them again;
        // CheckMethodBodies, for instance, takes a method's name index as it stands.
        CheckCells();
        CheckSignatures();
        CheckAttributesAndResources();
        CheckMethodBodies();
    }

private:
    // --- Reading inside the file ---

    void Need(uint64_t offset, uint64_t length, const char* what) const
    {
        // The length is compared with what is left after the offset, because adding the two could
        // wrap around. In a file of 100 bytes, 4 bytes at offset 96 pass and 5 do not; 0 bytes at
        // offset 100 pass as well.
        if (offset > m_Size || length > m_Size - offset)
            Problem(FormatString("%s (%llu bytes at offset %s) runs past the end of the file (%zu bytes)", what,
                                 static_cast<unsigned long long>(length), Hex(offset).c_str(), m_Size));
    }
    uint8_t U8(uint64_t offset, const char* what) const
    {
        Need(offset, 1, what);
        return m_Data[offset];
    }
    uint16_t U16(uint64_t offset, const char* what) const
    {
        Need(offset, 2, what);
        // Numbers are put together byte by byte from the low end. The offset therefore needs no
        // alignment, and the byte order of the machine does not matter.
        return static_cast<uint16_t>(m_Data[offset] | (m_Data[offset + 1] << 8));
    }
    uint32_t U32(uint64_t offset, const char* what) const
    {
        Need(offset, 4, what);
        // Each byte is widened to an unsigned 32-bit number before the shift; as a signed int, a
        // byte of 0x80 or more shifted by 24 would not fit.
        return static_cast<uint32_t>(m_Data[offset]) | (static_cast<uint32_t>(m_Data[offset + 1]) << 8) |
               (static_cast<uint32_t>(m_Data[offset + 2]) << 16) | (static_cast<uint32_t>(m_Data[offset + 3]) << 24);
    }
    uint64_t U64(uint64_t offset, const char* what) const
    {
        return U32(offset, what) | (static_cast<uint64_t>(U32(offset + 4, what)) << 32);
    }

    // The file offset of length bytes at the relative virtual address, all inside one section's data.
    size_t MapRva(uint32_t rva, uint64_t length, const char* what) const
    {
        // Finds the section holding the start and turns the address into a file offset. With a
        // section at address 0x2000, 0x400 bytes stored at offset 0x200, the address 0x2050
        // becomes 0x250. The first section that contains the start decides: a range that runs out
        // of it fails and is not continued in the next one.
        for (const Section& section : m_Sections)
        {
            // The first comparison has to come first: the unsigned subtraction is meaningful only
            // once the address is known not to lie below the section.
            if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize)
                continue;
            const uint64_t inSection = rva - section.virtualAddress;
            if (length > section.rawSize - inSection)
                Problem(FormatString("%s at address %s (%llu bytes) runs past the end of its section", what,
                                     Hex(rva).c_str(), static_cast<unsigned long long>(length)));
            // No further comparison with the file's size is needed, because CheckPEHeaders records
            // a section with data only after Need has accepted all its bytes.
            return static_cast<size_t>(section.rawOffset + inSection);
        }
        Problem(FormatString("%s at address %s (%llu bytes) is in no section of the file", what, Hex(rva).c_str(),
                             static_cast<unsigned long long>(length)));
    }

    // --- Headers ---

    void CheckPEHeaders()
    {
        if (m_Size < 2 || m_Data[0] != 'M' || m_Data[1] != 'Z')
            Problem("at offset 0x0: expected the signature \"MZ\" of an executable image");
        // These 64 bytes include the field at 0x3C, their last four bytes, which says where the PE
        // header starts.
        if (m_Size < 0x40)
            Problem(FormatString("the file of %zu bytes is too short for the executable image's first header (64 bytes)",
                                 m_Size));
        const uint32_t pe = U32(0x3C, "the PE header's offset");
        // Covers the four-byte signature and the 20-byte file header after it, so the fixed
        // offsets read from them below, pe + 6 and pe + 20, lie inside the file.
        Need(pe, 24, "the PE header");
        if (memcmp(m_Data + pe, "PE\0\0", 4) != 0)
            Problem(FormatString("at offset %s: expected the signature \"PE\\0\\0\", found %02X %02X %02X %02X",
                                 Hex(pe).c_str(), m_Data[pe], m_Data[pe + 1], m_Data[pe + 2], m_Data[pe + 3]));
        const uint16_t sectionCount = U16(pe + 6, "the section count");
        const uint16_t optionalSize = U16(pe + 20, "the optional header's size");
        if (sectionCount == 0 || sectionCount > 96)
            Problem(FormatString("at offset %s: expected 1 to 96 sections, found %u", Hex(pe + 6).c_str(),
                                 sectionCount));
        // Computed in 64 bits, as pe can be any 32-bit number that passed Need and the sums built
        // on it must not wrap.
        const uint64_t optional = uint64_t(pe) + 24;
        Need(optional, optionalSize, "the optional header");
        const uint16_t magic = U16(optional, "the optional header's magic");
        // The number of data directories stands at 92 in the 32-bit form of the optional header
        // and at 108 in the 64-bit form, whose address-sized fields are wider. The directories
        // themselves start four bytes later, at 96 or 112.
        uint64_t countOffset;
        if (magic == 0x10B)
            countOffset = 92;
        else if (magic == 0x20B)
            countOffset = 108;
        else
            Problem(FormatString("at offset %s: expected the optional header magic 0x10B or 0x20B, found 0x%X",
                                 Hex(optional).c_str(), magic));
        const uint64_t directories = countOffset + 4;
        // The CLI header is directory 14, so 15 entries of 8 bytes must fit. For the 32-bit form
        // that means at least 96 + 120 = 216 bytes.
        if (optionalSize < directories + 15 * 8)
            Problem(FormatString("the optional header of %u bytes is too small for the CLI header's directory",
                                 optionalSize));
        const uint32_t directoryCount = U32(optional + countOffset, "the data directory count");
        // The count is bounded from both sides: it must reach the CLI entry, and its entries must
        // fit in the header's stated size. A 32-bit header of 224 bytes has room for (224 - 96) /
        // 8 = 16.
        if (directoryCount < 15 || directories + uint64_t(directoryCount) * 8 > optionalSize)
            Problem(FormatString("at offset %s: expected 15 to %llu data directories, found %u",
                                 Hex(optional + countOffset).c_str(),
                                 static_cast<unsigned long long>((optionalSize - directories) / 8), directoryCount));

        // The section table follows the optional header by that header's stated size, so it is
        // found even where the header is longer than its directories need.
        const uint64_t sectionTable = optional + optionalSize;
        Need(sectionTable, uint64_t(sectionCount) * 40, "the section table");
        for (uint16_t i = 0; i < sectionCount; ++i)
        {
            const uint64_t entry = sectionTable + uint64_t(i) * 40;
            Section section{U32(entry + 12, "a section's address"), U32(entry + 16, "a section's size"),
                            U32(entry + 20, "a section's data offset")};
            // A section without stored data may carry any offset. It is still added to the list,
            // but MapRva cannot match it, since no distance is below a stored size of 0.
            if (section.rawSize != 0)
                Need(section.rawOffset, section.rawSize,
                     FormatString("the data of section %u", static_cast<unsigned>(i) + 1).c_str());
            m_Sections.push_back(section);
        }

        // The directories that hold addresses (the certificates' one holds a file offset), each inside
        // one section; the debug directory's entries with their data inside the file.
        static const char* const kDirectoryNames[] = {"the export directory", "the import directory",
                                                      "the resource directory", "the exception directory", nullptr,
                                                      "the relocation directory", "the debug directory"};
        const uint32_t checked = std::min<uint32_t>(directoryCount, 7);
        for (uint32_t i = 0; i < checked; ++i)
        {
            const uint32_t rva = U32(optional + directories + i * 8, "a data directory");
            const uint32_t size = U32(optional + directories + i * 8 + 4, "a data directory");
            // A directory of size 0 counts as absent whatever its address says. The null name
            // marks the one whose address is not an RVA, so it must stay at position 4.
            if (kDirectoryNames[i] == nullptr || size == 0)
                continue;
            if (rva == 0)
                Problem(FormatString("%s of %u bytes has no address", kDirectoryNames[i], size));
            const size_t at = MapRva(rva, size, kDirectoryNames[i]);
            // Only the debug directory, number 6, is looked into further.
            if (i != 6)
                continue;
            // Each entry takes 28 bytes, with the size of its data at 16 and the file offset at
            // 24. Bytes left over at the end are not read: a directory of 60 bytes gives two
            // entries and leaves 4.
            for (uint32_t entry = 0; entry + 28 <= size; entry += 28)
            {
                const uint32_t dataSize = U32(at + entry + 16, "a debug directory entry");
                // This is a file offset and not an address, so it is tested with Need and does not
                // go through MapRva.
                const uint32_t dataOffset = U32(at + entry + 24, "a debug directory entry");
                if (dataSize != 0)
                    Need(dataOffset, dataSize, "the data of a debug directory entry");
            }
        }

        const uint32_t cliRva = U32(optional + directories + 14 * 8, "the CLI header's address");
        const uint32_t cliSize = U32(optional + directories + 14 * 8 + 4, "the CLI header's size");
        if (cliRva == 0 || cliSize < 72)
            Problem(FormatString("no CLI header (address %s, %u bytes): not a managed assembly", Hex(cliRva).c_str(),
                                 cliSize));
        const size_t cli = MapRva(cliRva, 72, "the CLI header");
        // The header states its own size as well. A larger one is accepted, but only the first 72
        // bytes are mapped and the fields are read from those.
        const uint32_t headerSize = U32(cli, "the CLI header's size");
        if (headerSize < 72)
            Problem(FormatString("at offset %s: expected a CLI header of at least 72 bytes, found %u",
                                 Hex(cli).c_str(), headerSize));
        const uint32_t metadataRva = U32(cli + 8, "the metadata's address");
        const uint32_t metadataSize = U32(cli + 12, "the metadata's size");
        // 20 is the least the metadata root can take: 16 bytes before the version text, then 4 for
        // the flags and the stream count.
        if (metadataSize < 20)
            Problem(FormatString("at offset %s: expected metadata of at least 20 bytes, found %u",
                                 Hex(cli + 12).c_str(), metadataSize));
        // Mapped as a whole, so every later offset below m_MetadataSize stays inside one section's
        // stored bytes.
        m_Metadata = MapRva(metadataRva, metadataSize, "the metadata");
        m_MetadataSize = metadataSize;
        // The other directories of the CLI header, where present.
        const struct
        {
            // The offset, inside the CLI header, of an address and size pair. If either number is
            // 0 the directory is taken as absent.
            uint32_t offset;
            const char* what;
        } others[] = {{24, "the resources"}, {32, "the strong name signature"}, {48, "the table of vtable fixups"}};
        for (const auto& other : others)
        {
            const uint32_t rva = U32(cli + other.offset, other.what);
            const uint32_t size = U32(cli + other.offset + 4, other.what);
            if (rva != 0 && size != 0)
                MapRva(rva, size, other.what);
        }
        // Kept for CheckAttributesAndResources, which looks up the single resources. Where both
        // numbers are not 0, the loop above has already mapped the whole range.
        m_ResourcesRva = U32(cli + 24, "the resources");
        m_ResourcesSize = U32(cli + 28, "the resources");
    }

    void CheckMetadataRoot()
    {
        const size_t root = m_Metadata;
        // The characters B, S, J, B are the bytes 42 53 4A 42; read from the low end they give
        // 0x424A5342.
        if (U32(root, "the metadata signature") != 0x424A5342)
            Problem(FormatString("at offset %s: expected the metadata signature \"BSJB\", found %s", Hex(root).c_str(),
                                 Hex(U32(root, "the metadata signature")).c_str()));
        const uint32_t versionLength = U32(root + 12, "the metadata version's length");
        if (versionLength > 255 || 16 + uint64_t(versionLength) + 4 > m_MetadataSize)
            Problem(FormatString("at offset %s: the metadata version's length %u does not fit in the metadata "
                                 "(%zu bytes)",
                                 Hex(root + 12).c_str(), versionLength, m_MetadataSize));
        // Everything after the version text moves with its length. With a length of 12, the flags
        // are at root + 28, the stream count at root + 30 and the first stream header at root +
        // 32.
        const size_t flags = root + 16 + versionLength;
        const uint16_t streamCount = U16(flags + 2, "the stream count");
        if (streamCount == 0 || streamCount > 16)
            Problem(FormatString("at offset %s: expected 1 to 16 metadata streams, found %u", Hex(flags + 2).c_str(),
                                 streamCount));
        size_t header = flags + 4;
        const size_t metadataEnd = m_Metadata + m_MetadataSize;
        for (uint16_t i = 0; i < streamCount; ++i)
        {
            if (header + 8 > metadataEnd)
                Problem(FormatString("the header of metadata stream %u at offset %s is past the end of the metadata",
                                     static_cast<unsigned>(i) + 1, Hex(header).c_str()));
            const uint32_t offset = U32(header, "a stream's offset");
            const uint32_t size = U32(header + 4, "a stream's size");
            // The name: up to 32 characters and its terminator, padded to four bytes.
            size_t nameLength = 0;
            // The end of the metadata is tested before the byte is read. The loop stops at a
            // terminator, at the limit or at the end, and the test after it accepts only the
            // terminator.
            while (nameLength < 32 && header + 8 + nameLength < metadataEnd && m_Data[header + 8 + nameLength] != 0)
                ++nameLength;
            if (header + 8 + nameLength >= metadataEnd || m_Data[header + 8 + nameLength] != 0)
                Problem(FormatString("the name of metadata stream %u at offset %s has no end within 32 characters",
                                     static_cast<unsigned>(i) + 1, Hex(header + 8).c_str()));
            const std::string name(reinterpret_cast<const char*>(m_Data + header + 8), nameLength);
            // A stream's offset counts from the start of the metadata, not of the file; the sum is
            // made in 64 bits so that two large numbers cannot wrap to a small one.
            if (uint64_t(offset) + size > m_MetadataSize)
                Problem(FormatString("the metadata stream \"%s\" (offset %u, %u bytes) is past the end of the "
                                     "metadata (%zu bytes)",
                                     name.c_str(), offset, size, m_MetadataSize));
            // Both names of the table stream lead to the same heap, so a file that gives the two
            // together is refused as giving it twice. Streams with other names are passed over
            // once their range has been tested.
            Heap* heap = name == "#~" || name == "#-" ? &m_TableStream
                         : name == "#Strings"          ? &m_Strings
                         : name == "#US"               ? &m_UserStrings
                         : name == "#Blob"             ? &m_Blobs
                         : name == "#GUID"             ? &m_Guids
                                                       : nullptr;
            if (heap != nullptr)
            {
                if (heap->present)
                    Problem("the metadata stream \"" + name + "\" is given twice");
                heap->present = true;
                heap->offset = m_Metadata + offset;
                heap->size = size;
            }
            // Adding 4 and clearing the low two bits counts the terminator and rounds up to four:
            // a name of 2 characters takes 4 bytes, one of 3 also takes 4, and one of 8 takes 12.
            header += 8 + ((nameLength + 4) & ~size_t(3));
        }
        if (!m_TableStream.present)
            Problem("the metadata has no table stream \"#~\"");
        // With a terminator as the last byte, a string starting at any index inside the heap ends
        // inside it too. CheckMethodBodies depends on this when it prints a method's name directly
        // from the heap.
        if (m_Strings.size != 0 && m_Data[m_Strings.offset + m_Strings.size - 1] != 0)
            Problem("the string heap \"#Strings\" does not end with a terminator");
        if (m_Guids.size % 16 != 0)
            Problem(FormatString("the GUID heap \"#GUID\" of %zu bytes holds no whole number of GUIDs", m_Guids.size));
    }

    void CheckTableStream()
    {
        const size_t stream = m_TableStream.offset;
        // The header's fixed part holds the index widths at 6 and the mask of tables at 8; the row
        // counts start right after it, at 24.
        if (m_TableStream.size < 24)
            Problem(FormatString("the table stream of %zu bytes is too small for its header", m_TableStream.size));
        const uint8_t heapSizes = U8(stream + 6, "the heap sizes");
        // A set bit makes the indexes into that heap four bytes wide instead of two. A value of
        // 0x05, for example, widens the string and blob indexes and leaves the GUID indexes
        // narrow.
        m_WideStrings = (heapSizes & 0x01) != 0;
        m_WideGuids = (heapSizes & 0x02) != 0;
        m_WideBlobs = (heapSizes & 0x04) != 0;
        const uint64_t valid = U64(stream + 8, "the mask of tables present");
        size_t position = stream + 24;
        const size_t streamEnd = stream + m_TableStream.size;
        // Counts are stored only for tables whose bit is set, in ascending order, so position
        // advances for those alone. The other tables keep the 0 that m_Rows starts with.
        for (int table = 0; table < 64; ++table)
        {
            if ((valid & (uint64_t(1) << table)) == 0)
                continue;
            // The row size of an unknown table cannot be worked out, so the tables after it could
            // not be located either.
            if (table >= kTableCount)
                Problem(FormatString("the table stream lists the unknown table %s", Hex(table).c_str()));
            if (position + 4 > streamEnd)
                Problem("the row counts are past the end of the table stream");
            const uint32_t rows = U32(position, "a row count");
            // A token keeps 24 bits for the row, which makes 0x00FFFFFF the highest row it can
            // express.
            if (rows > 0x00FFFFFF)
                Problem(FormatString("the table %s has %u rows, more than a metadata token can name",
                                     kTables[table].name, rows));
            m_Rows[table] = rows;
            position += 4;
        }
        // Needs a loop of its own, after all counts are known: the width of a column can depend on
        // the row count of a table that comes later. The FieldList of TypeDef, for instance,
        // depends on the rows of Field. The tables follow each other without padding.
        for (int table = 0; table < kTableCount; ++table)
        {
            size_t rowSize = 0;
            for (const Column& column : kTables[table].columns)
                rowSize += ColumnSize(column);
            m_RowSize[table] = rowSize;
            m_TableOffset[table] = position;
            // In 64 bits, since a count near the limit times the row size can exceed 32 bits.
            const uint64_t bytes = uint64_t(rowSize) * m_Rows[table];
            if (position + bytes > streamEnd)
                Problem(FormatString("the table %s (%u rows of %zu bytes) is past the end of the table stream "
                                     "(%zu bytes)",
                                     kTables[table].name, m_Rows[table], rowSize, m_TableStream.size));
            position += static_cast<size_t>(bytes);
        }
    }

    size_t ColumnSize(const Column& column) const
    {
        switch (column.kind)
        {
        case ColumnKind::kU16: return 2;
        case ColumnKind::kU32: return 4;
        case ColumnKind::kString: return m_WideStrings ? 4 : 2;
        case ColumnKind::kGuid: return m_WideGuids ? 4 : 2;
        case ColumnKind::kBlob: return m_WideBlobs ? 4 : 2;
        case ColumnKind::kTable:
        // The width follows the number of rows in the target table: 65535 rows still use two
        // bytes, 65536 use four.
        case ColumnKind::kList: return m_Rows[column.target] < 0x10000 ? 2 : 4;
        case ColumnKind::kCoded:
        {
            const CodedKind& kind = kCodedKinds[column.target];
            // The largest table that the index may point to decides the width, since all rows
            // share the bits left beside the tag. With 2 tag bits, 14 remain: up to 16383 rows the
            // index takes two bytes, from 16384 on it takes four.
            uint32_t most = 0;
            for (const uint8_t table : kind.tables)
                if (table != kNoTable && m_Rows[table] > most)
                    most = m_Rows[table];
            return most < (uint32_t(1) << (16 - kind.tagBits)) ? 2 : 4;
        }
        }
        return 0;
    }

    // --- Cells ---

    std::string Where(int table, uint32_t row, const char* column) const
    {
        return FormatString("the table %s, row %u, column %s", kTables[table].name, row, column);
    }

    // The blob at the index: its compressed length and its bytes inside the blob heap. Returns the
    // offset of its bytes in the file and its length.
    // The texts naming where a value was found are made only for a problem: "where" is a callable
    // that returns one.
    template <class Where>
    size_t CheckBlob(uint32_t index, const Where& where, uint32_t* lengthOut = nullptr) const
    {
        // Refusing an index at or past the size here is what lets CheckLengthPrefixed read the
        // first byte without a test of its own.
        if (!m_Blobs.present || index >= m_Blobs.size)
            Problem(FormatString("%s: the blob index %u is past the end of the blob heap (%zu bytes)", where().c_str(),
                                 index, m_Blobs.size));
        return CheckLengthPrefixed(m_Blobs, index, where, "blob", lengthOut);
    }

    // Shared by the blob heap and the user string heap, whose entries both start with a compressed
    // length. The caller must have made sure that index is below the heap's size.
    template <class Where>
    size_t CheckLengthPrefixed(const Heap& heap, uint32_t index, const Where& where, const char* what,
                               uint32_t* lengthOut) const
    {
        const size_t start = heap.offset + index;
        const size_t end = heap.offset + heap.size;
        // The top bits of the first byte tell how long the length itself is. 03 means 3; 81 02
        // means 258, from two bytes; C0 00 40 00 means 16384, from four. A first byte of E0 or
        // above has no such form, and a longer form must fit in the heap before its other bytes
        // are read.
        const uint8_t first = m_Data[start];
        uint32_t length;
        size_t header;
        if ((first & 0x80) == 0)
        {
            length = first;
            header = 1;
        }
        else if ((first & 0xC0) == 0x80 && start + 2 <= end)
        {
            length = (uint32_t(first & 0x3F) << 8) | m_Data[start + 1];
            header = 2;
        }
        else if ((first & 0xE0) == 0xC0 && start + 4 <= end)
        {
            length = (uint32_t(first & 0x1F) << 24) | (uint32_t(m_Data[start + 1]) << 16) |
                     (uint32_t(m_Data[start + 2]) << 8) | m_Data[start + 3];
            header = 4;
        }
        else
            Problem(FormatString("%s: the %s at index %u has no valid length", where().c_str(), what, index));
        // An entry may end exactly at the heap's end. The sum is made in 64 bits, because a length
        // can take up to 29 bits.
        if (start + header + uint64_t(length) > end)
            Problem(FormatString("%s: the %s at index %u (%u bytes) runs past the end of its heap (%zu bytes)",
                                 where().c_str(), what, index, length, heap.size));
        if (lengthOut != nullptr)
            *lengthOut = length;
        return start + header;
    }

    // Rows count from 1, as they do in tokens, so the row must lie between 1 and the table's row
    // count. With narrow indexes a MethodDef row has 14 bytes, and its column 4 starts after 4 + 2
    // + 2 + 2 = 10; for row 3 that is 2 * 14 + 10 = 38 bytes into the table.
    uint32_t Cell(int table, uint32_t row, size_t columnIndex) const
    {
        size_t offset = m_TableOffset[table] + (row - 1) * m_RowSize[table];
        const Column* columns = kTables[table].columns.begin();
        for (size_t i = 0; i < columnIndex; ++i)
            offset += ColumnSize(columns[i]);
        return ColumnSize(columns[columnIndex]) == 2 ? U16(offset, "a table cell") : U32(offset, "a table cell");
    }

    void CheckCells() const
    {
        for (int table = 0; table < kTableCount; ++table)
        {
            const Column* columns = kTables[table].columns.begin();
            const size_t columnCount = kTables[table].columns.size();
            // Holds the row before, column by column, and starts anew with each table. Only the
            // list columns look at it, and 0 lets their first row begin anywhere.
            std::vector<uint32_t> previous(columnCount, 0);
            for (uint32_t row = 1; row <= m_Rows[table]; ++row)
            {
                for (size_t c = 0; c < columnCount; ++c)
                {
                    const Column& column = columns[c];
                    const uint32_t value = Cell(table, row, c);
                    const auto where = [&] { return Where(table, row, column.name); };
                    switch (column.kind)
                    {
                    case ColumnKind::kU16:
                    case ColumnKind::kU32: break;
                    case ColumnKind::kString:
                        if (value >= m_Strings.size)
                            Problem(FormatString("%s: the string index %u is past the end of the string heap "
                                                 "(%zu bytes)",
                                                 Where(table, row, column.name).c_str(), value, m_Strings.size));
                        break;
                    case ColumnKind::kGuid:
                        // GUIDs are counted from 1, and 0 means none. A heap of 32 bytes therefore
                        // allows 0, 1 and 2.
                        if (value > m_Guids.size / 16)
                            Problem(FormatString("%s: the GUID index %u is past the end of the GUID heap (%zu GUIDs)",
                                                 Where(table, row, column.name).c_str(), value, m_Guids.size / 16));
                        break;
                    case ColumnKind::kBlob: CheckBlob(value, where); break;
                    case ColumnKind::kTable:
                        if (value > m_Rows[column.target])
                            Problem(FormatString("%s: row %u of the table %s does not exist (%u rows)",
                                                 Where(table, row, column.name).c_str(), value,
                                                 kTables[column.target].name, m_Rows[column.target]));
                        break;
                    case ColumnKind::kList:
                        // One past the last row is a legal start for an empty run: with 10 rows in
                        // Field, a type that has no fields and comes last starts its run at 11.
                        if (value == 0 || value > m_Rows[column.target] + 1)
                            Problem(FormatString("%s: expected a first row of the table %s from 1 to %u, found %u",
                                                 Where(table, row, column.name).c_str(), kTables[column.target].name,
                                                 m_Rows[column.target] + 1, value));
                        // A run has no stored length; it ends where the run of the next row
                        // starts. A start that went back would leave a run ending before it
                        // begins, while an equal start is just an empty run.
                        if (value < previous[c])
                            Problem(FormatString("%s: the run of the table %s starts at row %u, before the run of "
                                                 "the row before (row %u)",
                                                 Where(table, row, column.name).c_str(), kTables[column.target].name,
                                                 value, previous[c]));
                        break;
                    case ColumnKind::kCoded:
                    {
                        const CodedKind& kind = kCodedKinds[column.target];
                        // For HasCustomAttribute, which has 5 tag bits, the value 0x43 splits into
                        // the tag 3 and the row 2, and so names row 2 of TypeDef.
                        const uint32_t tag = value & ((1u << kind.tagBits) - 1);
                        const uint32_t target = value >> kind.tagBits;
                        const uint8_t targetTable = tag < kind.tables.size() ? kind.tables.begin()[tag] : kNoTable;
                        if (targetTable == kNoTable)
                            Problem(FormatString("%s: %u is no tag of a %s index",
                                                 Where(table, row, column.name).c_str(), tag, kind.name));
                        // Only a value of 0 as a whole stands for none, and only in a nullable
                        // column. For TypeDefOrRef, 1 has the tag of TypeRef but the row 0, so it
                        // is refused even there.
                        if (target == 0 && !(column.nullable && value == 0))
                            Problem(FormatString("%s: %s names no row of the table %s",
                                                 Where(table, row, column.name).c_str(), Hex(value).c_str(),
                                                 kTables[targetTable].name));
                        if (target > m_Rows[targetTable])
                            Problem(FormatString("%s: row %u of the table %s does not exist (%u rows)",
                                                 Where(table, row, column.name).c_str(), target,
                                                 kTables[targetTable].name, m_Rows[targetTable]));
                        break;
                    }
                    }
                    previous[c] = value;
                }
            }
        }
    }

    // --- Signatures ---

    // Reads one signature blob: its compressed numbers, element types and type tokens.
    class SignatureReader
    {
    public:
        // The bytes are those of one blob already found to lie inside its heap. Reads pass through
        // Byte and Peek, which fail at the blob's end, so the methods above them need no length
        // tests. Messages give the position counted from the start of the blob.
        SignatureReader(const ImageChecker& image, const uint8_t* bytes, uint32_t length)
            : m_Image(image), m_At(bytes), m_Start(bytes), m_End(bytes + length)
        {
        }

        bool AtEnd() const { return m_At == m_End; }
        size_t Offset() const { return size_t(m_At - m_Start); }

        uint8_t Byte()
        {
            if (m_At == m_End)
                Problem(FormatString("the signature ends early, at byte %zu", Offset()));
            return *m_At++;
        }
        uint8_t Peek()
        {
            if (m_At == m_End)
                Problem(FormatString("the signature ends early, at byte %zu", Offset()));
            return *m_At;
        }

        // Uses the same forms as the length in CheckLengthPrefixed, high bits first, but takes the
        // bytes one at a time, so a number that is cut off fails inside Byte. 80 80, for example,
        // is 128.
        uint32_t Number()
        {
            const uint8_t first = Byte();
            if ((first & 0x80) == 0)
                return first;
            if ((first & 0xC0) == 0x80)
                return (uint32_t(first & 0x3F) << 8) | Byte();
            if ((first & 0xE0) == 0xC0)
            {
                uint32_t value = first & 0x1F;
                for (int i = 0; i < 3; ++i)
                    value = (value << 8) | Byte();
                return value;
            }
            // Byte has already moved past the wrong byte, hence the step back in the position.
            Problem(FormatString("%02X at byte %zu of the signature starts no compressed number", first,
                                 Offset() - 1));
        }

        void TypeToken()
        {
            const size_t at = Offset();
            const uint32_t encoded = Number();
            // This local list hides the schema of the same name for the rest of the method, which
            // is why the message asks kTablesSchema for the table's name. The order is that of the
            // TypeDefOrRef tags: 0x49 has the tag 1 and the row 18, so it is row 18 of TypeRef.
            static const uint8_t kTables[] = {kTypeDef, kTypeRef, kTypeSpec};
            const uint32_t tag = encoded & 3;
            const uint32_t row = encoded >> 2;
            if (tag == 3)
                Problem(FormatString("the type at byte %zu of the signature has the tag 3 of no table", at));
            if (row == 0 || row > m_Image.m_Rows[kTables[tag]])
                Problem(FormatString("the type at byte %zu of the signature names row %u of the table %s, which has "
                                     "%u rows",
                                     at, row, kTablesSchema(kTables[tag]), m_Image.m_Rows[kTables[tag]]));
        }

        // Custom modifiers, and the markers allowed before a type where they are allowed.
        void Modifiers(bool pinnedAllowed)
        {
            for (;;)
            {
                // Only looks at the byte, because the first one that is no modifier belongs to the
                // type and must be left for Type. A modifier is followed by a type token, and
                // 0x45, which marks a pinned local, stands alone.
                const uint8_t next = Peek();
                if (next == 0x1F || next == 0x20)
                {
                    Byte();
                    TypeToken();
                }
                else if (next == 0x45 && pinnedAllowed)
                    Byte();
                else
                    return;
            }
        }

        void Type(int depth)
        {
            // Bounds the recursion. Each byte 0x0F opens another level, so without a limit the
            // depth would grow with the length of the blob.
            if (depth > 64)
                Problem("the signature nests types more than 64 deep");
            // Taken before the element byte is read, so that messages point to the start of the
            // type.
            const size_t at = Offset();
            const uint8_t element = Byte();
            switch (element)
            {
            case 0x01: // void
            case 0x02: // bool ... double
            case 0x03:
            case 0x04:
            case 0x05:
            case 0x06:
            case 0x07:
            case 0x08:
            case 0x09:
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x0E: // string
            case 0x16: // typed reference
            case 0x18: // native int
            case 0x19: // native unsigned int
            case 0x1C: // object
                return;
            case 0x0F: // pointer
            case 0x1D: // single-dimensional array
                Modifiers(false);
                Type(depth + 1);
                return;
            case 0x10: // by reference
                // The type referred to counts as one level deeper, like the element of an array or
                // of a pointer.
                Type(depth + 1);
                return;
            case 0x11: // value type
            case 0x12: // class
                TypeToken();
                return;
            case 0x13: // type parameter
            case 0x1E: // method type parameter
                // The position of the type parameter; it is read to move past it.
                Number();
                return;
            case 0x14: // array
            {
                Type(depth + 1);
                // After the element type come the rank, the sizes and the lower bounds, the last
                // two each with a count in front. 14 08 02 00 00 is a two-dimensional array of int
                // with neither sizes nor bounds.
                Number(); // rank
                const uint32_t sizes = Number();
                // The count needs no limit of its own, since the loop cannot outlast the blob:
                // Number throws at its end.
                for (uint32_t i = 0; i < sizes; ++i)
                    Number();
                const uint32_t bounds = Number();
                for (uint32_t i = 0; i < bounds; ++i)
                    Number();
                return;
            }
            case 0x15: // generic instance
            {
                // The byte after 0x15 says whether the generic type is a class or a value type;
                // its token and the arguments follow. 15 12 49 01 0E is the class in row 18 of
                // TypeRef with one argument, a string.
                const uint8_t kind = Byte();
                if (kind != 0x11 && kind != 0x12)
                    Problem(FormatString("the generic instance at byte %zu of the signature is of %02X, expected a "
                                         "class or a value type",
                                         at, kind));
                TypeToken();
                const uint32_t count = Number();
                if (count == 0 || count > 1024)
                    Problem(FormatString("the generic instance at byte %zu of the signature has %u arguments", at,
                                         count));
                for (uint32_t i = 0; i < count; ++i)
                {
                    Modifiers(false);
                    Type(depth + 1);
                }
                return;
            }
            case 0x1B: // function pointer
                // Leaves managed at false, so a function pointer may use the unmanaged conventions
                // too.
                Method(depth + 1);
                return;
            case 0x1F: // modifiers before the type
            case 0x20:
                TypeToken();
                Type(depth + 1);
                return;
            default:
                Problem(FormatString("%02X at byte %zu of the signature is no element type", element, at));
            }
        }

        // A parameter or return type: modifiers, then a type (by reference or not).
        void Parameter(int depth)
        {
            // Modifiers are taken on both sides of the sentinel, as it may stand between them and
            // the type. Without a sentinel the second call finds nothing to do.
            Modifiers(false);
            if (Peek() == 0x41) // the sentinel before the optional arguments of a variable argument call
                Byte();
            Modifiers(false);
            Type(depth);
        }

        // A managed method is called the default way or with variable arguments; the unmanaged
        // conventions (C, standard, this, fast) belong to indirect calls and function pointers.
        void Method(int depth, bool managed = false)
        {
            const uint8_t convention = Byte();
            // The low four bits are the convention proper; 0x10 marks a generic method and 0x20
            // one with an instance. 20 01 01 08 is thus an instance method with one parameter that
            // returns void and takes an int.
            const uint8_t kind = convention & 0x0F;
            if (kind > 0x05 || (managed && kind != 0x00 && kind != 0x05) || (convention & 0x80) != 0)
                Problem(FormatString("%02X is no calling convention of %s", convention,
                                     managed ? "a managed method" : "a method"));
            // This number stands before the parameter count, so leaving it unread would shift
            // everything that follows.
            if ((convention & 0x10) != 0)
                Number(); // generic parameter count
            const uint32_t count = Number();
            Parameter(depth); // the return type
            for (uint32_t i = 0; i < count; ++i)
                Parameter(depth);
        }

        void Field()
        {
            if (const uint8_t kind = Byte(); kind != 0x06)
                Problem(FormatString("%02X starts no field signature (06)", kind));
            Modifiers(false);
            Type(0);
        }

        void Property()
        {
            const uint8_t kind = Byte();
            // Only the low four bits are compared, because a property of an instance has 0x20 set
            // as well and starts with 28.
            if ((kind & 0x0F) != 0x08)
                Problem(FormatString("%02X starts no property signature", kind));
            const uint32_t count = Number();
            Parameter(0);
            for (uint32_t i = 0; i < count; ++i)
                Parameter(0);
        }

        void Locals()
        {
            if (const uint8_t kind = Byte(); kind != 0x07)
                Problem(FormatString("%02X starts no local variable signature (07)", kind));
            const uint32_t count = Number();
            for (uint32_t i = 0; i < count; ++i)
            {
                // Locals are the one place where the pinned marker is accepted.
                Modifiers(true);
                Type(0);
            }
        }

        void Instantiation()
        {
            // The arguments of a generic method, read like those of a generic type; at least one
            // is required.
            if (Byte() != 0x0A)
                Problem("the generic method instance does not start with 0A");
            const uint32_t count = Number();
            if (count == 0)
                Problem("the generic method instance has no arguments");
            for (uint32_t i = 0; i < count; ++i)
            {
                Modifiers(false);
                Type(0);
            }
        }

    private:
        static const char* kTablesSchema(uint8_t table) { return kTables[table].name; }

        const ImageChecker& m_Image;
        const uint8_t* m_At;
        const uint8_t* m_Start;
        const uint8_t* m_End;
    };

    enum class SignatureKind
    {
        // Says which form a column's blobs must have. The two combined kinds leave the choice to
        // the first byte of each blob.
        kField,
        kMethod,
        kFieldOrMethod,
        kLocalsOrMethod,
        kProperty,
        kType,
        kInstantiation,
    };

    void CheckSignatures() const
    {
        const struct
        {
            TableID table;
            // The position inside the table's entry in kTables; it must follow when a column is
            // added there.
            size_t column;
            SignatureKind kind;
        } columns[] = {
            {kField, 2, SignatureKind::kField},
            {kMethodDef, 4, SignatureKind::kMethod},
            {kMemberRef, 2, SignatureKind::kFieldOrMethod},
            {kStandAloneSig, 0, SignatureKind::kLocalsOrMethod},
            {kProperty, 2, SignatureKind::kProperty},
            {kTypeSpec, 0, SignatureKind::kType},
            {kMethodSpec, 1, SignatureKind::kInstantiation},
        };
        for (const auto& entry : columns)
        {
            const char* columnName = kTables[entry.table].columns.begin()[entry.column].name;
            for (uint32_t row = 1; row <= m_Rows[entry.table]; ++row)
            {
                const auto where = [&] { return Where(entry.table, row, columnName); };
                uint32_t length = 0;
                const size_t bytes = CheckBlob(Cell(entry.table, row, entry.column), where, &length);
                // An empty blob is let through. It must also be skipped before its first byte is
                // taken below, since that byte would belong to whatever comes after it.
                if (length == 0)
                    continue;
                try
                {
                    SignatureReader reader(*this, m_Data + bytes, length);
                    const uint8_t first = m_Data[bytes];
                    switch (entry.kind)
                    {
                    case SignatureKind::kField: reader.Field(); break;
                    case SignatureKind::kMethod: reader.Method(0, true); break;
                    case SignatureKind::kFieldOrMethod:
                        // A member reference names a field or a method, and 06 can only start a
                        // field, as it is no calling convention that Method accepts.
                        if (first == 0x06)
                            reader.Field();
                        else
                            reader.Method(0, true);
                        break;
                    case SignatureKind::kLocalsOrMethod:
                        // 07 starts a list of locals. Anything other than 07 or 06 is read as the
                        // signature of an indirect call, so here the unmanaged conventions are
                        // allowed, in contrast to the method columns above.
                        if (first == 0x07)
                            reader.Locals();
                        else if (first == 0x06)
                            reader.Field();
                        else
                            reader.Method(0);
                        break;
                    case SignatureKind::kProperty: reader.Property(); break;
                    case SignatureKind::kType: reader.Type(0); break;
                    case SignatureKind::kInstantiation: reader.Instantiation(); break;
                    }
                }
                catch (ImageProblem& problem)
                {
                    // The exception is caught by reference, so the bare throw passes on the
                    // lengthened text. It then starts with a place such as: the table MethodDef,
                    // row 3, column Signature.
                    problem.text = where() + ": " + problem.text;
                    throw;
                }
            }
        }
    }

    // Custom attribute values start with their prolog; the resources of this file and the initial
    // data of fields lie inside the file.
    void CheckAttributesAndResources() const
    {
        for (uint32_t row = 1; row <= m_Rows[kCustomAttribute]; ++row)
        {
            const auto where = [row, this] { return Where(kCustomAttribute, row, "Value"); };
            uint32_t length = 0;
            const size_t value = CheckBlob(Cell(kCustomAttribute, row, 2), where, &length);
            // A value that is not empty needs 4 bytes: two for the prolog and two for the count of
            // named arguments, which the format puts at the end even when it is 0.
            if (length != 0 && (length < 4 || m_Data[value] != 0x01 || m_Data[value + 1] != 0x00))
                Problem(where() + ": expected a custom attribute value starting with its prolog 01 00");
        }
        for (uint32_t row = 1; row <= m_Rows[kManifestResource]; ++row)
        {
            // Column 3 is Implementation; the value 0 means that the resource is embedded here.
            if (Cell(kManifestResource, row, 3) != 0)
                continue; // in another file
            const std::string where = Where(kManifestResource, row, "Offset");
            const uint32_t offset = Cell(kManifestResource, row, 0);
            // The size is tested first, since subtracting 4 from a smaller unsigned number would
            // wrap to a huge one. What is being tested is that the four bytes of the length fit.
            if (m_ResourcesSize < 4 || offset > m_ResourcesSize - 4)
                Problem(FormatString("%s: the resource at %u is outside the resources (%u bytes)", where.c_str(), offset,
                                     m_ResourcesSize));
            const size_t at = MapRva(m_ResourcesRva + offset, 4, where.c_str());
            const uint32_t length = U32(at, "a resource's length");
            // The data follows its four-byte length. In resources of 100 bytes, one at offset 60
            // can hold at most 36.
            if (uint64_t(offset) + 4 + length > m_ResourcesSize)
                Problem(FormatString("%s: the resource at %u (%u bytes) runs past the end of the resources (%u bytes)",
                                     where.c_str(), offset, length, m_ResourcesSize));
        }
        // One byte is mapped because the length of the data follows from the field's type, which
        // is not worked out here; this settles that the data starts inside a section.
        for (uint32_t row = 1; row <= m_Rows[kFieldRVA]; ++row)
            MapRva(Cell(kFieldRVA, row, 0), 1, Where(kFieldRVA, row, "RVA").c_str());
    }

    // --- Method bodies ---

    template <class Where>
    void CheckToken(uint32_t token, Operand operand, const Where& where) const
    {
        // A token is a table number in the top byte and a row in the other three: 0x0A00000C is
        // row 12 of MemberRef.
        const uint32_t table = token >> 24;
        const uint32_t row = token & 0x00FFFFFF;
        if (operand == Operand::kString)
        {
            // 0x70 is no table but stands for the user string heap, and the low three bytes are
            // then a byte offset into it. For that reason strings are dealt with before the row
            // checks.
            if (table != 0x70)
                Problem(FormatString("%s: expected a user string token, found %s", where().c_str(), Hex(token).c_str()));
            if (!m_UserStrings.present || row >= m_UserStrings.size)
                Problem(FormatString("%s: the user string %s is past the end of the user string heap (%zu bytes)",
                                     where().c_str(), Hex(row).c_str(), m_UserStrings.size));
            CheckLengthPrefixed(m_UserStrings, row, where, "user string", nullptr);
            return;
        }
        const auto bit = [](uint32_t t) { return uint64_t(1) << t; };
        uint64_t allowed = 0;
        switch (operand)
        {
        case Operand::kMethod: allowed = bit(kMethodDef) | bit(kMemberRef) | bit(kMethodSpec); break;
        case Operand::kField: allowed = bit(kField) | bit(kMemberRef); break;
        case Operand::kType: allowed = bit(kTypeDef) | bit(kTypeRef) | bit(kTypeSpec); break;
        case Operand::kToken:
            allowed = bit(kTypeDef) | bit(kTypeRef) | bit(kTypeSpec) | bit(kField) | bit(kMethodDef) | bit(kMemberRef) |
                      bit(kMethodSpec);
            break;
        case Operand::kSignature: allowed = bit(kStandAloneSig); break;
        // An operand without a token has nothing to check.
        default: return;
        }
        // The table number is compared first, because the top byte can be as high as 255 and
        // shifting a 64-bit number by 64 or more is undefined.
        const bool tableAllowed = table < kTableCount && (allowed & bit(table)) != 0;
        if (!tableAllowed)
            Problem(FormatString("%s: the token %s names a table the instruction does not take", where().c_str(),
                                 Hex(token).c_str()));
        if (row == 0 || row > m_Rows[table])
            Problem(FormatString("%s: the token %s names row %u of the table %s, which has %u rows", where().c_str(),
                                 Hex(token).c_str(), row, kTables[table].name, m_Rows[table]));
    }

    void CheckMethodBodies() const
    {
        for (uint32_t row = 1; row <= m_Rows[kMethodDef]; ++row)
        {
            const uint32_t rva = Cell(kMethodDef, row, 0);
            // A method without code in the file, such as an abstract one, has the address 0.
            if (rva == 0)
                continue;
            try
            {
                CheckMethodBody(rva);
            }
            catch (ImageProblem& problem)
            {
                // Column 3 is the name. CheckCells has already compared this index with the size
                // of the string heap.
                const uint32_t nameIndex = Cell(kMethodDef, row, 3);
                problem.text = FormatString("the body of method %u (\"%s\") at address %s: ", row,
                                            reinterpret_cast<const char*>(m_Data + m_Strings.offset + nameIndex),
                                            Hex(rva).c_str()) +
                               problem.text;
                throw;
            }
        }
    }

    void CheckMethodBody(uint32_t rva) const
    {
        // A body starts with a header in one of two forms, told apart by the low two bits of its
        // first byte. The code comes next, and after it, in the long form only, the exception
        // clauses.
        const size_t header = MapRva(rva, 1, "the header");
        const uint8_t first = m_Data[header];
        size_t code;
        uint32_t codeSize;
        bool moreSections = false;
        if ((first & 0x3) == 0x2)
        {
            code = header + 1;
            // The short form is a single byte with the code's size in its upper six bits, so the
            // code has at most 63 bytes, and there are no locals or clauses. 0x0A, for example,
            // announces 2 bytes of code.
            codeSize = first >> 2;
            // Header and code are mapped as one range, which makes sure that they lie in the same
            // section and that code can be used as a plain file offset.
            MapRva(rva, 1 + uint64_t(codeSize), "the code");
        }
        else if ((first & 0x3) == 0x3)
        {
            MapRva(rva, 12, "the header");
            const uint16_t flags = U16(header, "the header");
            // The top four bits give the header's size in units of four bytes, so 3 stands for 12.
            // In the flags 0x301B the size is 3, and the bit 0x8 says that clauses follow the
            // code.
            if ((flags >> 12) != 3)
                Problem(FormatString("expected a header of 12 bytes, found %u", (flags >> 12) * 4));
            moreSections = (flags & 0x8) != 0;
            codeSize = U32(header + 4, "the header");
            const uint32_t locals = U32(header + 8, "the header");
            // 0 means that the method has no locals, so there is no token to check.
            if (locals != 0)
                CheckToken(locals, Operand::kSignature, [] { return std::string("the locals"); });
            code = header + 12;
            MapRva(rva, 12 + uint64_t(codeSize), "the code");
        }
        else
            Problem(FormatString("expected a method header, found %02X", first));
        CheckInstructions(code, codeSize);

        // The exception clauses follow the code, each group four-byte aligned.
        uint64_t sectionRva = rva + (code - header) + uint64_t(codeSize);
        while (moreSections)
        {
            // Rounds up to the next multiple of four: code that ends at 0x2071 is followed by
            // clauses at 0x2074. This is repeated for each group, and the 64-bit sum is compared
            // with the address range before it is narrowed.
            sectionRva = (sectionRva + 3) & ~uint64_t(3);
            if (sectionRva > UINT32_MAX)
                Problem("the exception clauses are past the end of the address space");
            const size_t section = MapRva(static_cast<uint32_t>(sectionRva), 4, "the exception clauses");
            const uint8_t kind = m_Data[section];
            const bool fat = (kind & 0x40) != 0;
            // The long form keeps its size in the three bytes after the kind, the short form in
            // one. The size includes these four bytes of header, so a short group of at most 255
            // bytes has room for 20 clauses.
            const uint32_t dataSize = fat ? (U32(section, "a clause header") >> 8) : m_Data[section + 1];
            // The least size of 4 also keeps the outer loop moving: sectionRva grows by dataSize,
            // and with 0 the same group would be read again and again.
            if ((kind & 0x3F) != 0x01 || dataSize < 4)
                Problem(FormatString("expected exception clauses, found the section kind %02X of %u bytes", kind,
                                     dataSize));
            MapRva(static_cast<uint32_t>(sectionRva), dataSize, "the exception clauses");
            const uint32_t clauseSize = fat ? 24 : 12;
            // Counts only whole clauses, after the four bytes of header. A short group of 28 bytes
            // holds (28 - 4) / 12 = 2.
            for (uint32_t clause = 0; 4 + (clause + 1) * uint64_t(clauseSize) <= dataSize; ++clause)
            {
                const size_t at = section + 4 + size_t(clause) * clauseSize;
                // Long clauses consist of six four-byte fields. Short ones pack the first five
                // fields into 2, 2, 1, 2 and 1 bytes, which puts the handler's offset at the odd
                // position 5; the last field takes four bytes in both forms.
                const uint32_t flags = fat ? U32(at, "a clause") : U16(at, "a clause");
                const uint32_t tryOffset = fat ? U32(at + 4, "a clause") : U16(at + 2, "a clause");
                const uint32_t tryLength = fat ? U32(at + 8, "a clause") : U8(at + 4, "a clause");
                const uint32_t handlerOffset = fat ? U32(at + 12, "a clause") : U16(at + 5, "a clause");
                const uint32_t handlerLength = fat ? U32(at + 16, "a clause") : U8(at + 7, "a clause");
                const uint32_t classOrFilter = U32(at + (fat ? 20 : 8), "a clause");
                // Both ranges may end exactly at the end of the code. The sums are made in 64
                // bits, as two large 32-bit numbers could otherwise wrap and appear to fit.
                if (uint64_t(tryOffset) + tryLength > codeSize || uint64_t(handlerOffset) + handlerLength > codeSize)
                    Problem(FormatString("exception clause %u (try %u+%u, handler %u+%u) is outside the code of %u "
                                         "bytes",
                                         clause + 1, tryOffset, tryLength, handlerOffset, handlerLength, codeSize));
                // The last field depends on the kind of clause: for 0, a typed catch, it is the
                // token of the caught type; for 1, a filter, the offset of the filter's code. For
                // other kinds, such as finally, it is not looked at.
                if (flags == 0)
                    CheckToken(classOrFilter, Operand::kType,
                               [clause] { return FormatString("exception clause %u", clause + 1); });
                else if (flags == 1 && classOrFilter >= codeSize)
                    Problem(FormatString("the filter of exception clause %u at %u is outside the code of %u bytes",
                                         clause + 1, classOrFilter, codeSize));
            }
            // The top bit of the kind says that another group follows, which starts after this
            // one's dataSize bytes, aligned again at the top of the loop.
            moreSections = (kind & 0x80) != 0;
            sectionRva += dataSize;
        }
    }

    void CheckInstructions(size_t code, uint32_t codeSize) const
    {
        size_t at = 0;
        // Keeps the beginning of the current instruction for the message, since at may already
        // have moved into the operand when the problem is found.
        size_t start = 0;
        try
        {
            // Goes through the code from its first byte to its last. CheckInstruction refuses an
            // operand that runs over the end, so at stops exactly at codeSize; an empty body makes
            // no pass.
            while (at < codeSize)
            {
                start = at;
                CheckInstruction(code, codeSize, at);
            }
        }
        catch (ImageProblem& problem)
        {
            problem.text = FormatString("the instruction at IL_%04zX: ", start) + problem.text;
            throw;
        }
    }

    // Checks the instruction at "at" and moves past it.
    void CheckInstruction(size_t code, uint32_t codeSize, size_t& at) const
    {
        uint8_t op = m_Data[code + at++];
        Operand operand;
        if (op == 0xFE)
        {
            if (at >= codeSize)
                Problem("it is cut off by the end of the code");
            // The second byte replaces the first in op, and at now stands on the operand, as it
            // does after a one-byte opcode.
            op = m_Data[code + at++];
            operand = TwoByteOperand(op);
        }
        else
            operand = OneByteOperand(op);
        size_t operandSize = 0;
        switch (operand)
        {
        // Needs no break, as Problem does not return.
        case Operand::kInvalid: Problem(FormatString("%s is no opcode", Hex(op).c_str()));
        case Operand::kNone: break;
        case Operand::kInt8:
        case Operand::kBranch8: operandSize = 1; break;
        case Operand::kInt16: operandSize = 2; break;
        case Operand::kInt64: operandSize = 8; break;
        case Operand::kSwitch:
        {
            if (at + 4 > codeSize)
                Problem("the switch's count is cut off by the end of the code");
            // The operand is a count followed by that many four-byte offsets, so its size is known
            // only after the count has been read.
            const uint32_t count = U32(code + at, "a switch");
            operandSize = 4 + size_t(count) * 4;
            // The count is compared by itself as well, because where size_t has 32 bits the
            // multiplication by 4 could wrap and give a small size.
            if (count > codeSize || at + operandSize > codeSize)
                Problem(FormatString("a switch of %u targets does not fit in the code of %u bytes", count, codeSize));
            // Targets are relative to the end of the whole instruction, not to their own entry. A
            // switch at IL_0000 with two targets has its operand at 1 and 4 + 8 bytes long, so an
            // offset of 0 leads to 13.
            const int64_t next = int64_t(at + operandSize);
            for (uint32_t k = 0; k < count; ++k)
            {
                const int64_t target = next + int32_t(U32(code + at + 4 + size_t(k) * 4, "a switch"));
                if (target < 0 || target > int64_t(codeSize))
                    Problem(FormatString("switch target %u (IL_%04llX) is outside the code of %u bytes", k,
                                         static_cast<long long>(target), codeSize));
            }
            break;
        }
        // Four bytes for the 32-bit constants, the long branches and all tokens.
        default: operandSize = 4; break;
        }
        // Must come before the operand is read below: U32 compares only with the end of the file,
        // while this keeps the read inside the method's own code.
        if (at + operandSize > codeSize)
            Problem("the operand is cut off by the end of the code");
        if (operand == Operand::kBranch8 || operand == Operand::kBranch32)
        {
            const int64_t offset =
                operand == Operand::kBranch8 ? int8_t(m_Data[code + at]) : int32_t(U32(code + at, "a branch"));
            // The offset is signed and counts from the next instruction. For a br.s at IL_0010
            // with the byte FE the next one is at 0x12, and -2 leads back to 0x10, the branch
            // itself.
            const int64_t target = int64_t(at + operandSize) + offset;
            if (target < 0 || target > int64_t(codeSize))
                Problem(FormatString("the branch target IL_%04llX is outside the code of %u bytes",
                                     static_cast<long long>(target), codeSize));
        }
        else if (operand >= Operand::kMethod)
            CheckToken(U32(code + at, "a token"), operand, [] { return std::string("the operand"); });
        at += operandSize;
    }

    const uint8_t* m_Data;
    size_t m_Size;
    // Filled by CheckPEHeaders in file order. MapRva searches it, so no address can be mapped
    // before the section table has been read.
    std::vector<Section> m_Sections;
    // A file offset, already mapped, unlike m_ResourcesRva below, which is still an address.
    size_t m_Metadata = 0;
    size_t m_MetadataSize = 0;
    uint32_t m_ResourcesRva = 0;
    uint32_t m_ResourcesSize = 0;
    Heap m_TableStream;
    Heap m_Strings;
    Heap m_UserStrings;
    Heap m_Blobs;
    Heap m_Guids;
    // Set from the table stream's header before the first call of ColumnSize, which needs all
    // three flags.
    bool m_WideStrings = false;
    bool m_WideGuids = false;
    bool m_WideBlobs = false;
    // An absent table stays at 0, so any row named in it fails the usual comparison without a test
    // for presence. ColumnSize depends on these counts, so they must not change once the offsets
    // have been worked out.
    uint32_t m_Rows[kTableCount] = {};
    size_t m_RowSize[kTableCount] = {};
    // The file offset of row 1. Absent tables get one too, but with 0 rows it is not read.
    size_t m_TableOffset[kTableCount] = {};
};
}

std::string CheckAssemblyImage(const uint8_t* data, size_t size)
{
    try
    {
        // The checker lives only for this call. Only ImageProblem is turned into a text; another
        // exception, such as a failed allocation, goes on to the caller. The texts passed to
        // Problem are not empty, so an empty result can only mean that the walk reached its end.
        ImageChecker(data, size).Check();
        return std::string();
    }
    catch (const ImageProblem& problem)
    {
        return problem.text;
    }
}
