#!/usr/bin/env bash
# Checks that the source folders keep to their layers: each includes the
# project's headers only from its own layer or the ones below it
# (components, resources, core, platform, dialogs, app), a component only
# from itself and the shared component events, and core no header of Qt's
# widgets or network modules.
#   check-layers.sh ROOT WIDGETS_INCLUDE_DIR NETWORK_INCLUDE_DIR
set -uo pipefail
root=$1
qt_modules=("$2" "$3")
layers=(components resources core platform dialogs app)

rank() {
    local i
    for i in "${!layers[@]}"; do
        [[ ${layers[i]} == "$1" ]] && echo "$i" && return
    done
    echo -1
}

faults=0
fault() {
    echo "$1"
    faults=$((faults + 1))
}

for layer in "${layers[@]}"; do
    while IFS= read -r hit; do
        file=${hit%%:*}
        header=${hit#*#include \"}
        header=${header%%\"*}
        [[ $header == */* ]] || continue # generated in the build folder
        folder=${header%%/*}
        if [[ $(rank "$folder") -lt 0 || $(rank "$folder") -gt $(rank "$layer") ]]; then
            fault "${file#"$root"/}: includes $header, above its layer"
        elif [[ $layer == components ]]; then
            own=${file#"$root"/components/}
            own=${own%%/*}
            part=${header#components/}
            part=${part%%/*}
            [[ $part == "$own" || $part == Common ]] ||
                fault "${file#"$root"/}: includes $header, of another component"
        fi
    done < <(grep -rH '^#include "' "$root/$layer" --include='*.h' --include='*.cpp')
done

# The display-free layer: no header of the widgets or network modules.
for module in "${qt_modules[@]}"; do
    while IFS= read -r hit; do
        file=${hit%%:*}
        header=${hit#*#include <}
        header=${header%%>*}
        header=${header##*/}
        [[ -e $module/$header ]] &&
            fault "${file#"$root"/}: includes <$header>, of $(basename "$module")"
    done < <(grep -rH '^#include <' "$root/core" --include='*.h' --include='*.cpp')
done

if ((faults > 0)); then
    echo "$faults include(s) out of their layer"
    exit 1
fi
echo "Every include keeps to its layer"
