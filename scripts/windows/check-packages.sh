#!/usr/bin/env bash
# Checks the Windows packages in $1/packages the way a user meets them, under
# Wine (the environment of wine-env.sh must be set):
#  - the portable zip, unpacked into a new folder: zelm-batch.exe encrypts and
#    decrypts a small folder (.txt, .csv, .docx; Japanese text in UTF-8 and
#    CP932), and its an and fu files equal the Linux build's for the same key,
#    given the Windows line end and setting time stamps aside;
#  - zelm-batch.exe in a folder as offices have them: a path over 260
#    characters, a file another program holds open (tests/windows/locker.cpp),
#    a hidden file, Word's owner file "~$…", and reservation notes planted to
#    delete files elsewhere;
#  - the installer, silently: installs per user, keeps conf over a second
#    install, and its uninstaller leaves conf (with the key) in place;
#  - the installer and the uninstaller over a running zelm.exe: both refuse
#    with a non-zero exit and leave every installed file as it was, and the
#    install passes once zelm has ended;
#  - what the user sees of the packages: an icon in both programs, the
#    uninstaller's texts without half-width katakana, our own finish-page
#    picture, and the install size in the list of apps.
# Needs wrestool (icoutils), 7z (p7zip-full) and Xvfb.
set -euo pipefail
build=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
# The Linux build whose outputs the Windows ones must equal (default: build).
linux_batch=${ZELM_LINUX_BATCH:-$repo/build/src/zelm-batch}
work=$(mktemp -d)
pids=()  # ended when the check ends
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
expect() {
  local what=$1; shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what"; failed=1; fi
}

echo "== The portable zip"
unzip -q "$build"/packages/zelm-*-win64.zip -d "$work/zip"
app=$(find "$work/zip" -name zelm-batch.exe -printf '%h\n')
expect "holds both programs, Qt, the platform and style plugins, the Japanese translations and conf" \
  test -f "$app/zelm.exe" -a -f "$app/Qt6Widgets.dll" -a -f "$app/plugins/platforms/qwindows.dll" \
       -a -f "$app/plugins/styles/qwindowsvistastyle.dll" -a -f "$app/translations/qtbase_ja.qm" -a -f "$app/conf/sys.hed"

# The resources of both programs and of the installer, read with wrestool.
for exe in zelm zelm-batch; do
  manifest=$(wrestool -x --raw -t24 "$app/$exe.exe" 2>/dev/null)
  expect "$exe.exe carries a manifest: per-monitor v2 DPI, long paths, Windows 10/11, common controls 6" \
    bash -c 'grep -q PerMonitorV2 <<<"$1" && grep -q "<longPathAware[^>]*>true" <<<"$1" &&
             grep -q 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a <<<"$1" && grep -q Common-Controls <<<"$1" &&
             ! grep -q "<activeCodePage" <<<"$1"' _ "$manifest"
  version=$(wrestool -x --raw -t16 "$app/$exe.exe" 2>/dev/null | iconv -f UTF-16LE -t UTF-8 2>/dev/null |
            LC_ALL=C.UTF-8 sed 's/[[:cntrl:]]/ /g')
  expect "$exe.exe carries its version, product name and Japanese description" \
    bash -c 'grep -q "ProductName *zelm" <<<"$1" && grep -q "FileVersion *[0-9]*\.[0-9]*\.[0-9]" <<<"$1" &&
             grep -q "FileDescription *テキスト・CSV・Word文書の暗号化と復号化" <<<"$1"' _ "$version"
  expect "$exe.exe's version resource is Japanese (language 1041)" \
    bash -c 'wrestool -l -t16 "$1" | grep -q -- "--language=1041"' _ "$app/$exe.exe"
  expect "$exe.exe carries an icon for Explorer (a group icon)" \
    bash -c 'wrestool -l -t14 "$1" | grep -q -- "--type=14"' _ "$app/$exe.exe"
