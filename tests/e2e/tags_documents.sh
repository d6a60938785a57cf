#!/usr/bin/env bash
# vexmoor-cli tags --category Document and the TagRename page on Office files: values of
# compound files and Office Open XML archives, content over extension, and the reason a
# damaged or encrypted file is not read.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fixtures=$(cd "$(dirname "$0")/../fixtures/office" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
home=$tmp/home
cp "$fixtures"/report.doc "$fixtures"/report.docx "$fixtures"/sheet.xlsx "$tmp"/
cd "$tmp" || exit 1
export TZ=UTC
run() { "$cli" --home "$home" tags --tag-date-format '\Y-\m-\d \H.\M.\S' "$@"; }

expect_text "compound file" "$(printf '%s\n' \
    $'report.doc\t<DOC.Title>\tQuarterly Report: Q3/2024' \
    $'report.doc\t<DOC.Subject>\tCafé finances' \
    $'report.doc\t<DOC.Author>\tZoë Author' \
    $'report.doc\t<DOC.Comments>\tDraft for the board' \
    $'report.doc\t<DOC.Created>\t2024-03-05 09.10.11' \
    $'report.doc\t<DOC.LastSaved>\t2024-06-07 12.13.14')" \
    "$(run --format tsv --category Document report.doc)"

expect_text "archive with company" "$(printf '%s\n' \
    $'sheet.xlsx\t<DOC.Title>\tQuarterly Report: Q3/2024' \
    $'sheet.xlsx\t<DOC.Company>\tAcme & Söhne')" \
    "$(run --format tsv sheet.xlsx | grep -E 'Title|Company')"

cp report.docx swapped.doc
expect_text "content decides, not the extension" $'swapped.doc\t<DOC.Title>\tQuarterly Report: Q3/2024' \
    "$(run --format tsv swapped.doc | grep Title)"

# An encrypted Office Open XML file is a compound file with the encrypted package only; the
# reader needs just the directory, so a one-stream file stands in for it.
python3 - <<'PY'
import struct
hdr = bytearray(512)
hdr[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
struct.pack_into('<HHHHH', hdr, 24, 0x3E, 3, 0xFFFE, 9, 6)
struct.pack_into('<IIIIIII', hdr, 44, 1, 1, 0, 0, 0xFFFFFFFE, 0, 0xFFFFFFFE)
struct.pack_into('<I', hdr, 76, 0)
for i in range(1, 109):
    struct.pack_into('<I', hdr, 76 + 4 * i, 0xFFFFFFFF)
fat = [0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE] + [0xFFFFFFFF] * 125
def entry(name, kind, right, child, start, size):
    e = bytearray(128)
    n = name.encode('utf-16-le')
    e[0:len(n)] = n
    struct.pack_into('<HBB', e, 64, len(n) + 2, kind, 1)
    struct.pack_into('<III', e, 68, 0xFFFFFFFF, right, child)
    struct.pack_into('<II', e, 116, start, size)
    return e
d = entry('Root Entry', 5, 0xFFFFFFFF, 1, 0xFFFFFFFE, 0) + \
    entry('EncryptedPackage', 2, 0xFFFFFFFF, 0xFFFFFFFF, 2, 512) + bytearray(256)
open('locked.docx', 'wb').write(hdr + struct.pack('<128I', *fat) + d + bytes(512))
PY
expect_text "encrypted archive is not read, saying why" \
    "vexmoor-cli tags: locked.docx: encrypted, password required" "$(run locked.docx 2>&1 >/dev/null)"
check "encrypted archive exits 1" 1 run locked.docx

cp "$fixtures"/poi-single-coloured-page.ppt slides.ppt
cp "$fixtures"/poi-password-protected.ppt protected.ppt
expect_text "presentation in code page 1252 with its company" "$(printf '%s\n' \
    $'slides.ppt\t<DOC.Title>\tThis is a title, it\u2019s in black' \
    $'slides.ppt\t<DOC.Created>\t2005-07-31 16.35.16' \
    $'slides.ppt\t<DOC.Company>\tTorchbox')" \
    "$(run --format tsv slides.ppt | grep -E 'Title|Created|Company')"
expect_text "a presentation with encrypted properties is not read, saying why" \
    "vexmoor-cli tags: protected.ppt: encrypted, password required" \
    "$(run protected.ppt 2>&1 >/dev/null)"

head -c 3000 report.doc > cut.doc
expect_text "a cut compound file is not read, saying why" \
    "vexmoor-cli tags: cut.doc: damaged compound file (directory chain)" "$(run cut.doc 2>&1 >/dev/null)"
printf 'PK\003\004 not really' > fake.xlsx
expect_text "a broken archive is not read, saying why" \
    "vexmoor-cli tags: fake.xlsx: damaged ZIP archive (no end record)" "$(run fake.xlsx 2>&1 >/dev/null)"
check "other files are still printed" 1 run report.doc cut.doc
expect_text "json of a document" \
    '{"path": "report.docx", "categories": ["Document"], "tags": {"<DOC.Title>": "Quarterly Report: Q3/2024"' \
    "$(run --format json report.docx | grep -o '{"path.*Q3/2024"')"

d=$tmp/d
mkdir "$d"
cp report.doc "$d/a.doc"
cp sheet.xlsx "$d/b.xlsx"
printf 'x' > "$d/c.txt"
expect_text "TagRename names from document properties" "$(printf '%s\n' \
    $'a.doc\tZoë Author - Quarterly Report; Q3%2024.doc' \
    $'b.xlsx\tZoë Author - Quarterly Report; Q3%2024.xlsx')" \
    "$("$cli" --home "$home" preview --page TagRename --tag-format '<DOC.Author> - <DOC.Title>' \
        --format tsv --sort name "$d" </dev/null | cut -f1,2)"
check "--category Document on the TagRename page" 0 "$cli" --home "$home" preview \
    --page TagRename --category document --tag-format '<DOC.Title>' "$d"

exit $fail
