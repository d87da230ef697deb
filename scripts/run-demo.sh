#!/usr/bin/env bash
# The bundled demo: packs the example scene into a fur file with hxKobuFur, exports its groom
# (about 100k fibres of 11 vertices, combed downwards by a guide set) with hxKobuGenPTC, and
# says what was written.
set -euo pipefail
build_dir=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build_dir/demo"
mkdir -p "$out"

"$build_dir/src/tools/hxKobuFur/hxKobuFur" build -o "$out/demo.fur" \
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

"$build_dir/src/tools/hxKobuGenPTC/hxKobuGenPTC" --time 1 "$out/demo.fur" "$out/demo.ply"

echo "Point cloud: $out/demo.ply ($(du -h "$out/demo.ply" | cut -f1)), header:"
sed -n '/^end_header/q;p' "$out/demo.ply" | grep -a -E '^(element|property)' | tr '\n' ' '
echo
