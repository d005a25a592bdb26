#!/bin/bash
# Runs zentro-player on copies of the data builder's sample Data folder whose managed assemblies
# are damaged or missing, one case each: every case ends with a clear error naming the file (an
# assembly the build lists cannot be done without: its scripts would have no classes, and the first
# level would stand still on an empty screen); never a crash (a signal, or a sanitizer's report) and
# never a hang. Runs against any build's player, the AddressSanitizer one included. The cases run
# side by side, as many at once as there are cores, each with a home folder of its own; a failing
# case runs again with symbolized sanitizer reports (<work>/<name>.symbolized.log).
#   PlayerDamagedAssemblies.sh <zentro-player> <bundle folder holding Data> <work folder> [<scripts> <case>...]
# <scripts> names the bundle's script assembly (SampleScripts.dll, the sample Data's); with case
# names only those cases run.
set -u
player=$1 bundle=$2 work=$3
script_assembly=${4:-SampleScripts.dll}
chosen=("${@:5}")
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# in_background <name> <command...>: runs a case in a subshell beside the others; what it says (its
# FAIL lines) goes to <work>/<name>.result, read once every case has ended.
cases=()
in_background() {
    local name=$1
    shift
    if [ ${#chosen[@]} -ne 0 ] && [[ " ${chosen[*]} " != *" $name "* ]]; then
        return
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    "$@" >"$work/$name.result" 2>&1 &
    cases+=("$name")
}

# damage <file> <how>: writes a damaged copy of the file in its place (the copy of Data links the
# originals, so the link is replaced, never written through).
damage() {
    local file=$1 how=$2
    /usr/bin/python3 - "$file" "$how" <<'PY' || fail "cannot damage $file ($how)"
import os, re, struct, sys
path, how = sys.argv[1], sys.argv[2]
data = bytearray(open(path, "rb").read())
os.unlink(path)
if how == "folder":
    os.mkdir(path)
    sys.exit(0)
if how == "missing":
    sys.exit(0)

def metadata_streams(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    spans = [struct.unpack_from("<III", data, table + 40 * i + 12) for i in range(sections)]
    def at(rva):
        return next(raw + rva - va for va, size, raw in spans if va <= rva < va + size)
    cli = at(struct.unpack_from("<I", data, pe + 24 + 208)[0])
    root = at(struct.unpack_from("<I", data, cli + 8)[0])
    length = struct.unpack_from("<I", data, root + 12)[0]
    count = struct.unpack_from("<H", data, root + 18 + length)[0]
    streams, header = {}, root + 20 + length
    for _ in range(count):
        offset, size = struct.unpack_from("<II", data, header)
        name = data[header + 8:data.index(0, header + 8)].decode()
        streams[name] = (root + offset, size)
        header += 8 + (len(name) + 4) // 4 * 4
    return streams

if how == "truncated":
    data = data[:len(data) // 2]
elif how == "empty":
    data = b""
elif how == "pe-signature":
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    data[pe + 1] ^= 0x20
elif how == "row-count":
    tables = metadata_streams(data)["#~"][0]
    # The third table present (type definitions) claims far more rows than the stream holds.
    struct.pack_into("<I", data, tables + 24 + 8, 60000)
elif how == "string-index":
    tables = metadata_streams(data)["#~"][0]
    present = bin(struct.unpack_from("<Q", data, tables + 8)[0]).count("1")
    # The module's name (the first cell after its 16-bit generation) points past the string heap.
    struct.pack_into("<H", data, tables + 24 + 4 * present + 2, 0xFFFF)
elif how == "user-string":
    text, size = metadata_streams(data)["#Strings"]
    # An ldstr in the code whose user string lies past the end of its heap.
    match = re.search(rb"\x72...\x70", bytes(data[:text]), re.S)
    data[match.start() + 1:match.start() + 4] = b"\xF0\xFF\xFF"
open(path, "wb").write(data)
PY
}

# case <name> <expected exit code> <file in Data/Managed> <damage> <lines...>: the lines appear in
# this order, each whole or, ending with "*", as a line's beginning.
case_() {
    local name=$1 expected=$2 file=$3 how=$4
    shift 4
    local copy="$work/$name"
    mkdir -p "$copy" && cp -al "$bundle/Data" "$copy/Data"
    damage "$copy/Data/Managed/$file" "$how"
    # Unsymbolized, the leak check matches the managed runtime's suppressed leaks by their module
    # alone and starts no external symbolizer on the player (about a sixth of a sanitized run).
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0 run_player "$copy" "$work/$name.log"
    local code=$? before=$failures
    check_case "$name" "$expected" "$code" "$@"
    # A failing case runs again with symbolized reports, for the output printed at the end.
    if [ "$failures" -gt "$before" ] && [ "$code" -ne 124 ]; then
        run_player "$copy" "$work/$name.symbolized.log"
    fi
}

# run_player <copy> <log>: the player on the damaged copy for 5 frames, with a new home folder.
run_player() {
    rm -rf "$1/home"
    timeout 120 "$player" --headless --data "$1" --home "$1/home" --frames 5 >"$2" 2>&1
}

# check_case <name> <expected exit code> <exit code> <lines...>: what is wrong with the case's run.
check_case() {
    local name=$1 expected=$2 code=$3
    shift 3
    [ "$code" -eq 124 ] && fail "$name: the player hung"
    [ "$code" -gt 128 ] && fail "$name: the player died of signal $((code - 128))"
    [ "$code" -eq "$expected" ] || fail "$name: exit code $code, expected $expected"
    # A report may start mid-line: the player's buffered output and the sanitizer's unbuffered
    # report share the log.
    grep -q -E "(==[0-9]+==ERROR|runtime error:|SUMMARY: (Address|Undefined|Leak)Sanitizer|LeakSanitizer has encountered|^=+ WARNING)" \
        "$work/$name.log" && fail "$name: a sanitizer report"
    local from=1 line found
    for line in "$@"; do
        found=$(tail -n +"$from" "$work/$name.log" | want=$line awk '
            BEGIN { want = ENVIRON["want"] }
            (substr(want, length(want)) == "*" && index($0, substr(want, 1, length(want) - 1)) == 1) ||
            $0 == want { print NR; exit }')
        if [ -z "$found" ]; then
            fail "$name: missing line '$line' (after line $from)"
            return
        fi
        from=$((from + found))
    done
}

# fatal <name> <file> <why>: the lines that end the start, after the assemblies were loaded (the
# first as a beginning: a why ending in "*" is one).
fatal() {
    printf '%s\n' "The script assembly '$work/$1/Data/Managed/$2' ${3%\*}*" "   script assemblies loading failed"
}
scripts() { # the lines of a script assembly refused by name, which ends the start
    local name=$1 why=$2
    printf '%s\n' "The assembly '$work/$name/Data/Managed/$script_assembly' is damaged: $why" \
        "Failed loading assembly Managed/$script_assembly" \
        "Loading script assembly \"Managed/$script_assembly\" failed!"
    fatal "$name" "$script_assembly" "is damaged: $why"
}
run_scripts_case() {
    local name=$1 how=$2 why=$3
    local lines=()
    mapfile -t lines < <(scripts "$name" "$why")
    case_ "$name" 1 "$script_assembly" "$how" "${lines[@]}"
}
lines_of() { # lines_of <name> <file> <why>: the fatal lines as arguments of case_
    mapfile -t lines < <(fatal "$@")
}
# Cut in half, a section's data runs past the end; the sizes follow the assembly's own.
in_background scripts-truncated run_scripts_case scripts-truncated truncated "the data of section *"
in_background scripts-empty run_scripts_case scripts-empty empty "the file is empty"
in_background scripts-pe-signature run_scripts_case scripts-pe-signature pe-signature \
    'at offset 0x80: expected the signature "PE\0\0", found 50 65 00 00'
in_background scripts-row-count run_scripts_case scripts-row-count row-count "the table TypeDef (60000 rows of*"
in_background scripts-string-index run_scripts_case scripts-string-index string-index \
    "the table Module, row 1, column Name: the string index 65535 is past the end of the string heap*"
in_background scripts-user-string run_scripts_case scripts-user-string user-string "the body of method *"
# A folder in the file's place is named, then taken as a missing file is.
lines_of scripts-folder "$script_assembly" "is a folder, not a file"
in_background scripts-folder case_ scripts-folder 1 "$script_assembly" folder \
    "The assembly '$work/scripts-folder/Data/Managed/$script_assembly' is a folder, not a file; it is not loaded" \
    "${lines[@]}"
lines_of scripts-missing "$script_assembly" "is missing"
in_background scripts-missing case_ scripts-missing 1 "$script_assembly" missing "${lines[@]}"

# The engine assembly: no script class could be found.
in_background engine-truncated case_ engine-truncated 1 ZentroEngine.dll truncated \
    "The assembly '$work/engine-truncated/Data/Managed/ZentroEngine.dll' is damaged: *" \
    "Failed loading assembly Managed/ZentroEngine.dll" 'Loading script assembly "Managed/ZentroEngine.dll" failed!' \
    "The script assembly '$work/engine-truncated/Data/Managed/ZentroEngine.dll' is damaged: *" \
    "   script assemblies loading failed"
in_background engine-string-index case_ engine-string-index 1 ZentroEngine.dll string-index \
    "The assembly '$work/engine-string-index/Data/Managed/ZentroEngine.dll' is damaged: the table Module*" \
    'Loading script assembly "Managed/ZentroEngine.dll" failed!' \
    "The script assembly '$work/engine-string-index/Data/Managed/ZentroEngine.dll' is damaged: the table Module*" \
    "   script assemblies loading failed"

# The core library: the runtime cannot start, a fatal start-up error.
for how in truncated empty row-count; do
    in_background corlib-$how case_ corlib-$how 1 mscorlib.dll $how \
        "The core library '$work/corlib-$how/Data/Managed/mscorlib.dll' is damaged: *" "   mono intialization failed"
done

wait
failed=()
for name in "${cases[@]}"; do
    if grep -q "^FAIL: " "$work/$name.result"; then
        failed+=("$name")
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then
    # Only the failing cases' logs, without the device's long extension list, and their verdicts
    # last, where a shortened output still shows them.
    for name in "${failed[@]}"; do
        for log in "$work/$name.log" "$work/$name.symbolized.log"; do
            [ -f "$log" ] || continue
            echo "--- $log (last 120 lines)"
            grep -v -E "^(GL_|LE_|ex GL|ze GL)" "$log" | tail -n 120
        done
    done
    for name in "${failed[@]}"; do cat "$work/$name.result"; done
    exit 1
fi
echo "every damaged assembly was reported by name"
