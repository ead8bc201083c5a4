# Sourced by the other scripts: puts the project's own Node.js first on PATH when
# install-deps.sh installed one (the system's was missing or too old), and checks the
# version of whichever Node.js is found.
#
#   source scripts/node-env.sh && mv_require_node

mv_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The Node.js install-deps.sh fetches from the npm registry when the system has no
# usable one, with the npm that goes with it.
MV_NODE_VERSION=22.22.2
MV_NPM_VERSION=10.9.8
MV_NODE_PREFIX="$mv_root/.tools/node"
mv_node_bin="$MV_NODE_PREFIX/node_modules/.bin"

if [ -x "$mv_node_bin/node" ]; then
  case ":$PATH:" in
    *":$mv_node_bin:"*) ;;
    *) PATH="$mv_node_bin:$PATH" ;;
  esac
  export PATH
  hash -r
fi

# vite, rolldown and jsdom need Node.js ^20.19 or >= 22.13 (jsdom: 22.13 within 22.x; 23 is refused).
MV_NODE_NEED="20.19 or a later 20.x, 22.13 or a later 22.x, or 24 and later"

# Prints what is wrong with the Node.js on PATH; prints nothing when it will do.
mv_node_problem() {
  local version
  if ! command -v node >/dev/null 2>&1; then
    echo "Node.js is not installed (the build needs $MV_NODE_NEED)"
    return
  fi
  version="$(node --version 2>/dev/null || true)"
  if ! [[ "$version" =~ ^v([0-9]+)\.([0-9]+)\.[0-9]+ ]]; then
    echo "$(command -v node) does not run or prints no version (\"$version\"); the build needs Node.js $MV_NODE_NEED"
    return
  fi
  local major="${BASH_REMATCH[1]}" minor="${BASH_REMATCH[2]}"
  if ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 13)) || ((major >= 24)); then
    if ! command -v npm >/dev/null 2>&1; then
      echo "npm is not installed beside Node.js $version at $(command -v node)"
    fi
    return
  fi
  echo "Node.js $version at $(command -v node) is too old or unsupported: the build needs $MV_NODE_NEED"
}

# Stops the calling script with a plain message when Node.js will not do.
mv_require_node() {
  local problem
  problem="$(mv_node_problem)"
  if [ -n "$problem" ]; then
    echo "error: $problem." >&2
    echo "Run scripts/install-deps.sh: it installs Node.js $MV_NODE_VERSION under .tools/node when the system's will not do." >&2
    exit 1
  fi
}
