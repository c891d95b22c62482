#!/usr/bin/env bash
# Builds and runs the action-document fuzzer for a bounded time (see scripts/fuzz-target.sh).
#   jukebox/remote/fuzz/run_fuzz.sh [seconds | build] [work folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
source "$top/scripts/fuzz-target.sh"
# The XML layer reads files through the platform core: the files of the core it links to, no more (each is
# compiled anew for the fuzzer; a link that misses one names the symbol it lacks).
core="CString Cp1252 CrtNumbers DateTime Drives Exception File FileApi Handle HostThread LastError Paths Sync
      Thread WorkFiles"
# shellcheck disable=SC2046
run_fuzz_target "${1:-60}" "${2:-$(mktemp -d)}" "$here/corpus" action_document_fuzz 8192 -I"$top" \
  $(pkg-config --cflags libxml-2.0 uuid) \
  "$here/ActionDocumentFuzz.cpp" "$top/jukebox/remote/ActionDocument.cpp" "$top/jukebox/remote/RemoteAction.cpp" \
  "$top/jukebox/remote/WholeNumber.cpp" \
  "$top/netlib/ValueNode.cpp" "$top/platform/xml/XmlDocument.cpp" "$top/platform/xml/XmlNode.cpp" \
  $(for name in $core; do echo "$top/platform/core/$name.cpp"; done) \
  $(pkg-config --libs libxml-2.0 uuid) -lpthread -ldl
