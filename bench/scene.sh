# The benchmark scene, shared by the scripts that build fur files from it (source this file):
# a sphere of about 20k triangles, a groom of 2,000 curves driving the fur length and a guide
# set of 2,000 guides reaching 9 guides from every root.

# Checks a fibre count given by the environment and prints the scatter density that gives it
# on this sphere (79,700 roots per unit of area give a million roots).
bench_density() {
  if ! [[ "$1" =~ ^[1-9][0-9]{0,9}$ ]]; then
    echo "BENCH_FIBRES must be a positive whole number, not '$1'." >&2
    return 2
  fi
  echo $((($1 * 797 + 5000) / 10000))
}

# Writes body.obj, groom.obj and guides.obj into the folder $2 ($1: the project's root).
bench_scene() {
  python3 "$1/examples/make-scene.py" --rings 100 --segments 100 --curves 2000 --guides 2000 \
    --out "$2"
}

# Builds the fur file $4 from the graph $3 and the scene in folder $2 ($1: the build folder).
# The guides lie about 0.08 apart, so an outer radius of 0.4 reaches 9 of them.
bench_fur() {
  "$1/src/tools/hxKobuFur/hxKobuFur" build -o "$4" --graph "$3" \
    --mesh body="$2/body.obj" --guides groom="$2/groom.obj" \
    --strand-value groom:system_type=0 \
    --guides guides="$2/guides.obj" --strand-value guides:system_type=1 \
    --strand-value guides:maxNumberOfGuideInfluences=9 \
    --strand-float guides:innerRadius=0.05 --strand-float guides:outerRadius=0.4 \
    --strand-float guides:weight=1 --strand-float guides:baseAttraction=0.1 \
    --strand-float guides:tipAttraction=0.5 --strand-float guides:attractionBias=0.2 \
    --strand-float guides:twist=0.2 --strand-float guides:randomAttraction=0.3 > /dev/null
}

# Prints the production graph: import, scatter at density $1, grow, guide, clumping, curl,
# scraggle, width.
bench_production_graph() {
  cat <<XML
<kobu root="width1" graph_owner="production" seed="11"/>
<importBody type="import"><id value="1"/><geometry value="body"/><type value="0"/></importBody>
<importGroom type="import"><id value="2"/><geometry value="groom"/><type value="1"/></importGroom>
<importGuides type="import"><id value="3"/><geometry value="guides"/><type value="2"/></importGuides>
<scatter1 type="scatter"><id value="4"/><input0 value="1"/><densityMultiplier value="$1"/></scatter1>
<grow1 type="grow"><id value="5"/><input0 value="4"/><input1 value="2"/><groomAttribute value="length"/><segmentCount value="10"/></grow1>
<guide1 type="guide"><id value="6"/><input0 value="5"/><input1 value="3"/><spread value="0.05"/></guide1>
<clumpRoots type="scatter"><id value="7"/><input0 value="1"/><densityMultiplier value="398"/><lockDensity value="true"/></clumpRoots>
<clumpFibres type="grow"><id value="8"/><input0 value="7"/><input1 value="2"/><segmentCount value="10"/></clumpFibres>
<clumping1 type="clumping"><id value="9"/><input0 value="6"/><input1 value="8"/><attractionBase value="0.2"/><attractionTip value="0.8"/><twist value="0.3"/><flyAway value="0.05"/><lengthHandling value="1"/></clumping1>
<curl1 type="curl"><id value="10"/><input0 value="9"/><curl value="0.015"/><length value="0.12"/><rootCurl value="0.2"/><curlRandom value="0.5"/><phaseRandom value="1"/><maintainLength value="true"/></curl1>
<scraggle1 type="scraggle"><id value="11"/><input0 value="10"/><scraggle value="0.03"/><scraggleFrequency value="10"/><percent value="0.7"/></scraggle1>
<width1 type="width"><id value="12"/><input0 value="11"/><baseWidth value="0.01"/><tipWidth value="0.002"/></width1>
XML
}
