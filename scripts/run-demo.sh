#!/usr/bin/env bash
# The bundled demo: packs the example scene into a fur file with hxKobuFur, exports its groom
# (about 100k fibres of 11 vertices, combed by a guide set, scraggled and curled) with
# hxKobuGenPTC, with a preview picture beside the cloud, and says what was written and where.
#
#   scripts/run-demo.sh [BUILD_DIR]   (writes into BUILD_DIR/demo; the tools are taken from the
#                                      build, or from KOBU_TOOLS_DIR when it is set)
set -euo pipefail
build_dir=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build_dir/demo"
mkdir -p "$out"
fur_tool="${KOBU_TOOLS_DIR:-$build_dir/src/tools/hxKobuFur}/hxKobuFur"
export_tool="${KOBU_TOOLS_DIR:-$build_dir/src/tools/hxKobuGenPTC}/hxKobuGenPTC"

"$fur_tool" build -o "$out/demo.fur" \
  --graph "$root/examples/demo-graph.xml" \
  --mesh body="$root/examples/body.obj" \
  --guides groom="$root/examples/groom.obj" \
  --strand-value groom:system_type=0 \
  --guides guides="$root/examples/guides.obj" \
  --strand-value guides:system_type=1 \
  --strand-value guides:maxNumberOfGuideInfluences=4 \
  --strand-float guides:innerRadius=0.1 \
  --strand-float guides:outerRadius=0.35 \
  --strand-float guides:weight=1 \
  --strand-float guides:baseAttraction=0.1 \
  --strand-float guides:tipAttraction=0.5 \
  --strand-float guides:attractionBias=0 \
  --strand-float guides:twist=0 \
  --strand-float guides:randomAttraction=0.3

"$export_tool" --time 1 --preview "$out/demo.png" "$out/demo.fur" "$out/demo.ply"

echo "Point cloud: $out/demo.ply ($(du -h "$out/demo.ply" | cut -f1)), header:"
sed -n '/^end_header/q;p' "$out/demo.ply" | grep -a -E '^(element|property)' | tr '\n' ' '
echo
echo "Preview picture: $out/demo.png (look at it with any image viewer)"
