#!/usr/bin/env bash
# vexmoor-cli tags on PDFs: the Document category's values, encrypted files opened with the
# empty password, and a file that needs a password or is broken named on stderr with exit 1.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fixtures=$(cd "$(dirname "$0")/../fixtures/pdf" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
home=$tmp/home
cp "$fixtures"/*.pdf "$tmp"/
cd "$tmp" || exit 1
run() { "$cli" --home "$home" tags "$@"; }

expect_text "tsv of a LibreOffice PDF" "$(printf '%s\n' \
    $'libreoffice.pdf\t<DOC.Title>\tZürich notes — Ελληνικά' \
    $'libreoffice.pdf\t<DOC.Subject>\tLibreOffice fixture' \
    $'libreoffice.pdf\t<DOC.Author>\tAda Quill' \
    $'libreoffice.pdf\t<DOC.Keywords>\tvexmoor' \
    $'libreoffice.pdf\t<DOC.Created>\t2026-12-13 15:48' \
    $'libreoffice.pdf\t<DOC.AppName>\tWriter')" \
    "$(run --format tsv --tag-date-format '\Y-\m-\d \H:\M' --category Document libreoffice.pdf)"

expect_text "AES-256 with the empty password, json" \
    '[
 {"path": "aes256-r6.pdf", "categories": ["Document"], "tags": {"<DOC.Title>": "Café menu (draft)", "<DOC.Created>": "2009-08-15"}}
]' "$(run --format json --tag-date-format '\Y-\m-\d' aes256-r6.pdf | sed 's/, "<DOC.\(Subject\|Author\|Keywords\|AppName\|LastSaved\)>": "[^"]*"//g')"

expect_text "no dates: the title alone" $'no-dates.pdf\t<DOC.Title>\tUntitled document' \
    "$(run --format tsv no-dates.pdf)"

check "a password-protected PDF exits 1" 1 run user-password.pdf
expect_text "the reason is named" \
    "vexmoor-cli tags: user-password.pdf: encrypted, password required" \
    "$(run user-password.pdf 2>&1 >/dev/null)"
expect_text "and nothing is printed for it" "" "$(run --format tsv user-password.pdf 2>/dev/null)"

head -c 1500 classic.pdf > cut.pdf
check "a cut PDF exits 1" 1 run cut.pdf
expect_text "with a reason" "vexmoor-cli tags: cut.pdf: no %%EOF at the end of the file" \
    "$(run cut.pdf 2>&1 >/dev/null)"
check "other PDFs are still read" 1 run classic.pdf cut.pdf
expect_text "other PDFs are still read (output)" "7" \
    "$(run --format tsv classic.pdf cut.pdf 2>/dev/null | wc -l | tr -d ' ')"

mkdir d
cp classic.pdf d/a.pdf
cp user-password.pdf d/b.pdf
printf 'x' > d/notes.txt
expect_text "TagRename names from PDF titles; a locked file loses the tags" "$(printf '%s\n' \
    $'a.pdf\tCafé menu (draft) 2009.pdf' \
    $'b.pdf\t .pdf')" \
    "$("$cli" --home "$home" preview --page TagRename --tag-format '<DOC.Title> <DOC.Created>' \
        --tag-date-format '\Y' --format tsv --sort name d </dev/null | cut -f1,2)"

exit $fail
