#!/usr/bin/env bash
# Installs what is missing, builds, and starts Voidrun. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x scripts/listserver-local.sh ]; then scripts/listserver-local.sh || true; fi
exec build/bin/voidrun "$@"