done
setup_version=$(wrestool -x --raw -t16 "$build"/packages/zelm-*-setup.exe 2>/dev/null | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' ' ')
expect "the installer carries its version and our name" \
  bash -c 'grep -q "ProductName *zelm" <<<"$1" && grep -q "ProductVersion *[0-9]" <<<"$1"' _ "$setup_version"
# The picture of the welcome and finish pages, as the installer unpacks it.
7z e -y -o"$work/setup" "$build"/packages/zelm-*-setup.exe '$PLUGINSDIR/modern-wizard.bmp' >/dev/null
expect "the finish page shows our own picture (dist/windows/finish.bmp), not the stock one" \
  cmp -s "$work/setup/modern-wizard.bmp" "$repo/dist/windows/finish.bmp"

sources() {
  mkdir -p "$1"
  printf 'こんにちは、世界。\n二行目\n' > "$1/日本語.txt"
  printf 'caf\xc3\xa9 & UTF-8\r\n' > "$1/utf8.txt"
  printf '\x93\xfa\x96\x7b\x8c\xea\x81\x69CP932\x81\x6a\r\n' > "$1/cp932.txt"
  printf '\xef\xbb\xbf名前,メモ\r\n山田,"改行\r\nを含む, セル"\r\n' > "$1/表.csv"
  printf '\x8e\x81\x96\xbc,\x94\xf5\x8d\x6c\r\n' > "$1/cp932.csv"
  cp "$repo/tests/data/libreoffice.docx" "$1/文書.docx"
}
# The same key for both builds; time stamps differ and are set aside.
for side in windows linux; do
  mkdir -p "$work/$side/conf"
  printf 'ge:false' > "$work/$side/conf/sys.hed"
  printf '20231105141559' > "$work/$side/conf/tt.hed"
  sources "$work/$side/data"
done
cp -r "$app/conf/." "$work/windows/conf.dist"
(cd "$work/windows" && wine "$app/zelm-batch.exe" encrypt data > enc.out) && (cd "$work/windows" && wine "$app/zelm-batch.exe" decrypt data > dec.out) || true
(cd "$work/linux" && "$linux_batch" encrypt data > enc.out && "$linux_batch" decrypt data > dec.out)
expect "zelm-batch.exe encrypted every file" test "$(ls "$work/windows/data" | grep -c '^an_')" -eq 6
expect "zelm-batch.exe decrypted every file" test "$(ls "$work/windows/data" | grep -c '^fu_')" -eq 6
python3 - "$work/windows/data" "$work/linux/data" <<'PY' || failed=1
import os, re, sys, zipfile
windows, linux = sys.argv[1:]
def by_stem(folder):
    files = {}
    for name in os.listdir(folder):
        m = re.match(r"^((?:an|fu)_.*)_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(\.\w+)$", name)
        if m:
            files[m.group(1) + m.group(2)] = os.path.join(folder, name)
    return files
def content(path):
    if path.endswith(".docx"):
        return zipfile.ZipFile(path).read("word/document.xml")
    with open(path, "rb") as f:
        return f.read()
w, l = by_stem(windows), by_stem(linux)
bad = 0
for key in sorted(l):
    linux_bytes = content(l[key])
    windows_bytes = content(w[key]) if key in w else None
    if key.endswith(".docx") or windows_bytes is None:
        same = windows_bytes == linux_bytes
    else:
        # The same text given the Windows line end: every line end of the
        # Linux file is CR LF there (a CR LF inside a CSV cell is text, on both).
        same = (windows_bytes.replace(b"\r\n", b"\n") == linux_bytes.replace(b"\r\n", b"\n")
                and windows_bytes.count(b"\r\n") >= linux_bytes.count(b"\n"))
    print(("  ok: " if same else "  FAILED: ") + key + " equals the Linux build's")
    bad += not same
sys.exit(1 if bad or len(w) != len(l) else 0)
PY

echo "== zelm-batch.exe in a folder as offices have them"
office=$work/office
mkdir -p "$office/conf"
printf 'ge:true' > "$office/conf/sys.hed"
printf '20231105141559' > "$office/conf/tt.hed"
printf 'the working folder\x27s memo' > "$office/memo.txt"
long=$office/$(printf '長%.0s' $(seq 1 80))/$(printf 'x%.0s' $(seq 1 100))/$(printf 'y%.0s' $(seq 1 60))
mkdir -p "$long"
# Wine's drive Z: is the root (winepath cuts paths longer than 260 characters).
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
long_windows=$(windows_path "$long")
printf 'memo' > "$long/memo.txt"
printf 'a,b\r\n' > "$long/表.csv"
printf 'text' > "$long/b.txt"
printf 'owner' > "$long/~\$文書.docx"
printf 'hidden' > "$long/hid.txt"
# Hidden as Wine keeps the attribute (the DOS attributes in an extended
# attribute): its attrib command cannot reach a path this long.
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' "$long/hid.txt"
touch "$office/victim1.txt"
printf '..\\..\\..\\victim1.txt' > "$long/.zelm-aaa.tmp.name"
printf '%s' "$(windows_path "$office/victim1.txt")" > "$long/.zelm-bbb.tmp.name"
touch -d '-10 minutes' "$long"/.zelm-*
wine "$build/tests/locker.exe" "$(windows_path "$long/表.csv")" 60 "$(windows_path "$work/unlock")" > "$work/locker.out" 2>/dev/null &
locker=$!
for _ in $(seq 300); do grep -q locked "$work/locker.out" 2>/dev/null && break; sleep 0.1; done
expect "the locker program holds 表.csv" grep -q locked "$work/locker.out"
(cd "$office" && wine "$app/zelm-batch.exe" encrypt "$long_windows" 2> "$work/office.err" |
  iconv -f CP932 -t UTF-8 | tr -d '\r' > "$work/office.out") || true
touch "$work/unlock"; wait "$locker" 2>/dev/null || true
expect "the path is over 260 characters (${#long_windows})" test "${#long_windows}" -gt 260
expect "the long folder's files were listed, not the working folder's: memo.txt and b.txt encrypted there" \
  test "$(ls "$long" | grep -c '^an_')" -eq 2 -a "$(ls "$office" | grep -c '^an_')" -eq 0
expect "the file held by another program is named as in use" \
  grep -qx '表.csv: ファイル読み込みエラー:他のプログラムが使用中です' "$work/office.out"
grep -qx '表.csv: ファイル読み込みエラー:他のプログラムが使用中です' "$work/office.out" || sed 's/^/    /' "$work/office.out"
expect "the hidden file and Word's owner file are no sources" \
  bash -c '! grep -q -e hid.txt -e 文書.docx "$1"' _ "$work/office.out"
expect "the planted notes deleted nothing outside the folder, and are gone" \
  bash -c 'test -e "$1/victim1.txt" && ! ls -a "$2" | grep -q "^\.zelm-"' _ "$office" "$long"

echo "== The installer"
setup=$(ls "$build"/packages/zelm-*-setup.exe)
local_appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
installed=$(winepath -u "$local_appdata\\Programs\\zelm" 2>/dev/null)
rm -rf "$installed"
wine "$setup" /S
expect "installs per user into %LOCALAPPDATA%\\Programs\\zelm" test -f "$installed/zelm.exe" -a -f "$installed/conf/readme.txt"
expect "puts an uninstall entry in the user's list of apps" \
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zelm' /v UninstallString
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
sendto=$(winepath -u "$appdata\Microsoft\Windows\SendTo" 2>/dev/null)
for run in 暗号化:--encrypt 復号化:--decrypt; do
  link="$sendto/zelm で${run%%:*}.lnk"
  expect "adds 「zelm で${run%%:*}」 to the 送る menu, starting zelm.exe ${run#*:}" \
    bash -c 'test -f "$1" && strings -el "$1" | grep -qx -- "$2" && strings -a "$1" | grep -qi "zelm.exe"' _ "$link" "${run#*:}"
done
# The texts of the uninstaller's pages: full-width katakana, as in the
# program's own texts (NSIS's Japanese file has the half-width
# 「ｱﾝｲﾝｽﾄｰﾙ(&U)」 for its button).
python3 "$repo/tools/nsis_strings.py" "$installed/Uninstall.exe" > "$work/uninstall.texts"
python3 "$repo/tools/nsis_strings.py" "$setup" > "$work/setup.texts"
expect "the uninstaller's button reads 「アンインストール(&U)」" grep -qx 'アンインストール(&U)' "$work/uninstall.texts"
expect "its confirmation page reads 「…を以下のフォルダーからアンインストールします」 beside 「フォルダー:」" \
  bash -c 'grep -q "を以下のフォルダーからアンインストールします" "$1" && grep -qx "フォルダー:" "$1"' _ "$work/uninstall.texts"
expect "no text of the installer or the uninstaller has half-width katakana" \
  bash -c 'found=$(grep -hP "[\x{FF61}-\x{FF9F}]" "$@"); [ -z "$found" ] || { sed "s/^/    /" <<<"$found"; false; }' \
  _ "$work/uninstall.texts" "$work/setup.texts"
# The size in the list of apps: the installed files, in KB.
size=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zelm' /v EstimatedSize 2>/dev/null |
       tr -d '\r' | awk '$1 == "EstimatedSize" && $2 == "REG_DWORD" { print $3 }') || true
