#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the reference server
# with its built-in data, and the client programs against it in a demo client folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec bash scripts/run-demo.sh
