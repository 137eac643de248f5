# Sourced: the environment in which Windows programs of this build run under
# Wine. $1 is the cache folder (the Wine prefix lives there), $2 the prefix of
# the Windows libraries.
export WINEPREFIX=$1/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko prompts
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# Wine hands QT_ variables to Windows programs only under a WINE prefix.
export QT_QPA_PLATFORM=offscreen WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR=Z:/usr/share/fonts/opentype/noto
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
thread_runtime=$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
export WINEPATH="Z:${2//\//\\}\\bin;Z:${gcc_runtime//\//\\};Z:${thread_runtime//\//\\}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