size=$(( ${size:-0} ))
files_kb=$(find "$installed" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
expect "the list of apps shows the install size: EstimatedSize ${size} KB, the files ${files_kb} KB" \
  test "$size" -eq "$files_kb"

echo "== The installer over a running zelm"
# zelm.exe as its shortcut starts it (in the install folder, on the package's
# own platform plugin), in an X server of this check's own. The wineserver
# is started anew on that display, as desktop-test.sh explains, and ended
# again before the X server.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$work/display")
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
rm -f "$installed/conf/tt.hed"
(cd "$installed" && exec env -u WINEQT_QPA_PLATFORM wine ./zelm.exe) >/dev/null 2>&1 &
zelm=$!
pids+=("$zelm")
# The first start makes the key once its libraries are loaded, and then waits
# on its notice: it runs until it is ended.
for _ in $(seq 600); do [ -s "$installed/conf/tt.hed" ] && break; sleep 0.1; done
expect "zelm.exe runs from the install folder (it made its key)" test -s "$installed/conf/tt.hed"
# Every file older than any package, and a mark in a help text the installer
# rewrites: a file the installer writes shows in its time or its content.
printf '\r\nlocal mark\r\n' >> "$installed/conf/readme.txt"
find "$installed" -exec touch -h -d '2020-01-01 00:00' {} +
installed_state() {
  (cd "$installed" && find . -printf '%y %p %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
installed_state > "$work/running.state"
rc=0; wine "$setup" /S || rc=$?
expect "the installer refuses while zelm runs, with a non-zero exit ($rc)" test "$rc" -ne 0
installed_state > "$work/refused.state"
expect "and leaves every installed file as it was" cmp -s "$work/running.state" "$work/refused.state"
rc=0; wine "$installed/Uninstall.exe" /S "_?=$(winepath -w "$installed")" || rc=$?
expect "the uninstaller refuses while zelm runs, with a non-zero exit ($rc)" test "$rc" -ne 0
installed_state > "$work/refused.state"
expect "and leaves every installed file as it was" cmp -s "$work/running.state" "$work/refused.state"
expect "and the uninstall entry" bash -c "wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zelm' >/dev/null 2>&1"
expect "zelm.exe still runs" kill -0 "$zelm"
kill "$zelm" 2>/dev/null; wait "$zelm" 2>/dev/null || true
rc=0; wine "$setup" /S || rc=$?
expect "once zelm has ended, the install passes ($rc)" test "$rc" -eq 0
expect "and writes every file of the package (only the user's key and settings keep their time)" \
  bash -c 'test "$(cd "$1" && find . -type f ! -newermt 2021-01-01 | sort | tr "\n" " ")" = "./conf/sys.hed ./conf/tt.hed "' _ "$installed"
expect "the help text is the package's again" cmp -s "$installed/conf/readme.txt" "$app/conf/readme.txt"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
unset DISPLAY

printf '20200101000000' > "$installed/conf/tt.hed"
printf 'ge:true' > "$installed/conf/sys.hed"
printf 'C:\\data' > "$installed/conf/dpath.hed"
printf 'a.txt\r\n\x90\xb3\x8f\xed\x8f\x49\x97\xb9\r\n\r\n' > "$installed/conf/result.hed"
(cd "$installed/conf" && sha256sum tt.hed sys.hed dpath.hed result.hed) > "$work/conf.sums"
wine "$setup" /S
expect "installing over it keeps tt.hed, sys.hed, dpath.hed and result.hed exactly" \
  bash -c "cd '$installed/conf' && sha256sum -c --quiet '$work/conf.sums'"
wine "$installed/Uninstall.exe" /S "_?=$(winepath -w "$installed")"
expect "uninstalling removes the program" test ! -e "$installed/zelm.exe"
expect "uninstalling leaves conf and the key" bash -c "cd '$installed/conf' && sha256sum -c --quiet '$work/conf.sums'"
expect "uninstalling removes the 送る entries" bash -c 'test ! -e "$1/zelm で暗号化.lnk" -a ! -e "$1/zelm で復号化.lnk"' _ "$sendto"
expect "uninstalling removes the uninstall entry" \
  bash -c "! wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zelm' >/dev/null 2>&1"
rm -rf "$installed"
exit $failed
