#!/usr/bin/env bash
# Builds and benches the engine the way an OpenBench worker does, with the
# worker's own code: its prepare_engine() (unzip the source, make -j EXE=<name>
# CXX=<compiler> in the build path, pick up the binary by that name) once with
# g++ and once with clang++, then its bench parser on the output of
# `<binary> bench`, and its run_benchmark() with the expected bench. First the
# server's own loader checks Tarnwick.json.
#
#   bench/openbench/check.sh OPENBENCH [COMPILER...]
#
# OPENBENCH is a checkout of OpenBench, or a bare git directory of one (its
# newest commit is read). COMPILER defaults to g++ and clang++. The source is
# this repository's tracked files as they stand, edits included. Fails when a
# build fails, when the client cannot read nodes and speed from the bench, or
# when the nodes are not the expected bench (Tarnwick.json's base_bench, which
# must be tests/signature.sh's, or EXPECTED_BENCH). Nothing reaches the network: the download is stubbed.
set -euo pipefail
openbench=${1:?usage: $0 OPENBENCH [COMPILER...]}
shift
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(g++ clang++)
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
base_bench=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["test_presets"]["default"]["base_bench"])' "$here/Tarnwick.json")
# The JSON cannot read the signature's file: its copy must agree with it.
source "$repo/tests/signature.sh"
if [[ $base_bench != "$bench_nodes" ]]; then
  echo "FAIL: Tarnwick.json's base_bench is $base_bench, tests/signature.sh says $bench_nodes" >&2
  exit 1
fi
expected=${EXPECTED_BENCH:-$base_bench}
build_path=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["build"]["path"])' "$here/Tarnwick.json")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The client's files and the server's configuration loader, from a checkout or
# from the newest commit of a git directory.
if [ -f "$openbench/Client/utils.py" ]; then
  cp -r "$openbench/Client" "$work/Client"
  cp "$openbench/OpenBench/config.py" "$work/server_config.py"
elif git --git-dir="$openbench" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  git --git-dir="$openbench" archive HEAD Client | tar -xf - -C "$work"
  git --git-dir="$openbench" show HEAD:OpenBench/config.py >"$work/server_config.py"
  echo "OpenBench of commit $(git --git-dir="$openbench" rev-parse --short HEAD)"
else
  echo "$openbench holds no OpenBench client (Client/utils.py)" >&2
  exit 2
fi

# Tarnwick.json as the server loads an engine's configuration (Engines/<name>.json
# under its project directory): its own checks of the fields and preset keys.
mkdir -p "$work/server/Engines" "$work/server/OpenSite"
cp "$here/Tarnwick.json" "$work/server/Engines/"
echo "PROJECT_PATH = '$work/server'" >"$work/server/OpenSite/settings.py"
touch "$work/server/OpenSite/__init__.py"
(cd "$work/server" && PYTHONPATH="$work/server:$work" python3 -c '
import server_config
try: server_config.load_engine_config("Tarnwick")
except SystemExit: raise SystemExit("FAIL: the server refuses Tarnwick.json")
print("Tarnwick.json: accepted by the server'"'"'s configuration checks")')

# The source as the server hands it out: a zip of the tree under one top folder.
sha=$(git -C "$repo" rev-parse HEAD)
(cd "$repo" && git ls-files -z) >"$work/files"
git -C "$repo" diff --quiet HEAD || echo "note: uncommitted edits of the work tree are included"

cat >"$work/check.py" <<'PY'
import io, multiprocessing, os, subprocess, sys, types, zipfile

client, repo, files, sha, build_path, expected = sys.argv[1:7]
compilers = sys.argv[7:]
sys.path.insert(0, client)

# utils.py fetches sources with requests; here the "download" is the zip made below.
def make_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED) as archive:
        for name in open(files, 'rb').read().decode().split('\0'):
            if name and os.path.isfile(os.path.join(repo, name)):
                archive.write(os.path.join(repo, name), 'Tarnwick-%s/%s' % (sha[:7], name))
    return buffer.getvalue()

zipped = make_zip()
requests = types.ModuleType('requests')
requests.get = lambda url, headers=None, **kw: types.SimpleNamespace(content=zipped)
requests.post = lambda *a, **kw: (_ for _ in ()).throw(RuntimeError('no network here'))
sys.modules['requests'] = requests

import utils   # the client's own modules, as the worker imports them
import bench

def main():
    multiprocessing.set_start_method('fork')
    failures = 0
    for compiler in compilers:
        print('\n== %s' % compiler, flush=True)
        workdir = os.path.abspath('worker-%s' % compiler)
        os.makedirs(os.path.join(workdir, 'Engines'))
        os.chdir(workdir)
        name = utils.engine_binary_name('Tarnwick', sha, None)
        out_path = os.path.join('Engines', name)
        print('make command:', ' '.join(utils.makefile_command(None, build_path, name, compiler)), flush=True)
        try:
            binary = utils.prepare_engine('Tarnwick', None, 'dev', 'zip of the work tree',
                                          build_path, out_path, False, compiler)
        except utils.OpenBenchBuildFailedException as error:
            print('BUILD FAILED: %s\n%s' % (error.message, error.logs[-3000:]))
            failures += 1
            continue
        print('binary:', os.path.join('Engines', binary), flush=True)

        # The worker runs ./Engines/<name> bench with stderr merged into stdout.
        output = subprocess.run(['./' + out_path, 'bench'], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT).stdout
        print('last line of bench:', output.decode().strip().split('\n')[-1])
        nodes, nps = bench.parse_stream_output(output)
        print('client read: nodes %s, nps %s' % (nodes, nps), flush=True)
        if nodes is None or nps is None:
            print('FAIL: the client cannot read nodes and speed')
            failures += 1
            continue
        if nodes != int(expected):
            print('FAIL: bench %d, expected %s' % (nodes, expected))
            failures += 1
            continue

        # Two benches side by side, as a two-thread worker runs them.
        try:
            speed, nodes = bench.run_benchmark(out_path, 2, 1, int(expected))
            print('run_benchmark: bench %d, speed %d' % (nodes, speed))
        except utils.OpenBenchBadBenchException as error:
            print('FAIL: run_benchmark: %s' % error.message)
            failures += 1
    print('\n%s' % ('all good' if not failures else '%d failure(s)' % failures))
    return 1 if failures else 0

if __name__ == '__main__':
    sys.exit(main())
PY

cd "$work"
python3 "$work/check.py" "$work/Client" "$repo" "$work/files" "$sha" "$build_path" "$expected" "${compilers[@]}"
